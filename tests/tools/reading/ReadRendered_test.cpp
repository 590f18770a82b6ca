// Reading rendered plates with the shipped configuration and models, end to
// end through CZorLpr (locator, segmentation, networks, plate rules, tracker,
// GetResult), and stage by stage on single frames. Every failure names the
// stage that lost the plate.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "PlateRender.h"
#include "RoadCheck.h"
#include "ZorLpr.h"

namespace {

const char* kIni = "data/zorlpr.ini";

// The shipped configuration names its models relative to the source tree.
class ReadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* src = std::getenv("ZOR_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(chdir(src), 0);
  }

  static plate_render::SceneOptions Scene() {
    plate_render::SceneOptions so;
    so.frame = cv::Size(960, 540);
    so.charHeightMin = 20;
    so.charHeightMax = 36;
    so.frames = 6;
    return so;
  }

  static plate_render::Sequence Vehicle(uint32_t seed, plate_render::Layout layout) {
    return plate_render::RenderSequence(seed, layout, Scene());
  }

  // What each frame of the sequence lost, for the failure message.
  static std::string Explain(roadcheck::StageReader& stages, const plate_render::Sequence& seq,
                             const roadcheck::VehicleRun& run) {
    std::ostringstream s;
    s << "  " << seq.frames[0].truth.utf8 << " (" << seq.frames[0].truth.codes << "): reports";
    for (const roadcheck::Report& r : run.reports) s << " \"" << r.utf8 << "\"";
    if (run.reports.empty()) s << " none";
    s << "; frames lost at";
    for (const plate_render::Frame& f : seq.frames) {
      cv::Mat grey;
      cv::cvtColor(f.bgr, grey, cv::COLOR_BGR2GRAY);
      const std::string lost = roadcheck::LostAt(stages.Trace(grey, seq.lane), f.truth);
      s << " " << (lost.empty() ? "-" : lost);
    }
    s << "\n";
    return s.str();
  }
};

struct LayoutCase {
  plate_render::Layout layout;
  const char* name;
  // Of kVehicles read right after voting: what the shipped models read
  // (11, 10, 9 and 6 of 12) less one vehicle.
  int atLeast;
};

const int kVehicles = 12;

class VehiclesOfLayout : public ReadingTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(VehiclesOfLayout, AreReadRightAfterVoting) {
  const LayoutCase& c = GetParam();
  CZorLpr lpr;
  ASSERT_EQ(lpr.SetIniFile(kIni), 1);
  roadcheck::StageReader stages;
  ASSERT_TRUE(stages.Load(kIni));
  int right = 0;
  std::string lost;
  for (int v = 0; v < kVehicles; ++v) {
    const plate_render::Sequence seq = Vehicle(static_cast<uint32_t>(7000 + 10 * v + static_cast<int>(c.layout)),
                                               c.layout);
    const roadcheck::VehicleRun run = roadcheck::RunVehicle(lpr, seq, 7);
    if (roadcheck::ReadRight(run, seq.frames[0].truth))
      ++right;
    else
      lost += Explain(stages, seq, run);
  }
  EXPECT_GE(right, c.atLeast) << c.name << ": " << right << " of " << kVehicles << " read right\n" << lost;
  std::printf("%s: %d of %d read right\n", c.name, right, kVehicles);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, VehiclesOfLayout,
    ::testing::Values(LayoutCase{plate_render::Layout::kOneRow7, "OneRow7", 10},
                      LayoutCase{plate_render::Layout::kOneRow8, "OneRow8", 9},
                      LayoutCase{plate_render::Layout::kTwoRowUsageUpper, "TwoRowUsageUpper", 8},
                      LayoutCase{plate_render::Layout::kTwoRowProvince, "TwoRowProvince", 5}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The same vehicle handed over in every pixel layout reads the same.
TEST_F(ReadingTest, EveryPixelLayoutReadsTheVehicle) {
  const plate_render::Sequence seq = Vehicle(7000, plate_render::Layout::kOneRow7);
  for (int format = 1; format <= 7; ++format) {
    CZorLpr lpr;
    ASSERT_EQ(lpr.SetIniFile(kIni), 1);
    const roadcheck::VehicleRun run = roadcheck::RunVehicle(lpr, seq, format);
    ASSERT_FALSE(run.reports.empty()) << "format " << format;
    EXPECT_EQ(run.reports[0].utf8, seq.frames[0].truth.utf8) << "format " << format;
    EXPECT_EQ(run.reports[0].direction, seq.movingUp ? 1 : 0) << "format " << format;
  }
}

// Single frames, stage by stage: a locator candidate covers the plate, and
// the segmentation finds as many objects as the plate has characters.
TEST_F(ReadingTest, SingleFramesPassEachStage) {
  roadcheck::StageReader stages;
  ASSERT_TRUE(stages.Load(kIni));
  int frames = 0, covered = 0, counted = 0, read = 0;
  std::string lost;
  for (int v = 0; v < 24; ++v) {
    const plate_render::Layout layout = static_cast<plate_render::Layout>(v % 4);
    const plate_render::Sequence seq = Vehicle(static_cast<uint32_t>(7500 + v), layout);
    const plate_render::Frame& f = seq.frames[seq.frames.size() / 2];
    if (!f.inView) continue;
    ++frames;
    cv::Mat grey;
    cv::cvtColor(f.bgr, grey, cv::COLOR_BGR2GRAY);
    const std::vector<roadcheck::CandidateSeen> seen = stages.Trace(grey, seq.lane);
    bool cover = false, count = false;
    for (const roadcheck::CandidateSeen& c : seen) {
      if (roadcheck::CoverOfPlate(c.rect, f.truth.plate) < 0.8) continue;
      cover = true;
      count = count || roadcheck::CountRight(c, f.truth);
    }
    covered += cover ? 1 : 0;
    counted += count ? 1 : 0;
    const std::string stage = roadcheck::LostAt(seen, f.truth);
    if (stage.empty())
      ++read;
    else
      lost += "  " + f.truth.codes + " lost at " + stage + "\n";
  }
  ASSERT_GT(frames, 0);
  std::printf("frames %d: covered %d, counted %d, read %d\n", frames, covered, counted, read);
  // The shipped models on these 24 frames: 24 covered, 18 counted right, 15
  // read right; each less a small margin.
  EXPECT_GE(covered, frames - 1) << lost;
  EXPECT_GE(counted, frames - 8) << lost;
  EXPECT_GE(read, frames - 11) << lost;
}

}  // namespace
