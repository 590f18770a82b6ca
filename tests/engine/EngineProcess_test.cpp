/*
 * Tests CEngineProcess on configuration loading through ReadIniFile, ownership of the stage
 * objects, the distance line, the report list and the live RunEngine_v1p3_SpdUp step. Each test
 * starts from a reset stagescript state and a small ini file written per process. Load brings an
 * engine to the loaded state and clears the reader log, so checks see only later reads. The frame
 * step crops and scales the region into a working image, locates candidates and segments each one,
 * then maps boxes to frame pixels. It passes the readings and the whole frame to the tracker,
 * whose reports are appended to the engine's list.
 */
#include "EngineProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "StageScript.h"

namespace {

using stagescript::Get;
using stagescript::Report;
using stagescript::SegmentReply;

// The process id in the name keeps parallel test processes from writing the same temp file.
std::string WriteFile(const std::string& name, const std::string& content) {
  // Per process: ctest runs the test cases in parallel.
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

class EngineTest : public ::testing::Test {
 protected:
  // Reset first so each test's counters, logs and replies start empty.
  void SetUp() override {
    stagescript::Reset();
    // A minimal configuration: whether loading succeeds is set by the locatorIni, segmentationIni
    // and trackerIni flags.
    m_ini = WriteFile("engine_test.ini", "[Tracks]\nAssumedFps = 7\n");
  }
  void TearDown() override { std::remove(m_ini.c_str()); }

  // An engine whose configuration is loaded.
  void Load(CEngineProcess& engine) {
    ::testing::internal::CaptureStdout();
    // An ASSERT inside a void helper ends only this helper, not the calling test.
    ASSERT_EQ(engine.ReadIniFile(m_ini.c_str()), 1);
    ::testing::internal::GetCapturedStdout();
    // Later checks of iniReaders then see only the reads made after loading.
    Get().iniReaders.clear();
  }

  // A grey frame whose pixel (x, y) is (x + 3 * y) & 255.
  static cv::Mat Frame(int width, int height) {
    cv::Mat m(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) m.at<unsigned char>(y, x) = static_cast<unsigned char>((x + 3 * y) & 255);
    return m;
  }

  std::string m_ini;
};

// ---- configuration ---------------------------------------------------------

TEST_F(EngineTest, LoadsOnceAndRetriesOnlyAfterFailure) {
  // A failure prints and reads nothing, and a success runs the locator, segmentation and tracker
  // readers in that order. Once loaded, every call returns 0 without printing or reading.
  CEngineProcess engine;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(engine.ReadIniFile("/nonexistent/zorlpr.ini"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Load Ini Failed\n");
  EXPECT_TRUE(Get().iniReaders.empty());

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(engine.ReadIniFile(m_ini.c_str()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Get().iniReaders, (std::vector<std::string>{"locator", "segmentation", "tracker"}));

  // Loaded: any further call, even with a missing file, is silent and reads nothing.
  Get().iniReaders.clear();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(engine.ReadIniFile(m_ini.c_str()), 0);
  EXPECT_EQ(engine.ReadIniFile("/nonexistent/zorlpr.ini"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(Get().iniReaders.empty());
}

TEST_F(EngineTest, ChainStopsAtTheFirstFailingReader) {
  struct Case {
    int locator, segmentation, tracker;
    const char* line;
    std::vector<std::string> readers;
  };
  // Each case fails one reader. That reader and the ones before it run, the later ones do not, and
  // the failing reader's own line is printed.
  const Case cases[] = {
      {0, 1, 1, "Load Raw Ini Failed\n", {"locator"}},
      {1, 0, 1, "Load Segment Ini Failed\n", {"locator", "segmentation"}},
      {1, 1, 0, "Load Tracker Ini Failed\n", {"locator", "segmentation", "tracker"}},
  };
  for (const Case& c : cases) {
    stagescript::Reset();
    Get().locatorIni = c.locator;
    Get().segmentationIni = c.segmentation;
    Get().trackerIni = c.tracker;
    CEngineProcess engine;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(engine.ReadIniFile(m_ini.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(Get().iniReaders, c.readers);

    // Still unloaded: the next call runs the whole chain again.
    Get().locatorIni = Get().segmentationIni = Get().trackerIni = 1;
    Get().iniReaders.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(engine.ReadIniFile(m_ini.c_str()), 1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Get().iniReaders.size(), 3u);
  }
}

// A null path and a path longer than 262 characters both fail with the same line as a missing file
// and reach no reader.
TEST_F(EngineTest, RefusesNullAndOverlongPathsLikeUnreadableFiles) {
  CEngineProcess engine;
  const std::string longPath = "/" + std::string(262, 'a');  // 263 characters
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(engine.ReadIniFile(nullptr), 0);
  EXPECT_EQ(engine.ReadIniFile(longPath.c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Load Ini Failed\nLoad Ini Failed\n");
  EXPECT_TRUE(Get().iniReaders.empty());

  // A path of exactly 262 characters fits.
  const std::string dir = ::testing::TempDir() + std::to_string(getpid()) + std::string(140, 'd');
  mkdir(dir.c_str(), 0755);
  // dir.size() + 1 for the slash + (262 - dir.size() - 5) letters + 4 for .ini = 262.
  const std::string path = dir + "/" + std::string(262 - dir.size() - 5, 'b') + ".ini";
  ASSERT_EQ(path.size(), 262u);
  std::ofstream(path) << "[Tracks]\n";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(engine.ReadIniFile(path.c_str()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// Constructing an engine creates one locator and one segmentation, and destroying it frees both;
// the live-instance counters show this.
TEST_F(EngineTest, OwnsOneLocatorAndOneSegmentation) {
  {
    CEngineProcess engine;
    EXPECT_EQ(Get().locatorsAlive, 1);
    EXPECT_EQ(Get().segmentationsAlive, 1);
  }
  EXPECT_EQ(Get().locatorsAlive, 0);
  EXPECT_EQ(Get().segmentationsAlive, 0);
}

// SetHeightAndDistance_v1p3 returns the tracker's result and forwards the five arguments in order.
TEST_F(EngineTest, PassesTheDistanceLineToTheTracker) {
  CEngineProcess engine;
  Get().distLineResult = 0;
  EXPECT_EQ(engine.SetHeightAndDistance_v1p3(0.0f, 1000, 10.0f, 500, 30.0f), 0);
  Get().distLineResult = 1;
  EXPECT_EQ(engine.SetHeightAndDistance_v1p3(6.5f, 1000, 10.0f, 500, 30.0f), 1);
  ASSERT_EQ(Get().distLines.size(), 2u);
  const stagescript::DistLineCall& d = Get().distLines[1];
  EXPECT_EQ(d.cameraHeight, 6.5f);
  EXPECT_EQ(d.row1, 1000);
  EXPECT_EQ(d.distance1, 10.0f);
  EXPECT_EQ(d.row2, 500);
  EXPECT_EQ(d.distance2, 30.0f);
}

// ---- report list -----------------------------------------------------------

TEST_F(EngineTest, TrackAreaEvensTheCallersRectanglesAndEmptiesTheReports) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Frame(64, 48);
  Get().reports.push_back({Report("A", 0, 0, 10, 10)});
  std::vector<cv::Rect> rois = {cv::Rect(0, 0, 64, 48)};
  engine.SetTrackArea_MultiRoi(rois);
  ASSERT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, rois[0], 1.0, 0), 1);
  ASSERT_EQ(engine.GetResult().size(), 1u);
  // GetResult does not drain the list: a second call sees the same report.
  EXPECT_EQ(engine.GetResult().size(), 1u);  // the engine keeps its list

  std::vector<cv::Rect> odd = {cv::Rect(3, 5, 101, 51)};
  engine.SetTrackArea_MultiRoi(odd);
  // The caller's vector changes in place: x 3 to 2, y 5 to 4, width 101 to 100, height 51 to 50.
  // Setting areas also clears the held reports.
  EXPECT_EQ(odd[0], cv::Rect(2, 4, 100, 50));
  EXPECT_TRUE(engine.GetResult().empty());
}

// ---- frame step ------------------------------------------------------------

TEST_F(EngineTest, FrameStepRefusesWithoutConfiguration) {
  CEngineProcess engine;
  cv::Mat grey = Frame(64, 48);
  ::testing::internal::CaptureStdout();
  // Returns 0 with the load-first error and calls neither the locator nor the tracker.
  EXPECT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(0, 0, 64, 48), 1.0, 0), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: need to be loaded INI file first.\n");
  EXPECT_TRUE(Get().locateCalls.empty());
  EXPECT_TRUE(Get().trackCalls.empty());
  EXPECT_TRUE(engine.GetResult().empty());
}

// With no candidate, locate finds nothing and no segment call runs. The tracker is still called
// with an empty reading list, and its reports are stored in the order given.
TEST_F(EngineTest, NoCandidateStillCallsTheTrackerAndCollectsItsReportsInOrder) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Frame(64, 48);
  unsigned char colour[4] = {0};
  Get().reports.push_back({Report("ZI12A3456", 2, 4, 100, 30), Report("12B3456", 6, 8, 90, 28),
                           Report("33C4444", 10, 12, 80, 26)});
  // The colour pointer, format 3 and roi index 5 are checked below to reach the tracker unchanged.
  EXPECT_EQ(engine.RunEngine_v1p3_SpdUp(grey, colour, 3, cv::Rect(0, 0, 64, 48), 1.0, 5), 1);

  ASSERT_EQ(Get().trackCalls.size(), 1u);
  const stagescript::TrackCall& t = Get().trackCalls[0];
  EXPECT_TRUE(t.readings.empty());
  EXPECT_EQ(t.roiIndex, 5);
  EXPECT_EQ(t.colour, colour);
  EXPECT_EQ(t.pixelFormat, 3);
  EXPECT_EQ(t.grey.data, grey.data);  // the whole frame, not the crop
  EXPECT_TRUE(Get().segmentCalls.empty());

  const std::vector<qelLPRDetectResult> result = engine.GetResult();
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0].m_strText, "ZI12A3456");
  EXPECT_EQ(result[1].m_strText, "12B3456");
  EXPECT_EQ(result[2].m_strText, "33C4444");

  // A second region appends behind the first one's reports.
  Get().reports.push_back({Report("44D5555", 0, 0, 50, 20)});
  // A smaller region with index 6, whose report joins after the three already held.
  EXPECT_EQ(engine.RunEngine_v1p3_SpdUp(grey, colour, 3, cv::Rect(0, 0, 32, 24), 1.0, 6), 1);
  ASSERT_EQ(engine.GetResult().size(), 4u);
  EXPECT_EQ(engine.GetResult()[3].m_strText, "44D5555");
}

// At scale 1.0 the working image is a byte-for-byte copy of the region. At other scales it is the
// region resized bilinearly: 400 x 200 becomes 200 x 100 at 0.5 and 600 x 300 at 1.5.
TEST_F(EngineTest, WorkingImageIsTheRegionCopiedOrResized) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Frame(640, 480);

  ASSERT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(100, 50, 400, 200), 1.0, 0), 1);
  ASSERT_EQ(Get().locateCalls.size(), 1u);
  const stagescript::LocateCall& same = Get().locateCalls[0];
  EXPECT_EQ(same.width, 400);
  EXPECT_EQ(same.height, 200);
  EXPECT_TRUE(same.hasWork);
  const cv::Mat region = grey(cv::Rect(100, 50, 400, 200)).clone();
  EXPECT_EQ(same.image, std::vector<unsigned char>(region.data, region.data + region.total()));

  ASSERT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(100, 50, 400, 200), 0.5, 0), 1);
  ASSERT_EQ(Get().locateCalls.size(), 2u);
  const stagescript::LocateCall& half = Get().locateCalls[1];
  EXPECT_EQ(half.width, 200);
  EXPECT_EQ(half.height, 100);
  cv::Mat expected;
  cv::resize(region, expected, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
  EXPECT_EQ(half.image, std::vector<unsigned char>(expected.data, expected.data + expected.total()));

  // The engine keeps the working image's buffer: a larger one after a
  // smaller one, and the smaller one again, are still exactly the region.
  ASSERT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(100, 50, 400, 200), 1.5, 0), 1);
  // After the 600 x 300 image, a 60 x 40 region must carry no leftover bytes from the larger
  // buffer.
  ASSERT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(20, 30, 60, 40), 1.0, 0), 1);
  ASSERT_EQ(Get().locateCalls.size(), 4u);
  cv::Mat larger;
  cv::resize(region, larger, cv::Size(), 1.5, 1.5, cv::INTER_LINEAR);
  EXPECT_EQ(Get().locateCalls[2].width, 600);
  EXPECT_EQ(Get().locateCalls[2].image, std::vector<unsigned char>(larger.data, larger.data + larger.total()));
  const cv::Mat small = grey(cv::Rect(20, 30, 60, 40)).clone();
  EXPECT_EQ(Get().locateCalls[3].image, std::vector<unsigned char>(small.data, small.data + small.total()));
}

// A 40 x 1 and a 1 x 30 region at (4, 6) still reach the locator with their exact pixels and still
// reach the tracker.
TEST_F(EngineTest, RegionOfOneRowOrOneColumnIsStillSearched) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Frame(64, 48);
  const cv::Rect thin[] = {cv::Rect(4, 6, 40, 1), cv::Rect(4, 6, 1, 30)};
  for (const cv::Rect& roi : thin)
    ASSERT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, roi, 1.0, 0), 1);
  ASSERT_EQ(Get().locateCalls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const stagescript::LocateCall& call = Get().locateCalls[i];
    EXPECT_EQ(call.width, thin[i].width);
    EXPECT_EQ(call.height, thin[i].height);
    const cv::Mat part = grey(thin[i]).clone();
    EXPECT_EQ(call.image, std::vector<unsigned char>(part.data, part.data + part.total()));
  }
  EXPECT_EQ(Get().trackCalls.size(), 2u);
}

TEST_F(EngineTest, EmptyWorkingImageSkipsTheSearchButNotTheTracker) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Frame(64, 48);
  // A region of zero width (an odd width of 1 after evening) and a scale
  // that rounds the region to nothing.
  EXPECT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(4, 4, 0, 20), 1.0, 0), 1);
  // 64 x 48 at 0.001 gives 0.064 x 0.048, which rounds to a zero-size image.
  EXPECT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(0, 0, 64, 48), 0.001, 1), 1);
  EXPECT_TRUE(Get().locateCalls.empty());
  ASSERT_EQ(Get().trackCalls.size(), 2u);
  EXPECT_TRUE(Get().trackCalls[0].readings.empty());
  EXPECT_EQ(Get().trackCalls[1].roiIndex, 1);
}

// Each candidate gets one segment call on the 200 x 100 working image (400 x 200 at 0.5) and
// becomes a reading in candidate order. Text, time stamp and rectangle are set only for a read
// candidate with text. The segment value comes from any read candidate and is 1 otherwise.
TEST_F(EngineTest, ReadingsCarryTheSegmentsAndDefaultsForUnreadCandidates) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Frame(640, 480);
  Get().candidates.push_back(4);
  Get().segments.push_back({1, "ZI12A3456", CRect(31, 20, 91, 40), 3});
  Get().segments.push_back({0, "", CRect(0, 0, 0, 0), 0});         // not read
  Get().segments.push_back({1, "", CRect(10, 10, 50, 30), 7});      // read, empty text
  Get().segments.push_back({1, "12B3456", CRect(100, 60, 160, 80), 2});

  ASSERT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(100, 50, 400, 200), 0.5, 2), 1);
  ASSERT_EQ(Get().segmentCalls.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Get().segmentCalls[i].candidate, i);
    EXPECT_EQ(Get().segmentCalls[i].width, 200);
    EXPECT_EQ(Get().segmentCalls[i].height, 100);
  }

  ASSERT_EQ(Get().trackCalls.size(), 1u);
  const std::vector<qelLPRDetectResult>& r = Get().trackCalls[0].readings;
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].m_strText, "ZI12A3456");
  EXPECT_EQ(r[0].m_nSegValue, 3);
  // 31 / 0.5 + 100 = 162, 20 / 0.5 + 50 = 90, (91 - 31) / 0.5 = 120, (40 - 20) / 0.5 = 40, all
  // already even.
  EXPECT_EQ(cv::Rect(r[0].m_nX, r[0].m_nY, r[0].m_nWidth, r[0].m_nHeight), cv::Rect(162, 90, 120, 40));
  EXPECT_EQ(r[0].m_strTime.size(), 19u);
  // This step makes no plate image.
  EXPECT_TRUE(r[0].m_matPlate.empty());

  for (int i : {1, 2}) {
    EXPECT_TRUE(r[i].m_strText.empty());
    EXPECT_TRUE(r[i].m_strTime.empty());
    EXPECT_EQ(r[i].m_nWidth, 0);
    EXPECT_EQ(r[i].m_nHeight, 0);
    EXPECT_EQ(r[i].m_nX, 0);
  }
  EXPECT_EQ(r[1].m_nSegValue, 1);  // the default
  EXPECT_EQ(r[2].m_nSegValue, 7);  // taken even with an empty text

  // 100 / 0.5 + 100 = 300, 60 / 0.5 + 50 = 170, then width 120 and height 40.
  EXPECT_EQ(cv::Rect(r[3].m_nX, r[3].m_nY, r[3].m_nWidth, r[3].m_nHeight), cv::Rect(300, 170, 120, 40));
  // Speed, roi index and reason stay zero; the step's roi index 2 goes only to the tracker call.
  for (const qelLPRDetectResult& d : r) {
    EXPECT_EQ(d.m_nSpeed, 0);
    EXPECT_EQ(d.m_nRoiIndex, 0);
    EXPECT_EQ(d.m_nReason, 0);
  }
}

// Each mapped value is rounded to the nearest integer, with halves going to the even neighbour,
// and an odd result then drops by one.
TEST_F(EngineTest, MappedRectanglesRoundHalvesToEvenThenDropToEven) {
  struct Case {
    cv::Rect roi;
    double scale;
    CRect plate;
    cv::Rect expected;
  };
  const Case cases[] = {
      // 10 / 0.75 + 100 = 113.33 -> 113 -> 112; (20-10)/0.75 = 13.3 -> 13 -> 12
      {cv::Rect(100, 50, 400, 200), 0.75, CRect(10, 10, 20, 20), cv::Rect(112, 62, 12, 12)},
      // 5 / 2 + 100 = 102.5 -> 102 and 1 / 2 + 100 = 100.5 -> 100 (halves to even);
      // 3 / 2 + 100 = 101.5 -> 102 and 7 / 2 + 100 = 103.5 -> 104; 14 / 2 = 7 -> 6
      {cv::Rect(100, 100, 400, 200), 2.0, CRect(5, 1, 19, 15), cv::Rect(102, 100, 6, 6)},
      {cv::Rect(100, 100, 400, 200), 2.0, CRect(3, 7, 17, 21), cv::Rect(102, 104, 6, 6)},
      // rounds to 7 -> 6, to 8 stays 8
      {cv::Rect(0, 0, 400, 200), 1.0, CRect(7, 8, 15, 16), cv::Rect(6, 8, 8, 8)},
  };
  for (const Case& c : cases) {
    stagescript::Reset();
    CEngineProcess engine;
    Load(engine);
    cv::Mat grey = Frame(640, 480);
    Get().candidates.push_back(1);
    Get().segments.push_back({1, "12A3456", c.plate, 1});
    ASSERT_EQ(engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, c.roi, c.scale, 0), 1);
    ASSERT_EQ(Get().trackCalls.size(), 1u);
    const qelLPRDetectResult& d = Get().trackCalls[0].readings.at(0);
    EXPECT_EQ(cv::Rect(d.m_nX, d.m_nY, d.m_nWidth, d.m_nHeight), c.expected)
        << "scale " << c.scale << " plate " << c.plate.left << "," << c.plate.top;
  }
}

// Candidate counts are used one entry per step: the first region locates 3 and the second 1, with
// 4 segment calls in all. No reading carries over from one region to the next.
TEST_F(EngineTest, NextRegionStartsWithOnlyItsOwnCandidates) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Frame(64, 48);
  Get().candidates.push_back(3);
  Get().candidates.push_back(1);
  engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(0, 0, 64, 48), 1.0, 0);
  engine.RunEngine_v1p3_SpdUp(grey, nullptr, 7, cv::Rect(0, 0, 32, 24), 1.0, 1);
  ASSERT_EQ(Get().trackCalls.size(), 2u);
  EXPECT_EQ(Get().trackCalls[0].readings.size(), 3u);
  EXPECT_EQ(Get().trackCalls[1].readings.size(), 1u);
  EXPECT_EQ(Get().segmentCalls.size(), 4u);
}

}  // namespace
