// Frame-rate benchmark: a fixed set of rendered camera frames through
// CZorLpr (RunLPR + GetResult per frame, I420 frames, one region of
// interest scale 1.0). Cases: 1920x1080, 1280x720 and 640x480; the vehicle's
// lane, the whole frame, or four lanes side by side as regions; a vehicle
// with its plate, the empty road, or a vehicle among lettered signs; the
// fully connected network (the configured one) and the convolutional one.
// Prints per case the median, 95th percentile and worst time per frame, the
// allocations per frame (calls and bytes asked for, mean and largest), the
// reports handed out and two hashes: of every report (text, rectangle, JPEG
// and snapshot bytes) and of every stage's output on the same frames (see
// tools/framecheck). The frames are rendered before any timing.
//
// The table is printed by a program of its own rather than through Google
// Benchmark, whose statistics run over repetitions, not over the frames of
// one run.
//
//   bench_frames [--filter REGEX] [--vehicles N] [--frames F] [--flush K]
//                [--seed S] [--repeat R] [--no-stages] [--tsv] [--list]
//
// Run it in the source tree (the configuration names its models relative to
// it). With --repeat R every case runs R times and each frame keeps its
// fastest time; allocations and hashes are those of the first run. --tsv
// prints tab-separated lines (times in ms, bytes as numbers) for scripts;
// --list only prints the names of the cases the filter selects. With
// BENCH_FRAMES_SITES=N in the environment it also prints on standard error,
// after each case, the N allocation sites with the most bytes per frame in
// its first run, a site being the calls whose innermost D stack frames agree
// (BENCH_FRAMES_SITE_DEPTH=D, 1 to 8, default 3).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "AllocCount.h"
#include "FrameCheck.h"

namespace {

using framecheck::Case;
using framecheck::Content;
using framecheck::Network;
using framecheck::Regions;

// Time and allocations of every frame that counts.
class Probe : public framecheck::FrameProbe {
 public:
  explicit Probe(bool sites = false) : m_bSites(sites) {}
  void Begin() override {
    if (m_bSites) alloccount::RecordSites(true);
    m_start = alloccount::Now();
    m_t0 = std::chrono::steady_clock::now();
  }
  void End() override {
    const auto t1 = std::chrono::steady_clock::now();
    const alloccount::Totals end = alloccount::Now();
    if (m_bSites) alloccount::RecordSites(false);
    seconds.push_back(std::chrono::duration<double>(t1 - m_t0).count());
    calls.push_back(end.calls - m_start.calls);
    bytes.push_back(end.bytes - m_start.bytes);
  }
  std::vector<double> seconds;
  std::vector<uint64_t> calls, bytes;

 private:
  bool m_bSites;
  alloccount::Totals m_start;
  std::chrono::steady_clock::time_point m_t0;
};

// Nearest rank: the smallest value with at least q of the values at or below it.
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  if (rank < 1) rank = 1;
  return v[rank - 1];
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<Case> AllCases() {
  const cv::Size sizes[] = {{1920, 1080}, {1280, 720}, {640, 480}};
  const Regions regions[] = {Regions::kLane, Regions::kWhole, Regions::kFour};
  const Content contents[] = {Content::kPlate, Content::kEmpty, Content::kCluttered};
  const Network networks[] = {Network::kFullyConnected, Network::kConvolutional};
  std::vector<Case> out;
  for (const cv::Size& s : sizes)
    for (Regions r : regions)
      for (Content c : contents)
        for (Network n : networks) out.push_back({s, r, c, n});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string filter = ".*";
  framecheck::SetOptions so;
  int repeat = 1;
  bool stages = true, tsv = false, list = false;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (more && std::strcmp(argv[i], "--filter") == 0) filter = argv[++i];
    else if (more && std::strcmp(argv[i], "--vehicles") == 0) so.vehicles = std::atoi(argv[++i]);
    else if (more && std::strcmp(argv[i], "--frames") == 0) so.frames = std::atoi(argv[++i]);
    else if (more && std::strcmp(argv[i], "--flush") == 0) so.flush = std::atoi(argv[++i]);
    else if (more && std::strcmp(argv[i], "--seed") == 0) so.seed = static_cast<uint32_t>(std::atoll(argv[++i]));
    else if (more && std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--no-stages") == 0) stages = false;
    else if (std::strcmp(argv[i], "--tsv") == 0) tsv = true;
    else if (std::strcmp(argv[i], "--list") == 0) list = true;
    else {
      std::fprintf(stderr,
                   "usage: bench_frames [--filter REGEX] [--vehicles N] [--frames F] [--flush K] [--seed S]\n"
                   "                    [--repeat R] [--no-stages] [--tsv] [--list]\n");
      return 2;
    }
  }
  const char* sitesEnv = std::getenv("BENCH_FRAMES_SITES");
  const int sites = sitesEnv != nullptr ? std::max(0, std::atoi(sitesEnv)) : 0;
  const char* depthEnv = std::getenv("BENCH_FRAMES_SITE_DEPTH");
  const int siteDepth = depthEnv != nullptr ? std::atoi(depthEnv) : 3;
  std::regex pattern;
  try {
    pattern = std::regex(filter);
  } catch (const std::regex_error&) {
    std::fprintf(stderr, "bench_frames: bad --filter\n");
    return 2;
  }

  std::vector<Case> cases;
  for (const Case& c : AllCases())
    if (std::regex_search(framecheck::NameOf(c), pattern)) cases.push_back(c);

  if (list) {
    for (const Case& c : cases) std::printf("%s\n", framecheck::NameOf(c).c_str());
    return 0;
  }
  if (!tsv) {
    std::printf("%d vehicles of %d frames (then %d of the road alone, not timed), seeds %u.., I420, "
                "%d run(s) per case, each frame's fastest\n",
                so.vehicles, so.frames, so.flush, so.seed, repeat);
    std::printf("%-26s %6s %8s %8s %8s %9s %8s %8s %7s  %-16s  %-16s\n", "case", "frames", "median", "p95",
                "worst", "allocs/f", "MB/f", "MB max", "reports", "report hash", "stage hash");
  }
  std::map<std::pair<std::pair<int, int>, int>, std::vector<framecheck::Clip> > rendered;
  int failures = 0;
  for (const Case& c : cases) {
    const auto key = std::make_pair(std::make_pair(c.size.width, c.size.height), static_cast<int>(c.content));
    auto found = rendered.find(key);
    if (found == rendered.end()) {
      // Frames of earlier sizes are not needed again (the cases go size by size).
      rendered.clear();
      found = rendered.emplace(key, framecheck::RenderClips(c.size, c.content, so)).first;
    }
    const std::vector<framecheck::Clip>& clips = found->second;

    Probe first;
    framecheck::ReportRun run;
    std::vector<double> best;
    bool ok = true;
    for (int r = 0; r < repeat && ok; ++r) {
      Probe p(sites > 0 && r == 0);
      framecheck::ReportRun rr;
      ok = framecheck::RunReports(c, clips, so, &p, rr);
      if (r == 0) {
        first = p;
        run = rr;
        best = p.seconds;
      } else {
        for (size_t k = 0; k < best.size() && k < p.seconds.size(); ++k) best[k] = std::min(best[k], p.seconds[k]);
      }
    }
    uint64_t stageHash = 0;
    if (ok && stages) ok = framecheck::RunStages(c, clips, so, stageHash);
    if (!ok) {
      failures++;
      continue;
    }
    const double n = std::max<double>(1.0, static_cast<double>(first.calls.size()));
    double calls = 0.0, bytes = 0.0, maxBytes = 0.0;
    for (size_t k = 0; k < first.calls.size(); ++k) {
      calls += static_cast<double>(first.calls[k]);
      bytes += static_cast<double>(first.bytes[k]);
      maxBytes = std::max(maxBytes, static_cast<double>(first.bytes[k]));
    }
    const double med = Median(best) * 1e3, p95 = Quantile(best, 0.95) * 1e3;
    const double worst = best.empty() ? 0.0 : *std::max_element(best.begin(), best.end()) * 1e3;
    const std::string name = framecheck::NameOf(c);
    const std::string sh = stages ? framecheck::Hex(stageHash) : "-";
    if (tsv)
      std::printf("%s\t%d\t%.3f\t%.3f\t%.3f\t%.1f\t%.0f\t%.0f\t%d\t%s\t%s\n", name.c_str(), run.frames, med, p95,
                  worst, calls / n, bytes / n, maxBytes, run.reports, framecheck::Hex(run.hash).c_str(), sh.c_str());
    else
      std::printf("%-26s %6d %8.2f %8.2f %8.2f %9.0f %8.2f %8.2f %7d  %s  %s\n", name.c_str(), run.frames, med, p95,
                  worst, calls / n, bytes / n / 1e6, maxBytes / 1e6, run.reports, framecheck::Hex(run.hash).c_str(),
                  sh.c_str());
    std::fflush(stdout);
    if (sites > 0) alloccount::PrintSites(stderr, sites, siteDepth, n);
  }
  return failures == 0 ? 0 : 1;
}
