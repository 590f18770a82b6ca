/*
 * Tests the forced entry points of CEngineProcess on scripted stages. RunEngine_forcedLocalization
 * reads one named rectangle without calling the locator; the indexed RunEngine reads a stored
 * candidate again into a caller's record; RunEngine_force runs up to 18 locate-and-segment passes
 * over a region through a private tracker. The script records every locate, segment and track
 * call, so the tests check the images and boxes each stage received as well as the results. The
 * candidates left by the last frame step or forced step are the ones the indexed RunEngine can
 * read.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "EngineFixture.h"
#include "Segmentation.h"

namespace {

using stagescript::Get;
using stagescript::Report;

using ForcedStepTest = EngineStepTest;

// ---- named plate rectangle and stored candidates ---------------------------

TEST_F(ForcedStepTest, NamedRectangleIsTheOnlyCandidate) {
  cv::Mat colour = Colour(640, 480);
  cv::Rect rect(100, 50, 200, 60);
  struct Case {
    stagescript::SegmentReply reply;
    std::string text;
    cv::Rect expected;
  };
  // CRect is left, top, right, bottom, so 110,55,290,100 becomes a rectangle of 180x45 at
  // (110,55).
  const Case cases[] = {
      {{1, "12A3456", CRect(110, 55, 290, 100), 4}, "12A3456", cv::Rect(110, 55, 180, 45)},
      {{0, "", CRect(0, 0, 0, 0), 0}, "", rect},  // unreadable: the caller's rectangle stays
  };
  for (const Case& c : cases) {
    stagescript::Reset();
    CEngineProcess engine;
    Load(engine);
    // A report and candidates left by an earlier step are replaced.
    Get().candidates = {3};
    engine.RunEngine(colour, false);

    Get().segmentCalls.clear();
    Get().segments = {c.reply};
    EXPECT_EQ(engine.RunEngine_forcedLocalization(colour, rect), 1);
    // The count is still the one from the frame step.
    EXPECT_EQ(Get().locateCalls.size(), 1u);  // the locator is skipped
    ASSERT_EQ(Get().segmentCalls.size(), 1u);
    const stagescript::SegmentCall& call = Get().segmentCalls[0];
    // The box handed on is the rectangle's edges: left 100, right 100+200=300, top 50, bottom
    // 50+60=110.
    EXPECT_EQ(call.box.left, 100);
    EXPECT_EQ(call.box.right, 300);
    EXPECT_EQ(call.box.top, 50);
    EXPECT_EQ(call.box.bottom, 110);
    // Segmentation receives the whole frame, not a crop.
    EXPECT_EQ(call.width, 640);
    EXPECT_EQ(call.height, 480);
    const cv::Vec3b s = colour.at<cv::Vec3b>(33, 250);
    // The grey value of a pixel is (B + 2G + R) / 4 with integer division.
    EXPECT_EQ(call.image.at(33 * 640 + 250), (s[0] + 2 * s[1] + s[2]) / 4);

    const std::vector<qelLPRDetectResult> result = engine.GetResult();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].m_strText, c.text);
    EXPECT_EQ(RectOf(result[0]), c.expected);
    // A forced reading has no time and no plate image, and it never goes through the tracker.
    EXPECT_EQ(result[0].m_nSegValue, 1);
    EXPECT_TRUE(result[0].m_strTime.empty());
    EXPECT_TRUE(result[0].m_matPlate.empty());
    EXPECT_TRUE(Get().trackCalls.empty());
  }
}

TEST_F(ForcedStepTest, EmptyNamedRectangleLeavesNothing) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat grey = Grey(64, 48);
  Get().candidates = {2};
  engine.RunEngine(grey, false);
  ASSERT_EQ(engine.GetResult().size(), 2u);
  // Zero width, zero height, or a negative size.
  for (cv::Rect rect : {cv::Rect(10, 10, 0, 20), cv::Rect(10, 10, 20, 0), cv::Rect(10, 10, -4, -4)}) {
    Get().segmentCalls.clear();
    // The call still returns 1, but segmentation is skipped and the results are cleared.
    EXPECT_EQ(engine.RunEngine_forcedLocalization(grey, rect), 1);
    EXPECT_TRUE(Get().segmentCalls.empty()) << rect;
    EXPECT_TRUE(engine.GetResult().empty());
    // No candidate is stored either.
    qelLPRDetectResult record;
    cv::Mat colour = Colour(64, 48);
    EXPECT_EQ(engine.RunEngine(colour, 0, record), 0);
  }
}

TEST_F(ForcedStepTest, StoredCandidateIsReadAgainIntoTheCallersRecord) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat first = Colour(320, 240);
  cv::Mat second = Colour(320, 240);
  second.setTo(cv::Scalar(40, 80, 120));
  cv::Rect rect(100, 50, 120, 40);
  // The forced step stores its rectangle as candidate 0.
  engine.RunEngine_forcedLocalization(first, rect);

  qelLPRDetectResult record;
  record.m_nSpeed = 77;
  record.m_strTime = "kept";
  Get().segmentCalls.clear();
  Get().segments = {{1, "34B5678", CRect(104, 52, 210, 88), 9}};
  EXPECT_EQ(engine.RunEngine(second, 0, record), 1);
  ASSERT_EQ(Get().segmentCalls.size(), 1u);
  EXPECT_EQ(Get().segmentCalls[0].box.left, 100);
  EXPECT_EQ(Get().segmentCalls[0].box.right, 220);
  // Read from the new picture: (40 + 2*80 + 120) / 4 = 80.
  EXPECT_EQ(Get().segmentCalls[0].image.at(0), (40 + 2 * 80 + 120) / 4);  // the new image
  EXPECT_EQ(record.m_strText, "34B5678");
  // CRect 104,52,210,88 gives a width of 210-104=106 and a height of 88-52=36.
  EXPECT_EQ(RectOf(record), cv::Rect(104, 52, 106, 36));
  // Only the text and the rectangle are written.
  EXPECT_EQ(record.m_nSpeed, 77);
  EXPECT_EQ(record.m_strTime, "kept");
  EXPECT_EQ(record.m_nSegValue, 1);

  // Not read, an index outside the array, a grey image: 0, record untouched.
  Get().segmentCalls.clear();
  Get().segments = {{0, "", CRect(0, 0, 0, 0), 0}};
  // With a single candidate stored, index 1 and index -1 are out of range, and a grey picture is
  // refused. Of these four calls only the first reaches segmentation.
  EXPECT_EQ(engine.RunEngine(second, 0, record), 0);
  EXPECT_EQ(engine.RunEngine(second, 1, record), 0);
  EXPECT_EQ(engine.RunEngine(second, -1, record), 0);
  cv::Mat grey = Grey(320, 240);
  EXPECT_EQ(engine.RunEngine(grey, 0, record), 0);
  EXPECT_EQ(Get().segmentCalls.size(), 1u);
  EXPECT_EQ(record.m_strText, "34B5678");
  EXPECT_EQ(RectOf(record), cv::Rect(104, 52, 106, 36));

  // The candidates of a frame step are the ones read after it.
  Get().candidates = {2};
  engine.RunEngine(first, false);
  Get().segmentCalls.clear();
  Get().segments = {{1, "X", CRect(1, 2, 3, 4), 1}};
  EXPECT_EQ(engine.RunEngine(second, 1, record), 1);
  // The index is passed to segmentation as the candidate number.
  EXPECT_EQ(Get().segmentCalls.at(0).candidate, 1);
}

TEST_F(ForcedStepTest, AutoLoadingEntryPointsEndAfterAFailedLoad) {
  CEngineProcess engine;
  cv::Mat colour = Colour(64, 48);
  cv::Rect rect(10, 10, 20, 10);
  qelLPRDetectResult record;
  Capture();
  // Even after the failed load this returns 1; it reads nothing.
  EXPECT_EQ(engine.RunEngine_forcedLocalization(colour, rect), 1);
  EXPECT_EQ(engine.RunEngine(colour, 0, record), 0);
  EXPECT_EQ(Captured(), "Load Ini Failed\nLoad Ini FaildLoad Ini Failed\nLoad Ini Faild");
  EXPECT_TRUE(Get().segmentCalls.empty());
  EXPECT_TRUE(engine.GetResult().empty());
}

// ---- multi-pass reading ----------------------------------------------------

// The 18 passes: gamma 0.8, 1.0, 1.25 in turn; factor 0.5, 0.8, 1.0 for six
// passes each; the first three of every six inverted.
struct Pass {
  double factor;
  int values[3];  // picture values 1, 64, 128 after the gamma table
  int invert;
};

// Picture values 1, 64 and 128 after the gamma table: for example 64 with gamma 0.8 gives
// (64/255)^0.8*255, which rounds to 84.
const int kGamma08[3] = {3, 84, 147};
const int kGamma10[3] = {1, 64, 128};
const int kGamma125[3] = {0, 45, 108};

Pass PassOf(int i) {
  // The gamma cycles with i mod 3.
  const int* table = i % 3 == 0 ? kGamma08 : i % 3 == 1 ? kGamma10 : kGamma125;
  Pass p;
  // Factor 0.5 for passes 0-5, 0.8 for 6-11 and 1.0 for 12-17.
  p.factor = i < 6 ? 0.5 : i < 12 ? 0.8 : 1.0;
  for (int k = 0; k < 3; ++k) p.values[k] = table[k];
  // A pass is inverted when i mod 6 is below 3.
  p.invert = i % 6 < 3 ? 1 : 0;
  return p;
}

TEST_F(ForcedStepTest, EighteenPassesOfFactorGammaAndPolarity) {
  const int values[3] = {1, 64, 128};
  const cv::Rect region(20, 10, 100, 60);
  for (int k = 0; k < 3; ++k) {
    for (int channels : {1, 3}) {
      stagescript::Reset();
      CEngineProcess engine;
      Load(engine);
      cv::Mat source(120, 160, channels == 1 ? CV_8UC1 : CV_8UC3, cv::Scalar::all(values[k]));
      cv::Mat plates = Colour(160, 120);
      // One unread candidate in every pass, none in the last.
      Get().candidates = std::deque<int>(17, 1);
      Capture();
      // No report in any pass gives 0, and nothing is printed.
      EXPECT_EQ(engine.RunEngine_force(source, plates, region, 2.0, true), 0);
      EXPECT_EQ(Captured(), "");

      ASSERT_EQ(Get().locateCalls.size(), 18u);
      // One segment call for each unread candidate, so the last pass adds none.
      ASSERT_EQ(Get().segmentCalls.size(), 17u);
      for (int i = 0; i < 18; ++i) {
        const Pass p = PassOf(i);
        const stagescript::LocateCall& call = Get().locateCalls[i];
        // The locator image is the region scaled by 2.0 times the pass factor; pass 0 gives
        // 100*2*0.5 = 100 by 60*2*0.5 = 60.
        EXPECT_EQ(call.width, cvRound(100 * 2.0 * p.factor)) << "pass " << i;
        EXPECT_EQ(call.height, cvRound(60 * 2.0 * p.factor)) << "pass " << i;
        // The picture is uniform, so every byte is the gamma value, or 255 minus it in an inverted
        // pass.
        const int v = p.invert ? 255 - p.values[k] : p.values[k];
        EXPECT_EQ(call.image.at(call.image.size() / 2), v) << "value " << values[k] << " pass " << i;
        EXPECT_EQ(call.image.front(), v);
        if (i < 17) {
          EXPECT_EQ(Get().segmentCalls[i].invertHint, p.invert) << "pass " << i;
        }
      }
      CSegmentation* seg = static_cast<CSegmentation*>(Get().segmentation);
      EXPECT_EQ(seg->m_nInvertHint, 0);  // the last pass's
      // No candidate in the last pass: nothing handed back.
      EXPECT_TRUE(engine.GetResult().empty());
    }
  }
}

// Colours whose channels differ: every pass applies the gamma table to each
// channel first and then takes the grey value with the BGR weights.
TEST_F(ForcedStepTest, PassesOfAColourPictureTakeTheGammaBeforeTheGrey) {
  const cv::Vec3b colours[] = {cv::Vec3b(200, 10, 60), cv::Vec3b(20, 180, 90)};
  const cv::Rect region(20, 10, 100, 60);
  for (const cv::Vec3b& bgr : colours) {
    SCOPED_TRACE(cv::format("BGR %d,%d,%d", bgr[0], bgr[1], bgr[2]));
    stagescript::Reset();
    CEngineProcess engine;
    Load(engine);
    cv::Mat source(120, 160, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
    cv::Mat plates = Colour(160, 120);
    EXPECT_EQ(engine.RunEngine_force(source, plates, region, 1.0, false), 0);
    ASSERT_EQ(Get().locateCalls.size(), 18u);
    for (int i = 0; i < 18; ++i) {
      const double gamma = i % 3 == 0 ? 0.8 : i % 3 == 1 ? 1.0 : 1.25;
      cv::Mat pixel(1, 1, CV_8UC3);
      for (int ch = 0; ch < 3; ++ch)
        pixel.at<cv::Vec3b>(0, 0)[ch] =
            static_cast<unsigned char>(std::nearbyint(std::pow(bgr[ch] / 255.0, gamma) * 255.0));
      cv::Mat grey;
      // cvtColor supplies the standard BGR grey weights used by the passes.
      cv::cvtColor(pixel, grey, cv::COLOR_BGR2GRAY);
      const int v = i % 6 < 3 ? 255 - grey.at<unsigned char>(0, 0) : grey.at<unsigned char>(0, 0);
      const std::vector<unsigned char>& image = Get().locateCalls[i].image;
      EXPECT_EQ(image, std::vector<unsigned char>(image.size(), static_cast<unsigned char>(v))) << "pass " << i;
    }
  }
}

// The single-rectangle readings convert a colour picture with the weights
// 1, 2, 1 (the middle channel twice) at every pixel.
TEST_F(ForcedStepTest, NamedRectangleReadingsWeighTheMiddleChannelTwice) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat colour(48, 64, CV_8UC3);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      colour.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(4 * x), static_cast<unsigned char>(255 - 5 * y),
                                             static_cast<unsigned char>((7 * x + 3 * y) & 255));
  std::vector<unsigned char> expected;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const cv::Vec3b s = colour.at<cv::Vec3b>(y, x);
      expected.push_back(static_cast<unsigned char>((s[0] + 2 * s[1] + s[2]) / 4));
    }
  cv::Rect rect(10, 10, 30, 20);
  // Two unread replies: one for the forced step and one for the indexed read, both on the same
  // picture.
  Get().segments = {{0, "", CRect(0, 0, 0, 0), 0}, {0, "", CRect(0, 0, 0, 0), 0}};
  EXPECT_EQ(engine.RunEngine_forcedLocalization(colour, rect), 1);
  qelLPRDetectResult record;
  EXPECT_EQ(engine.RunEngine(colour, 0, record), 0);
  ASSERT_EQ(Get().segmentCalls.size(), 2u);
  EXPECT_EQ(Get().segmentCalls[0].image, expected);
  EXPECT_EQ(Get().segmentCalls[1].image, expected);
}

TEST_F(ForcedStepTest, PrivateTrackerTakesEveryPassAsAFrame) {
  CEngineProcess engine;
  Load(engine);
  // Loading makes the engine's own tracker.
  ASSERT_EQ(Get().trackersMade.size(), 1u);
  const void* own = Get().trackersMade[0];
  cv::Mat source = Grey(640, 480);
  cv::Mat plates = Colour(640, 480);
  const cv::Rect region(100, 40, 400, 200);
  Get().candidates = std::deque<int>(18, 2);
  // Pass 0 reads candidate 0; candidate 0 of pass 17 is read with an empty text.
  Get().segments.push_back({1, "12A3456", CRect(21, 10, 83, 31), 6});
  // With two candidates per pass, these replies cover everything up to pass 17, whose first
  // candidate is reply 34.
  for (int i = 1; i < 34; ++i) Get().segments.push_back({0, "", CRect(0, 0, 0, 0), 0});
  Get().segments.push_back({1, "", CRect(1, 1, 9, 9), 8});
  EXPECT_EQ(engine.RunEngine_force(source, plates, region, 1.0, false), 0);

  // RunEngine_force makes a second, private tracker and destroys it at the end.
  ASSERT_EQ(Get().trackersMade.size(), 2u);
  const void* own2 = Get().trackersMade[1];
  EXPECT_EQ(Get().trackersAlive, 1);  // the private one is gone
  // Only the private tracker read the INI file.
  EXPECT_EQ(Get().iniReaders, std::vector<std::string>{"tracker"});
  ASSERT_EQ(Get().trackCalls.size(), 18u);
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(Get().trackCalls[i].tracker, own2);
    EXPECT_NE(Get().trackCalls[i].tracker, own);
    EXPECT_EQ(Get().trackCalls[i].entry, "Do");
    // Only pass 17 is marked as the last frame.
    EXPECT_EQ(Get().trackCalls[i].isLastFrame, i == 17 ? 1 : 0) << "pass " << i;
    EXPECT_EQ(Get().trackCalls[i].readings.size(), 2u);
    // Each pass sets the tracking area to the region, then calls Do and then GetResult.
    EXPECT_EQ(Get().trackerLog.at(3 * i), "SetTrackingArea 100,40,400,200");
    EXPECT_EQ(Get().trackerLog.at(3 * i + 1), "Do");
    EXPECT_EQ(Get().trackerLog.at(3 * i + 2), "GetResult");
  }
  // Pass 0 (factor 0.5): plain mapping into frame pixels, plate from the plate source.
  const qelLPRDetectResult& d = Get().trackCalls[0].readings[0];
  // Box 21,10,83,31 is 62x21 in the half-size image; divided by 0.5 and offset by the region
  // origin it becomes 100+42=142, 40+20=60, 124x42.
  EXPECT_EQ(RectOf(d), cv::Rect(142, 60, 124, 42));
  EXPECT_EQ(d.m_nSegValue, 6);
  EXPECT_EQ(d.m_strTime.size(), 19u);
  EXPECT_EQ(Bytes(d.m_matPlate), Bytes(plates(cv::Rect(142, 60, 124, 42))));

  // Nothing reported: the first reading of the last pass is handed back.
  const std::vector<qelLPRDetectResult> result = engine.GetResult();
  ASSERT_EQ(result.size(), 1u);
  EXPECT_TRUE(result[0].m_strText.empty());
  // The reading keeps its segmentation value but comes back with an empty rectangle.
  EXPECT_EQ(result[0].m_nSegValue, 8);
  EXPECT_EQ(RectOf(result[0]), cv::Rect());
}

TEST_F(ForcedStepTest, FirstReportEndsThePasses) {
  CEngineProcess engine;
  Load(engine);
  cv::Mat source = Colour(320, 240);
  cv::Mat plates = Colour(320, 240);
  Get().candidates = {1, 1, 1, 1, 3, 1, 1};
  // The fifth pass, pass 4, is the first to receive reports.
  Get().reports = {{}, {}, {}, {}, {Report("AAA", 10, 12, 60, 20), Report("BBB", 0, 0, 10, 10)}};
  EXPECT_EQ(engine.RunEngine_force(source, plates, cv::Rect(0, 0, 320, 240), 1.0, false), 1);
  EXPECT_EQ(Get().locateCalls.size(), 5u);  // passes 5 to 17 do not run
  EXPECT_EQ(Get().trackersAlive, 1);
  const std::vector<qelLPRDetectResult> result = engine.GetResult();
  // Only the first report is kept.
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].m_strText, "AAA");
  EXPECT_EQ(RectOf(result[0]), cv::Rect(10, 12, 60, 20));

  // The candidates of pass 4 stay stored.
  qelLPRDetectResult record;
  Get().segmentCalls.clear();
  Get().segments = {{1, "X", CRect(1, 2, 3, 4), 1}};
  // Pass 4 left three candidates, so index 2 can be read and index 3 is out of range.
  EXPECT_EQ(engine.RunEngine(source, 2, record), 1);
  EXPECT_EQ(Get().segmentCalls.at(0).candidate, 2);
  EXPECT_EQ(engine.RunEngine(source, 3, record), 0);
}

TEST_F(ForcedStepTest, MultiPassRefusals) {
  cv::Mat source = Grey(64, 48);
  cv::Mat plates = Colour(64, 48);
  {
    // Not loaded: refused before any tracker is made.
    CEngineProcess engine;
    Capture();
    EXPECT_EQ(engine.RunEngine_force(source, plates, cv::Rect(0, 0, 64, 48), 1.0, false), 0);
    EXPECT_EQ(Captured(), "error: need to be loaded INI file first.\n");
    // Only the tracker made with the engine exists; no private tracker was made.
    EXPECT_EQ(Get().trackersMade.size(), 1u);
    EXPECT_TRUE(Get().locateCalls.empty());
  }
  {
    // The private tracker refuses its section: 1, the reports stay.
    stagescript::Reset();
    CEngineProcess engine;
    Load(engine);
    Get().reports = {{Report("OLD", 0, 0, 10, 10)}};
    engine.RunEngine(source, true);
    ASSERT_EQ(engine.GetResult().size(), 1u);
    // A value of 0 makes the private tracker refuse its INI section.
    Get().trackerIni = 0;
    Capture();
    // The call returns 1 with nothing read. The single locate call is the earlier frame step's,
    // and the OLD report stays.
    EXPECT_EQ(engine.RunEngine_force(source, plates, cv::Rect(0, 0, 64, 48), 1.0, false), 1);
    EXPECT_EQ(Captured(), "Load Tracker Ini Faild");
    EXPECT_EQ(Get().trackersAlive, 1);
    EXPECT_EQ(Get().locateCalls.size(), 1u);
    EXPECT_EQ(engine.GetResult().size(), 1u);
  }
}

}  // namespace
