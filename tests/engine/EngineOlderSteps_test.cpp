/*
 * Exercises the engine's older steps (RunEngine_v1p2, RunEngine_v1p1, RunEngine_SpdUp and both
 * RunEngine overloads) and compares them with the live RunEngine_v1p3_SpdUp step. Each test fills
 * Get().candidates, segments and reports, which set what the locator, segmentation and tracker
 * hand back. It then runs a step and inspects the recorded locate and track calls and
 * engine.GetResult(). The stagescript state is shared by every engine in the process, so loops
 * that build a new engine call stagescript::Reset() first. Region steps need Load(engine)
 * beforehand, while the whole-image step loads the configuration on its own.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "EngineFixture.h"

namespace {

using stagescript::Get;
using stagescript::Report;

using OlderStepTest = EngineStepTest;

// Each of the four region steps runs on a fresh engine that never read a configuration. Each must
// return 0, print the load-first error, touch no reader, locator or tracker, and leave the report
// list empty.
TEST_F(OlderStepTest, RegionStepsRefuseWithoutConfiguration) {
  cv::Mat grey = Grey(64, 48);
  cv::Mat colour = Colour(64, 48);
  // 64 x 24 bytes is the size of an NV21 chroma plane for a 64 x 48 frame, handed to the SpdUp
  // step with format 6.
  unsigned char chroma[64 * 24] = {0};
  const cv::Rect roi(0, 0, 64, 48);
  const std::vector<std::function<int(CEngineProcess&)> > steps = {
      [&](CEngineProcess& e) { return e.RunEngine_v1p2(grey, colour, roi, 1.0, 0); },
      [&](CEngineProcess& e) { return e.RunEngine_SpdUp(grey, chroma, 6, roi, 1.0); },
      [&](CEngineProcess& e) { return e.RunEngine_v1p1(grey, colour, roi, 1.0, true); },
      [&](CEngineProcess& e) { return e.RunEngine_v1p1(grey, colour, roi, 1.0, false); },
  };
  // A new engine per step, so no step can profit from a configuration or report list left by
  // another.
  for (size_t i = 0; i < steps.size(); ++i) {
    CEngineProcess engine;
    Capture();
    EXPECT_EQ(steps[i](engine), 0) << "step " << i;
    EXPECT_EQ(Captured(), "error: need to be loaded INI file first.\n") << "step " << i;
    EXPECT_TRUE(Get().iniReaders.empty());
    EXPECT_TRUE(Get().locateCalls.empty());
    EXPECT_TRUE(Get().trackCalls.empty());
    EXPECT_TRUE(Get().trackerLog.empty());
    EXPECT_TRUE(engine.GetResult().empty());
  }
}

// The live step runs first, and each older step must hand the locator the same working image. For
// the 400 x 200 region that is 400 x 200 at scale 1.0 and 200 x 100 at scale 0.5.
TEST_F(OlderStepTest, WorkingImagesMatchTheLiveStep) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Grey(640, 480);
  cv::Mat colour = Colour(640, 480);
  unsigned char* none = nullptr;
  const cv::Rect roi(100, 50, 400, 200);
  for (double scale : {1.0, 0.5}) {
    stagescript::Reset();
    // Entry 0 of locateCalls is the live step; the loop below compares entries 1 to 3 with it.
    engine.RunEngine_v1p3_SpdUp(grey, none, 7, roi, scale, 0);
    engine.RunEngine_v1p2(grey, colour, roi, scale, 0);
    engine.RunEngine_SpdUp(grey, none, 1, roi, scale);
    engine.RunEngine_v1p1(grey, colour, roi, scale, false);
    ASSERT_EQ(Get().locateCalls.size(), 4u);
    const stagescript::LocateCall& live = Get().locateCalls[0];
    EXPECT_EQ(live.width, scale == 1.0 ? 400 : 200);
    EXPECT_EQ(live.height, scale == 1.0 ? 200 : 100);
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(Get().locateCalls[i].width, live.width) << "scale " << scale << " step " << i;
      EXPECT_EQ(Get().locateCalls[i].height, live.height);
      EXPECT_EQ(Get().locateCalls[i].image, live.image);
      EXPECT_TRUE(Get().locateCalls[i].hasWork);
    }
  }
}

// v1p2 and v1p1 map the plate box to frame pixels without evening (plain), while SpdUp drops odd
// coordinates and sizes to even. In the first case every mapped value is already even, so both
// agree: 21 / 0.5 + 100 = 142, 10 / 0.5 + 40 = 60, (83 - 21) / 0.5 = 124, (31 - 10) / 0.5 = 42.
TEST_F(OlderStepTest, PlainAndEvenMappingsOfThePlateRectangle) {
  struct Case {
    CRect plate;
    double scale;
    cv::Point corner;
    cv::Rect plain;
    cv::Rect even;
  };
  const Case cases[] = {
      {CRect(21, 10, 83, 31), 0.5, {100, 40}, {142, 60, 124, 42}, {142, 60, 124, 42}},
      // 20 / 2 + 101 = 111; 11 / 2 + 40 = 45.5 -> 46; widths 31 and 11 drop to 30 and 10
      {CRect(20, 11, 82, 33), 2.0, {101, 40}, {111, 46, 31, 11}, {110, 46, 30, 10}},
      // 21 / 2 + 100 = 110.5 -> 110 in both forms
      {CRect(21, 11, 81, 31), 2.0, {100, 40}, {110, 46, 30, 10}, {110, 46, 30, 10}},
  };
  cv::Mat grey = Grey(640, 480);
  cv::Mat colour = Colour(640, 480);
  for (const Case& c : cases) {
    stagescript::Reset();
    CEngineProcess engine;
    Load(engine);
    const cv::Rect roi(c.corner.x, c.corner.y, 200, 100);
    // One candidate for each of the three steps, each with the same segment, so every trackCalls
    // entry holds exactly one reading.
    Get().candidates = {1, 1, 1};
    Get().segments = {{1, "12A3456", c.plate, 1}, {1, "12A3456", c.plate, 1}, {1, "12A3456", c.plate, 1}};
    engine.RunEngine_v1p2(grey, colour, roi, c.scale, 0);
    engine.RunEngine_v1p1(grey, colour, roi, c.scale, true);
    engine.RunEngine_SpdUp(grey, nullptr, 1, roi, c.scale);
    ASSERT_EQ(Get().trackCalls.size(), 3u);
    // Only SpdUp is expected to give the even rectangle; the other two keep the plain one.
    EXPECT_EQ(RectOf(Get().trackCalls[0].readings.at(0)), c.plain) << "v1p2, scale " << c.scale;
    EXPECT_EQ(RectOf(Get().trackCalls[1].readings.at(0)), c.plain) << "v1p1, scale " << c.scale;
    EXPECT_EQ(RectOf(Get().trackCalls[2].readings.at(0)), c.even) << "SpdUp, scale " << c.scale;
  }
}

// v1p2 over a list of regions passes the roi index 1 to the tracker's v1p2 calls and turns every
// candidate into a reading. It appends the tracker's reports to the engine's list instead of
// replacing it.
TEST_F(OlderStepTest, RegionListStepReadsCandidatesAndAccumulatesReports) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Grey(640, 480);
  cv::Mat colour = Colour(640, 480);
  // Stored as the tracking areas. The step then runs on the second one, whose corner (100, 40) and
  // scale 0.5 give the frame rectangle checked below.
  std::vector<cv::Rect> rois = {cv::Rect(0, 0, 640, 480), cv::Rect(100, 40, 400, 200)};
  engine.SetTrackArea_MultiRoi(rois);

  Get().candidates = {3};
  // Three candidates: read with text, unread, and read with an empty text, so the defaults of the
  // last two can be told apart.
  Get().segments = {{1, "ZI12A3456", CRect(21, 10, 83, 31), 4},
                    {0, "", CRect(0, 0, 0, 0), 0},
                    {1, "", CRect(10, 10, 50, 30), 9}};
  Get().reports = {{Report("AAA", 0, 0, 10, 10), Report("BBB", 0, 0, 10, 10)}};
  ASSERT_EQ(engine.RunEngine_v1p2(grey, colour, rois[1], 0.5, 1), 1);

  EXPECT_EQ(Get().trackerLog, (std::vector<std::string>{"Do_v1p2 1", "GetResult_v1p2 1"}));
  ASSERT_EQ(Get().trackCalls.size(), 1u);
  const std::vector<qelLPRDetectResult>& r = Get().trackCalls[0].readings;
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].m_strText, "ZI12A3456");
  EXPECT_EQ(r[0].m_nSegValue, 4);
  // Only a reading with text gets a time stamp, and its length is 19 characters.
  EXPECT_EQ(r[0].m_strTime.size(), 19u);
  // The plate image is the plate source's own pixels at the frame rectangle.
  const cv::Rect at(142, 60, 124, 42);
  // 21 / 0.5 + 100 = 142, 10 / 0.5 + 40 = 60, (83 - 21) / 0.5 = 124 and (31 - 10) / 0.5 = 42.
  EXPECT_EQ(RectOf(r[0]), at);
  ASSERT_EQ(r[0].m_matPlate.type(), CV_8UC3);
  EXPECT_EQ(Bytes(r[0].m_matPlate), Bytes(colour(at)));
  // Equal bytes at a different address: the plate is a copy, not a view into the caller's colour
  // frame.
  EXPECT_NE(r[0].m_matPlate.data, colour(at).data);

  // Unread, and read with an empty text: no rectangle, plate or time.
  for (int i : {1, 2}) {
    EXPECT_EQ(RectOf(r[i]), cv::Rect());
    EXPECT_TRUE(r[i].m_strText.empty());
    EXPECT_TRUE(r[i].m_strTime.empty());
    EXPECT_TRUE(r[i].m_matPlate.empty());
  }
  // An unread candidate gets the default segment value 1. A read one keeps the segmentation's
  // value even when its text is empty.
  EXPECT_EQ(r[1].m_nSegValue, 1);
  EXPECT_EQ(r[2].m_nSegValue, 9);

  // A second call appends behind the reports of the first.
  Get().reports = {{Report("CCC", 0, 0, 10, 10)}};
  ASSERT_EQ(engine.RunEngine_v1p2(grey, colour, rois[1], 0.5, 1), 1);
  const std::vector<qelLPRDetectResult> result = engine.GetResult();
  ASSERT_EQ(result.size(), 3u);
  // The first call's AAA and BBB stay ahead of the second call's CCC.
  EXPECT_EQ(result[0].m_strText, "AAA");
  EXPECT_EQ(result[1].m_strText, "BBB");
  EXPECT_EQ(result[2].m_strText, "CCC");
}

// At scale 1.0 over a region at the origin, the box CRect(40, 30, 65, 49) maps to (40, 30, 25,
// 19), and the reading keeps that rectangle. The plate image, though, is cut to the 64 x 48 frame:
// 64 - 40 = 24 by 48 - 30 = 18 pixels.
TEST_F(OlderStepTest, PlateCropAtTheFrameEdgeIsClippedToTheFrame) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Grey(64, 48);
  cv::Mat colour = Colour(64, 48);
  // A plate box reaching one pixel past the region, which is the whole frame.
  Get().candidates = {1};
  Get().segments = {{1, "12A3456", CRect(40, 30, 65, 49), 1}};
  ASSERT_EQ(engine.RunEngine_v1p1(grey, colour, cv::Rect(0, 0, 64, 48), 1.0, false), 1);
  const std::vector<qelLPRDetectResult> result = engine.GetResult();
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(RectOf(result[0]), cv::Rect(40, 30, 25, 19));
  EXPECT_EQ(Bytes(result[0].m_matPlate), Bytes(colour(cv::Rect(40, 30, 24, 18))));
}

// SpdUp builds the plate image according to the pixel format: format 6 decodes the NV21 luma and
// chroma to BGR, format 1 takes the grey pixels, and a null chroma pointer leaves the plate empty.
// Each call also empties the report list before the tracker runs, so one call's reports replace
// those of the last.
TEST_F(OlderStepTest, SingleAreaStepMakesPlatesByFormatAndReplacesTheReports) {
  const int W = 320, H = 240;
  cv::Mat grey = Grey(W, H);
  // NV21 chroma plane: one row of W interleaved V/U bytes per two frame rows.
  std::vector<unsigned char> chroma(static_cast<size_t>(W) * H / 2);
  // Any varied bytes will do; the pattern only makes the decoded colours differ from pixel to
  // pixel.
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<unsigned char>((i * 7 + 50) & 255);
  // 240 luma rows followed by 120 chroma rows, 360 rows in all, the layout cv::COLOR_YUV2BGR_NV21
  // reads.
  cv::Mat nv21(H * 3 / 2, W, CV_8UC1);
  grey.copyTo(nv21(cv::Rect(0, 0, W, H)));
  std::copy(chroma.begin(), chroma.end(), nv21.ptr<unsigned char>(H));
  cv::Mat frameBgr;
  cv::cvtColor(nv21, frameBgr, cv::COLOR_YUV2BGR_NV21);

  const cv::Rect roi(40, 20, 200, 100);
  const cv::Rect plate(60, 30, 120, 40);  // the plate box {20, 10, 140, 50} at scale 1.0
  struct Case {
    int format;
    unsigned char* chroma;
    cv::Mat expected;
  };
  const Case cases[] = {
      {6, chroma.data(), frameBgr(plate)},
      {1, chroma.data(), grey(plate)},
      {6, nullptr, cv::Mat()},  // no colour data, no plate image
  };
  for (const Case& c : cases) {
    stagescript::Reset();
    CEngineProcess engine;
    Load(engine);
    // The first call has no candidate, only the report OLD, so the engine holds one report before
    // the call under test.
    Get().reports = {{Report("OLD", 0, 0, 10, 10)}};
    ASSERT_EQ(engine.RunEngine_SpdUp(grey, c.chroma, c.format, roi, 1.0), 1);
    ASSERT_EQ(engine.GetResult().size(), 1u);

    Get().trackerLog.clear();
    Get().candidates = {1};
    Get().segments = {{1, "12A3456", CRect(20, 10, 140, 50), 1}};
    ASSERT_EQ(engine.RunEngine_SpdUp(grey, c.chroma, c.format, roi, 1.0), 1);
    // SpdUp sets its region as the single tracking area before each Do.
    EXPECT_EQ(Get().trackerLog, (std::vector<std::string>{"SetTrackingArea 40,20,200,100", "Do", "GetResult"}));
    // Emptied before the tracker: no report this time leaves nothing.
    EXPECT_TRUE(engine.GetResult().empty());

    // trackCalls[0] belongs to the first call, so the reading checked here is the second call's.
    const qelLPRDetectResult& d = Get().trackCalls.at(1).readings.at(0);
    EXPECT_EQ(RectOf(d), plate);
    // With no expected image the type is compared with itself, leaving only size and bytes to
    // check.
    EXPECT_EQ(d.m_matPlate.type(), c.expected.empty() ? d.m_matPlate.type() : c.expected.type())
        << "format " << c.format;
    EXPECT_EQ(d.m_matPlate.size(), c.expected.size()) << "format " << c.format;
    EXPECT_EQ(Bytes(d.m_matPlate), Bytes(c.expected)) << "format " << c.format;
  }
}

// v1p1 chooses by its last argument. Without the tracker, readings go straight to the report list;
// with it, the region becomes the tracking area and the tracker's reports are collected.
TEST_F(OlderStepTest, SingleAreaStepWithOrWithoutTracker) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Grey(640, 480);
  cv::Mat colour = Colour(640, 480);
  const cv::Rect roi(100, 40, 400, 200);

  // Without tracker every reading, unread ones included, is a report, and
  // the reports accumulate.
  Get().candidates = {3, 1};
  // Three segments for the first call's three candidates, then one for the second call's single
  // candidate.
  Get().segments = {{0, "", CRect(0, 0, 0, 0), 0},
                    {1, "12A3456", CRect(21, 10, 83, 31), 5},
                    {0, "", CRect(0, 0, 0, 0), 0},
                    {1, "34B5678", CRect(21, 10, 83, 31), 6}};
  ASSERT_EQ(engine.RunEngine_v1p1(grey, colour, roi, 0.5, false), 1);
  ASSERT_EQ(engine.RunEngine_v1p1(grey, colour, roi, 0.5, false), 1);
  EXPECT_TRUE(Get().trackerLog.empty());
  EXPECT_TRUE(Get().trackCalls.empty());
  const std::vector<qelLPRDetectResult> direct = engine.GetResult();
  // 3 + 1 readings from the two calls, kept in call and candidate order.
  ASSERT_EQ(direct.size(), 4u);
  EXPECT_EQ(RectOf(direct[0]), cv::Rect());
  EXPECT_EQ(direct[1].m_strText, "12A3456");
  EXPECT_EQ(direct[1].m_nSegValue, 5);
  // Corner (100, 40) and scale 0.5 map the box (21, 10, 83, 31) as in the region-list test.
  EXPECT_EQ(RectOf(direct[1]), cv::Rect(142, 60, 124, 42));
  EXPECT_EQ(Bytes(direct[1].m_matPlate), Bytes(colour(cv::Rect(142, 60, 124, 42))));
  EXPECT_TRUE(direct[2].m_strText.empty());
  EXPECT_EQ(direct[3].m_strText, "34B5678");

  // With tracker: the region becomes the single tracking area; the reports
  // go behind those already held.
  Get().reports = {{Report("AAA", 0, 0, 10, 10)}};
  ASSERT_EQ(engine.RunEngine_v1p1(grey, colour, roi, 0.5, true), 1);
  EXPECT_EQ(Get().trackerLog, (std::vector<std::string>{"SetTrackingArea 100,40,400,200", "Do", "GetResult"}));
  ASSERT_EQ(Get().trackCalls.size(), 1u);
  // Both candidate counts were used by the two earlier calls, so this locate finds nothing.
  EXPECT_TRUE(Get().trackCalls[0].readings.empty());  // no candidate this time
  // The four earlier reports stay, so AAA lands at index 4.
  ASSERT_EQ(engine.GetResult().size(), 5u);
  EXPECT_EQ(engine.GetResult()[4].m_strText, "AAA");
}

// RunEngine on a whole image uses it without cutting or scaling, so plate rectangles are the
// segmentation's boxes turned into x, y, width and height. Without the tracker, every reading
// becomes a report replacing those held, with an empty time and segment value 1 whatever the
// segmentation gave.
TEST_F(OlderStepTest, WholeImageStepReadsTheImageUnmapped) {
  cv::Mat colour = Colour(160, 120);
  cv::Mat grey = Grey(160, 120);
  for (cv::Mat* image : {&colour, &grey}) {
    stagescript::Reset();
    CEngineProcess engine;
    Load(engine);
    Get().reports = {{Report("OLD", 0, 0, 10, 10)}};
    // A tracker run that leaves OLD in the list, so the next call can show that it is replaced.
    engine.RunEngine(*image, true);
    ASSERT_EQ(engine.GetResult().size(), 1u);

    Get().candidates = {3};
    Get().segments = {{1, "12A3456", CRect(21, 10, 83, 31), 5},
                      {1, "", CRect(5, 6, 25, 16), 7},
                      {0, "", CRect(0, 0, 0, 0), 0}};
    ASSERT_EQ(engine.RunEngine(*image, false), 1);

    // The locator sees the grey version: a colour pixel (b, g, r) weighs
    // (b + 2 g + r) / 4.
    ASSERT_EQ(Get().locateCalls.size(), 2u);
    const stagescript::LocateCall& call = Get().locateCalls[1];
    ASSERT_EQ(call.width, 160);
    ASSERT_EQ(call.height, 120);
    for (cv::Point p : {cv::Point(0, 0), cv::Point(10, 20), cv::Point(159, 119), cv::Point(100, 7)}) {
      // For a grey image the locator must see the pixel itself.
      int expected = image->at<unsigned char>(p);
      if (image->channels() == 3) {
        const cv::Vec3b s = image->at<cv::Vec3b>(p);
        expected = (s[0] + 2 * s[1] + s[2]) / 4;
      }
      // The locator's buffer is row-major with a stride of 160, the image width.
      EXPECT_EQ(call.image[static_cast<size_t>(p.y) * 160 + p.x], expected) << p;
    }

    // The earlier report is gone; every reading became a report.
    const std::vector<qelLPRDetectResult> result = engine.GetResult();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].m_strText, "12A3456");
    // CRect(21, 10, 83, 31) becomes x 21, y 10, width 83 - 21 = 62, height 31 - 10 = 21.
    EXPECT_EQ(RectOf(result[0]), cv::Rect(21, 10, 62, 21));
    EXPECT_EQ(result[0].m_matPlate.channels(), image->channels());
    EXPECT_EQ(Bytes(result[0].m_matPlate), Bytes((*image)(cv::Rect(21, 10, 62, 21))));
    // Set whenever the candidate was read, also with an empty text.
    EXPECT_EQ(RectOf(result[1]), cv::Rect(5, 6, 20, 10));
    EXPECT_EQ(Bytes(result[1].m_matPlate), Bytes((*image)(cv::Rect(5, 6, 20, 10))));
    EXPECT_EQ(RectOf(result[2]), cv::Rect());
    EXPECT_TRUE(result[2].m_matPlate.empty());
    for (const qelLPRDetectResult& d : result) {
      EXPECT_TRUE(d.m_strTime.empty());
      // Segment value 1 throughout, even for the first reading whose segment gave 5.
      EXPECT_EQ(d.m_nSegValue, 1);
    }
  }
}

// With the tracker, the whole-image step runs Do and GetResult but sets no tracking area, keeping
// the one the engine already holds.
TEST_F(OlderStepTest, WholeImageStepWithTrackerUsesTheStoredArea) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat colour = Colour(160, 120);
  Get().candidates = {1};
  Get().segments = {{1, "12A3456", CRect(21, 10, 83, 31), 5}};
  Get().reports = {{Report("AAA", 0, 0, 10, 10), Report("BBB", 0, 0, 10, 10)}};
  ASSERT_EQ(engine.RunEngine(colour, true), 1);
  EXPECT_EQ(Get().trackerLog, (std::vector<std::string>{"Do", "GetResult"}));
  ASSERT_EQ(Get().trackCalls.at(0).readings.size(), 1u);
  EXPECT_EQ(Get().trackCalls[0].readings[0].m_strText, "12A3456");
  const std::vector<qelLPRDetectResult> result = engine.GetResult();
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0].m_strText, "AAA");
  EXPECT_EQ(result[1].m_strText, "BBB");

  // An image of another layout has nothing to search; the tracker still
  // counts the frame.
  Get().trackerLog.clear();
  // Four channels are neither grey nor BGR: no locate call is made, yet Do and GetResult still run
  // and the list comes back empty.
  cv::Mat fourChannels(20, 20, CV_8UC4, cv::Scalar::all(9));
  ASSERT_EQ(engine.RunEngine(fourChannels, true), 1);
  EXPECT_EQ(Get().locateCalls.size(), 1u);
  EXPECT_EQ(Get().trackerLog, (std::vector<std::string>{"Do", "GetResult"}));
  EXPECT_TRUE(engine.GetResult().empty());
}

// An engine never loaded tries to load inside RunEngine. With no remembered path it prints its
// failure lines and returns 1 without locating or tracking.
TEST_F(OlderStepTest, WholeImageStepLoadsTheConfigurationItself) {
  CEngineProcess engine;
  cv::Mat grey = Grey(64, 48);
  // No path yet: the load fails and the call ends there.
  Capture();
  EXPECT_EQ(engine.RunEngine(grey, true), 1);
  EXPECT_EQ(Captured(), "Load Ini Failed\nLoad Ini Faild");
  EXPECT_TRUE(Get().locateCalls.empty());
  EXPECT_TRUE(Get().trackerLog.empty());

  // A path remembered from a failed load is tried again on the next call.
  Get().segmentationIni = 0;
  Capture();
  EXPECT_EQ(engine.ReadIniFile(m_ini.c_str()), 0);
  EXPECT_EQ(Captured(), "Load Segment Ini Failed\n");
  Get().segmentationIni = 1;
  Get().iniReaders.clear();
  Capture();
  // The retry runs all three readers silently and then searches the frame.
  EXPECT_EQ(engine.RunEngine(grey, true), 1);
  EXPECT_EQ(Captured(), "");
  EXPECT_EQ(Get().iniReaders, (std::vector<std::string>{"locator", "segmentation", "tracker"}));
  EXPECT_EQ(Get().locateCalls.size(), 1u);

  // Loaded now: the next call reads nothing more.
  Get().iniReaders.clear();
  engine.RunEngine(grey, true);
  EXPECT_TRUE(Get().iniReaders.empty());
}

// RunEngine on a raw grey buffer wraps it as a 640 x 480 image, cuts the rectangle and scales it,
// then runs the whole-image step with the tracker. A rectangle of zero width or height means the
// whole buffer, and the scale is then ignored.
TEST_F(OlderStepTest, BufferWrapperCutsAndScalesBeforeTheWholeImageStep) {
  CEngineProcess engine;
  Load(engine);
  const cv::Mat grey = Grey(640, 480);
  struct Case {
    cv::Rect rect;
    double scale;
    cv::Mat expected;
  };
  cv::Mat halved;
  // 320 x 120 at 0.5 gives the 160 x 60 image the locator should see.
  cv::resize(grey(cv::Rect(10, 20, 320, 120)), halved, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
  const Case cases[] = {
      {cv::Rect(0, 0, 0, 0), 0.5, grey},  // no rectangle: the whole buffer, unscaled
      {cv::Rect(10, 20, 320, 0), 1.0, grey},
      {cv::Rect(10, 20, 320, 120), 1.0, grey(cv::Rect(10, 20, 320, 120))},
      {cv::Rect(10, 20, 320, 120), 0.5, halved},
  };
  for (const Case& c : cases) {
    stagescript::Reset();
    Get().candidates = {1};
    Get().segments = {{1, "12A3456", CRect(21, 10, 83, 31), 5}};
    EXPECT_EQ(engine.RunEngine(grey.data, 640, 480, c.rect, c.scale), 1);
    ASSERT_EQ(Get().locateCalls.size(), 1u);
    EXPECT_EQ(Get().locateCalls[0].width, c.expected.cols) << c.rect << " " << c.scale;
    EXPECT_EQ(Get().locateCalls[0].height, c.expected.rows);
    EXPECT_EQ(Get().locateCalls[0].image, Bytes(c.expected));
    EXPECT_EQ(Get().trackerLog, (std::vector<std::string>{"Do", "GetResult"}));
    // Rectangles are in the pixels of the image handed on.
    EXPECT_EQ(RectOf(Get().trackCalls.at(0).readings.at(0)), cv::Rect(21, 10, 62, 21));
  }
}

}  // namespace
