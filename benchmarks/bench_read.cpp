// Reading benchmark: rendered vehicles through CZorLpr with a configuration
// and its models. Prints, per plate layout, the vehicles reported, the
// vehicles read right after voting and the frames read right (a candidate of
// the frame read as the plate), with the stage that lost the other frames;
// then Google Benchmark measures RunLPR + GetResult per grey frame at
// 1920x1080 and 640x480 (items per second = frames per second).
//
//   bench_read [--ini PATH] [--vehicles N] [--seed S] [--frames F] [benchmark flags]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "PlateRender.h"
#include "RoadCheck.h"
#include "ZorLpr.h"

namespace {

// Defaults used when main gets no --ini, --vehicles, --seed or --frames. main overwrites them
// before AccuracyTable and the benchmarks read them.
std::string g_ini = "data/zorlpr.ini";
int g_vehicles = 200;
int g_seed = 100000;
int g_frames = 8;

// Indexed by the same number that is cast to plate_render::Layout, so entry k names layout k in
// the printed table.
const char* kLayoutNames[4] = {"one row of 7", "one row of 8", "two rows, syllable up", "two rows, province"};

// Counts for one layout. lost maps each stage name returned by LostAt to the number of frames lost
// there; std::map prints those names in sorted order.
struct Tally {
  int vehicles = 0, reported = 0, readRight = 0, frames = 0, framesRight = 0;
  std::map<std::string, int> lost;
};

void AccuracyTable() {
  CZorLpr lpr;
  roadcheck::StageReader stages;
  // The engine and the stage tracer read the same file. If either fails, the program ends with
  // status 1 before any vehicle is rendered.
  if (lpr.SetIniFile(g_ini.c_str()) != 1 || !stages.Load(g_ini)) {
    std::fprintf(stderr, "bench_read: cannot load %s\n", g_ini.c_str());
    std::exit(1);
  }
  plate_render::SceneOptions so;
  so.frames = g_frames;
  Tally tally[4];
  for (int v = 0; v < g_vehicles; ++v) {
    // Layouts cycle with the vehicle number: with the default 200 vehicles, each layout gets 50
    // (layout 0 takes v = 0, 4, 8, ...). Seed g_seed + v makes every vehicle reproducible.
    const int layout = v % 4;
    const plate_render::Sequence seq = plate_render::RenderSequence(
        static_cast<uint32_t>(g_seed + v), static_cast<plate_render::Layout>(layout), so);
    const roadcheck::VehicleRun run = roadcheck::RunVehicle(lpr, seq, 7);
    Tally& t = tally[layout];
    t.vehicles++;
    // A vehicle counts as reported when at least one report came out, whatever its text.
    t.reported += run.reports.empty() ? 0 : 1;
    // Voting is judged against the truth text of the first rendered frame.
    t.readRight += roadcheck::ReadRight(run, seq.frames[0].truth) ? 1 : 0;
    for (const plate_render::Frame& f : seq.frames) {
      // Frames with the plate out of view enter neither frames nor frames right.
      if (!f.inView) continue;
      cv::Mat grey;
      cv::cvtColor(f.bgr, grey, cv::COLOR_BGR2GRAY);
      // An empty stage name means the frame was read right; any other name is tallied as the stage
      // where it was lost.
      const std::string lost = roadcheck::LostAt(stages.Trace(grey, seq.lane), f.truth);
      t.frames++;
      if (lost.empty())
        t.framesRight++;
      else
        t.lost[lost]++;
    }
  }
  // With the defaults, the seeds printed are 100000..100199.
  std::printf("\nReading %d rendered vehicles (seeds %d..%d, %d frames each, lane region, grey frames)\n",
              g_vehicles, g_seed, g_seed + g_vehicles - 1, g_frames);
  std::printf("%-24s %9s %9s %12s %14s  %s\n", "layout", "vehicles", "reported", "read right", "frames right",
              "frames lost at");
  // Sums the four layouts for the last row and merges their lost-stage counts.
  Tally all;
  for (int l = 0; l < 4; ++l) {
    const Tally& t = tally[l];
    std::string lost;
    for (const auto& kv : t.lost) {
      lost += kv.first + " " + std::to_string(kv.second) + "  ";
      all.lost[kv.first] += kv.second;
    }
    // The guard covers layouts that got no vehicles: --vehicles 2 leaves layouts 2 and 3 empty,
    // and they print 0.0% instead of dividing by zero.
    std::printf("%-24s %9d %9d %5d %5.1f%% %6d/%-5d  %s\n", kLayoutNames[l], t.vehicles, t.reported, t.readRight,
                t.vehicles ? 100.0 * t.readRight / t.vehicles : 0.0, t.framesRight, t.frames, lost.c_str());
    all.vehicles += t.vehicles;
    all.reported += t.reported;
    all.readRight += t.readRight;
    all.frames += t.frames;
    all.framesRight += t.framesRight;
  }
  std::printf("%-24s %9d %9d %5d %5.1f%% %6d/%-5d\n\n", "all", all.vehicles, all.reported, all.readRight,
              all.vehicles ? 100.0 * all.readRight / all.vehicles : 0.0, all.framesRight, all.frames);
  std::fflush(stdout);
}

// Frames per second of RunLPR + GetResult on grey frames of one size, with
// the lane region of each rendered vehicle (third argument 0) or the whole
// frame (1) as region of interest.
void BM_ReadGreyFrames(benchmark::State& state) {
  // The arguments are width, height and whole, in the order given by ArgNames.
  const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const bool wholeFrame = state.range(2) != 0;
  plate_render::SceneOptions so;
  so.frame = size;
  so.frames = g_frames;
  std::vector<plate_render::Sequence> seqs;
  try {
    // Eight vehicles, two of each layout. Their seeds are offset by 50000, so they differ from the
    // table's seeds as long as --vehicles is at most 50000.
    for (int v = 0; v < 8; ++v) {
      seqs.push_back(plate_render::RenderSequence(static_cast<uint32_t>(g_seed + 50000 + v),
                                                  static_cast<plate_render::Layout>(v % 4), so));
      // The whole-frame variant replaces the rendered lane region with the full frame.
      if (wholeFrame) seqs.back().lane = cv::Rect(cv::Point(0, 0), size);
    }
  } catch (const std::exception& e) {
    // A render failure skips only this benchmark, with its message, and does not end the program.
    state.SkipWithError(e.what());
    return;
  }
  CZorLpr lpr;
  if (lpr.SetIniFile(g_ini.c_str()) != 1) {
    state.SkipWithError("configuration does not load");
    return;
  }
  long frames = 0;
  for (auto _ : state) {
    double seconds = 0.0;
    for (const plate_render::Sequence& seq : seqs) {
      const roadcheck::VehicleRun run = roadcheck::RunVehicle(lpr, seq, 7, 0);
      // Frames are summed over all iterations, so SetItemsProcessed yields frames per second of
      // the manual time. Only RunVehicle's measured seconds count, not the loop around it.
      frames += run.frames;
      seconds += run.seconds;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_ReadGreyFrames)
    ->ArgNames({"width", "height", "whole"})
    ->Args({1920, 1080, 0})
    ->Args({640, 480, 0})
    ->Args({1920, 1080, 1})
    ->Args({640, 480, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A whole number lo..hi written in decimal digits only.
bool ParseWhole(const char* text, long lo, long hi, int& value) {
  // Requiring a leading digit refuses what strtol would otherwise accept: leading spaces and
  // signs, as in " 5", "+5" or "-5".
  if (text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // errno catches values beyond long, *end rejects trailing text such as "12x", and lo..hi bounds
  // the rest. On failure value is left unchanged.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

// Returns 2 so main can return it directly as the exit status.
int Refuse(const std::string& line) {
  std::fprintf(stderr,
               "bench_read: %s\n"
               "usage: bench_read [--ini PATH] [--vehicles N] [--seed S] [--frames F] [benchmark flags]\n",
               line.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Collects the arguments for Google Benchmark, with the program name kept first as its parser
  // expects.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each of the four flags takes the next argument as its value. Everything else goes to Google
    // Benchmark.
    const bool ours = a == "--ini" || a == "--vehicles" || a == "--seed" || a == "--frames";
    if (!ours) {
      rest.push_back(argv[i]);
      continue;
    }
    if (i + 1 >= argc) return Refuse("missing value for " + a);
    const char* v = argv[++i];
    // The INI path is taken unchecked; a file that cannot be loaded is reported by AccuracyTable
    // or by the benchmark.
    if (a == "--ini") g_ini = v;
    else if (a == "--vehicles" && !ParseWhole(v, 0, 100000, g_vehicles)) return Refuse(std::string("bad vehicle count (0..100000): ") + v);
    else if (a == "--seed" && !ParseWhole(v, 0, 2000000000, g_seed)) return Refuse(std::string("bad seed (0..2000000000): ") + v);
    else if (a == "--frames" && !ParseWhole(v, 1, 1000, g_frames)) return Refuse(std::string("bad frame count (1..1000): ") + v);
  }
  int n = static_cast<int>(rest.size());
  // Initialize removes the flags it knows. Any argument still left is reported and ends the
  // program with status 2, before any work.
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 2;
  try {
    // --vehicles 0 skips the accuracy table, so only the timings run.
    if (g_vehicles > 0) AccuracyTable();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_read: %s\n", e.what());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
