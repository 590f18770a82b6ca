// Every output of a small set of rendered camera frames, against hashes
// recorded from the library before its speed work: the reports GetResult
// hands out (text, rectangle, JPEG and snapshot bytes) and every stage's
// output on the same frames (see tools/framecheck). A change that moves one
// bit of a result fails here.
//
// The frames themselves are hashed too: they come from OpenCV and the fonts
// that scripts/setup installs, and when those change, the frames change and
// the case says so instead of blaming the library. The stage hashes of the
// two lane cases were recorded again when the stage reader began to map
// sheared candidates' boxes back through the de-skew (boxes only: with the
// boxes left out of the hash, the old and new stage hashes agreed). The
// hashes of the frames of this set can be printed with
//   build/benchmarks/bench_frames --vehicles 2 --frames 3 --flush 3 --filter CASE
// (its report and stage columns; the frame hash is this test's own).
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FrameCheck.h"

namespace {

using framecheck::Case;
using framecheck::Content;
using framecheck::Network;
using framecheck::Regions;

struct Expected {
  Case c;
  const char* frameHash;   // of the rendered frames and lanes
  const char* reportHash;
  const char* stageHash;
  int reports;             // records handed out
};

framecheck::SetOptions Options() {
  framecheck::SetOptions so;
  so.vehicles = 2;
  so.frames = 3;
  so.flush = 3;
  return so;
}

const cv::Size kVga(640, 480);

const Expected kCases[] = {
    {{kVga, Regions::kLane, Content::kPlate, Network::kFullyConnected},
      "3c9b31af03897727", "b0556d38efd213e4", "0439b62b21929e84", 1},
    {{kVga, Regions::kLane, Content::kPlate, Network::kConvolutional},
      "3c9b31af03897727", "b0556d38efd213e4", "36997030c9a32b45", 1},
    {{kVga, Regions::kWhole, Content::kEmpty, Network::kFullyConnected},
      "4f7d0f8f64fd7cc1", "ec5b0a5bc5269164", "5eea68c4016c32f7", 0},
    {{kVga, Regions::kWhole, Content::kCluttered, Network::kFullyConnected},
      "a480bca3834c57d7", "358fdaca9ff8854f", "fc01dac7d76d3af0", 1},
    {{kVga, Regions::kFour, Content::kPlate, Network::kFullyConnected},
      "3c9b31af03897727", "e27c7c0e97155fee", "5127fd04e4212922", 1},
};

uint64_t FramesHash(const std::vector<framecheck::Clip>& clips) {
  framecheck::Hash h;
  for (const framecheck::Clip& clip : clips) {
    h.Int(clip.lane.x);
    h.Int(clip.lane.y);
    h.Int(clip.lane.width);
    h.Int(clip.lane.height);
    for (const auto& f : clip.frames) h.Bytes(f.data(), f.size());
    for (const auto& f : clip.flush) h.Bytes(f.data(), f.size());
  }
  return h.Value();
}

void PrintTo(const Expected& e, std::ostream* os) { *os << framecheck::NameOf(e.c); }

class FrameHashes : public ::testing::TestWithParam<Expected> {
 protected:
  static void SetUpTestSuite() {
    const char* src = std::getenv("ZOR_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(chdir(src), 0);
  }
  // The clips of a size and content, rendered once for the cases that share them.
  static const std::vector<framecheck::Clip>& Clips(const Case& c) {
    static std::map<std::pair<std::pair<int, int>, int>, std::vector<framecheck::Clip> > cache;
    const auto key = std::make_pair(std::make_pair(c.size.width, c.size.height), static_cast<int>(c.content));
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, framecheck::RenderClips(c.size, c.content, Options())).first;
    return found->second;
  }
};

TEST_P(FrameHashes, OutputsAreTheRecordedOnes) {
  const Expected& e = GetParam();
  const std::vector<framecheck::Clip>& clips = Clips(e.c);
  const std::string frames = framecheck::Hex(FramesHash(clips));
  ASSERT_EQ(frames, e.frameHash) << framecheck::NameOf(e.c)
                              << ": the rendered frames differ from the recorded ones (OpenCV or fonts changed?);"
                                 " the outputs cannot be compared";
  framecheck::ReportRun run;
  ASSERT_TRUE(framecheck::RunReports(e.c, clips, Options(), nullptr, run));
  uint64_t stages = 0;
  ASSERT_TRUE(framecheck::RunStages(e.c, clips, Options(), stages));
  EXPECT_EQ(framecheck::Hex(run.hash), e.reportHash) << framecheck::NameOf(e.c) << ": reports differ";
  EXPECT_EQ(framecheck::Hex(stages), e.stageHash) << framecheck::NameOf(e.c) << ": stage outputs differ";
  EXPECT_EQ(run.reports, e.reports) << framecheck::NameOf(e.c);
}

INSTANTIATE_TEST_SUITE_P(RenderedFrames, FrameHashes, ::testing::ValuesIn(kCases));

}  // namespace
