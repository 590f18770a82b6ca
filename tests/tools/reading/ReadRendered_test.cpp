// Reading rendered plates with the shipped configuration and models, end to
// end through CZorLpr (locator, segmentation, networks, plate rules, tracker,
// GetResult), and stage by stage on single frames. Every failure names the
// vehicle's layout and the stage that lost each of its frames.
#include <unistd.h>

#include <algorithm>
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

const char* LayoutName(plate_render::Layout layout) {
  switch (layout) {
    case plate_render::Layout::kOneRow7: return "one row of 7";
    case plate_render::Layout::kOneRow8: return "one row of 8";
    case plate_render::Layout::kTwoRowUsageUpper: return "two rows, syllable up";
    case plate_render::Layout::kTwoRowProvince: return "two rows, province";
  }
  return "?";
}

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

  // What the vehicle was, what was reported and what each frame lost, for
  // the failure message.
  static std::string Explain(roadcheck::StageReader& stages, const plate_render::Sequence& seq,
                             const roadcheck::VehicleRun& run) {
    const plate_render::PlateTruth& truth = seq.frames[0].truth;
    int lo = truth.charHeight, hi = truth.charHeight;
    for (const plate_render::Frame& f : seq.frames) {
      lo = std::min(lo, f.truth.charHeight);
      hi = std::max(hi, f.truth.charHeight);
    }
    std::ostringstream s;
    s << "  " << LayoutName(truth.layout) << " " << truth.codes << " (" << truth.utf8 << "), characters " << lo
      << ".." << hi << " px, moving " << (seq.movingUp ? "up" : "down") << ": reports";
    for (const roadcheck::Report& r : run.reports) s << " \"" << r.utf8 << "\" " << (r.direction ? "up" : "down");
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

  // Hands the vehicles one after the other to one recognizer, as a camera
  // would. A vehicle counts when a report carries its text and the
  // direction it moved; lost describes every other one.
  static int ReadEach(const std::vector<plate_render::Sequence>& seqs, std::string& lost) {
    CZorLpr lpr;
    EXPECT_EQ(lpr.SetIniFile(kIni), 1);
    roadcheck::StageReader stages;
    EXPECT_TRUE(stages.Load(kIni));
    int right = 0;
    for (const plate_render::Sequence& seq : seqs) {
      const roadcheck::VehicleRun run = roadcheck::RunVehicle(lpr, seq, 7);
      const roadcheck::Report* report = roadcheck::ReportOf(run, seq.frames[0].truth);
      if (report != nullptr && report->direction == (seq.movingUp ? 1 : 0))
        ++right;
      else
        lost += Explain(stages, seq, run);
    }
    return right;
  }
};

struct LayoutCase {
  plate_render::Layout layout;
  const char* name;
  // Of kVehicles read right (text and direction) after voting: what the
  // shipped models read (11, 10, 9 and 6 of 12) less one vehicle.
  int atLeast;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

const int kVehicles = 12;

class VehiclesOfLayout : public ReadingTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(VehiclesOfLayout, AreReadRightAfterVoting) {
  const LayoutCase& c = GetParam();
  std::vector<plate_render::Sequence> seqs;
  for (int v = 0; v < kVehicles; ++v)
    seqs.push_back(Vehicle(static_cast<uint32_t>(7000 + 10 * v + static_cast<int>(c.layout)), c.layout));
  std::string lost;
  const int right = ReadEach(seqs, lost);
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

// Characters of 54 to 60 pixels at the nearest point, on frames 900 rows
// high (the lane holds 15 character heights): the locator keeps characters up
// to its height limit (vyso_tod), which must reach past 60. One vehicle per
// layout, moving either way.
TEST_F(ReadingTest, CharactersUpTo60PixelsAreRead) {
  plate_render::SceneOptions so;
  so.frame = cv::Size(800, 900);
  so.charHeightMin = 54;
  so.charHeightMax = 60;
  so.frames = 4;
  std::vector<plate_render::Sequence> seqs;
  int tallest = 0;
  for (uint32_t seed : {9004u, 9005u, 9002u, 9007u}) {
    seqs.push_back(plate_render::RenderSequence(seed, static_cast<plate_render::Layout>(seed % 4), so));
    for (const plate_render::Frame& f : seqs.back().frames) tallest = std::max(tallest, f.truth.charHeight);
  }
  ASSERT_GE(tallest, 59);
  std::string lost;
  const int right = ReadEach(seqs, lost);
  // The shipped models read all 4.
  EXPECT_GE(right, 3) << right << " of 4 read right\n" << lost;
}

// Two-row plates whose province word (서울, the one the upper-row mark search
// accepts) the character finder splits or misses, and the two-row rules do
// not rebuild: only the province-mark search reads it (without it none of
// the four is read).
TEST_F(ReadingTest, ProvinceWordTheFinderMissesIsFoundByTheMarkSearch) {
  std::vector<plate_render::Sequence> seqs;
  roadcheck::StageReader stages;
  ASSERT_TRUE(stages.Load(kIni));
  std::string fixture;
  for (uint32_t seed : {8037u, 8071u, 8105u, 8230u}) {
    plate_render::SceneOptions so = Scene();
    // The seed's own text with the mark 서울.
    const std::string codes = Vehicle(seed, plate_render::Layout::kTwoRowProvince).frames[0].truth.codes;
    so.plate.codes = "ZI" + codes.substr(2);
    seqs.push_back(plate_render::RenderSequence(seed, plate_render::Layout::kTwoRowProvince, so));
    // The recognition pass reads the word in none of the vehicle's frames.
    for (size_t k = 0; k < seqs.back().frames.size(); ++k) {
      cv::Mat grey;
      cv::cvtColor(seqs.back().frames[k].bgr, grey, cv::COLOR_BGR2GRAY);
      for (const roadcheck::CandidateSeen& c : stages.Trace(grey, seqs.back().lane))
        for (const roadcheck::ObjectSeen& o : c.objects)
          if (o.text == "ZI") fixture += "  " + so.plate.codes + ": the finder delivers the word in frame " +
                                         std::to_string(k) + "\n";
    }
  }
  EXPECT_TRUE(fixture.empty()) << fixture;
  std::string lost;
  const int right = ReadEach(seqs, lost);
  // The shipped models read all 4.
  EXPECT_GE(right, 3) << right << " of 4 read right\n" << lost;
}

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
      lost += std::string("  ") + LayoutName(layout) + " " + f.truth.codes + " lost at " + stage + "\n";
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
