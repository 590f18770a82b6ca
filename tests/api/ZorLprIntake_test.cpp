/*
 * Checks how CZorLpr::RunLPR accepts its input: clamping and evening of regions, limits on scale,
 * refusal of bad parameters, a missing configuration, exceptions, and turning each pixel format
 * into the grey image the stages work on. The ApiTest fixture resets the scripted stages and the
 * globals and writes an INI file that Load passes to SetIniFile. The stages record what they
 * receive in stagescript::Get() (roiLists, locateCalls, trackCalls), and tests push candidates,
 * segments or reports there to script what the stages return. Loops that run several cases call
 * stagescript::Reset and build a new CZorLpr for each case, because the recorded lists grow with
 * each Run.
 */
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ApiFixture.h"

namespace {

using stagescript::Get;
using stagescript::Report;

// These hold the class to a single engine pointer with no vtable; a new data member or virtual
// function breaks the build here.
static_assert(sizeof(CZorLpr) == sizeof(void*), "CZorLpr holds only the engine pointer");
static_assert(!std::is_polymorphic<CZorLpr>::value, "CZorLpr has no virtual functions");

// Builds a parameter with only the region list and the pixel format set; every other field keeps
// its default.
_tagZorLprParam Param(int format, std::vector<_tagZorLprRoi> rois) {
  _tagZorLprParam p;
  p.rois = rois;
  p.pixelFormat = format;
  return p;
}

// Grey frame of 1920 x 1080 (the buffer of format 7).
const std::vector<unsigned char>& FullHd() {
  // Built once and shared by the tests: 1920 * 1080 = 2,073,600 bytes, each 128.
  static const std::vector<unsigned char> frame(1920 * 1080, 128);
  return frame;
}

class IntakeTest : public ApiTest {};

// Clamping example: a region at (1900, 1000) of 100 x 100 keeps 1920 - 1900 = 20 columns and 1080
// - 1000 = 80 rows. A region at (5000, 5000) moves to the frame's corner with size 0, and the
// error line prints that clamped rectangle.
TEST_F(IntakeTest, ClampsRegionsToTheFrame) {
  struct Case {
    _tagZorLprRoi roi;
    const char* line;     // printed line, empty for a valid region
    cv::Rect processed;   // rectangle handed to the tracker when valid
  };
  const Case cases[] = {
      {{-10, -10, 100, 100, 1.0}, "", cv::Rect(0, 0, 100, 100)},
      {{1900, 1000, 100, 100, 1.0}, "", cv::Rect(1900, 1000, 20, 80)},
      {{1920, 0, 100, 100, 1.0}, "error: Wrong ROI (1920 0 0 100)\n", cv::Rect()},
      {{0, 1080, 100, 100, 1.0}, "error: Wrong ROI (0 1080 100 0)\n", cv::Rect()},
      {{0, 0, 100, -5, 1.0}, "error: Wrong ROI (0 0 100 0)\n", cv::Rect()},
      {{0, 0, -5, 100, 1.0}, "error: Wrong ROI (0 0 0 100)\n", cv::Rect()},
      {{5000, 5000, 10, 10, 1.0}, "error: Wrong ROI (1920 1080 0 0)\n", cv::Rect()},
  };
  for (const Case& c : cases) {
    stagescript::Reset();
    CZorLpr lpr;
    Load(lpr);
    _tagZorLprParam p = Param(7, {c.roi});
    int result = -1;
    EXPECT_EQ(Run(lpr, FullHd().data(), 1920, 1080, &p, &result), c.line);
    // One region list is recorded per call even when its region is refused; the list is then
    // empty.
    ASSERT_EQ(Get().roiLists.size(), 1u);
    if (c.line[0] == '\0') {
      EXPECT_EQ(result, 1);
      ASSERT_EQ(Get().roiLists[0].size(), 1u);
      EXPECT_EQ(Get().roiLists[0][0], c.processed);
      ASSERT_EQ(Get().locateCalls.size(), 1u);
      EXPECT_EQ(Get().locateCalls[0].width, c.processed.width);
      EXPECT_EQ(Get().locateCalls[0].height, c.processed.height);
      // The globals hold the clamped size; every valid case here is already even, so it equals the
      // processed size.
      EXPECT_EQ(g_latestWidthRoi, c.processed.width);
      EXPECT_EQ(g_latestHeightRoi, c.processed.height);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(Get().roiLists[0].empty());
      EXPECT_TRUE(Get().trackCalls.empty());
    }
  }
}

// NaN has no fixed printed text, so only the prefix is checked for it. 100 * 400 = 40,000 is more
// than the 32,767 a signed 16-bit box can hold.
TEST_F(IntakeTest, RefusesScalesThatAreNotUsable) {
  const struct {
    double scale;
    const char* line;
  } cases[] = {
      {0.0, "error: Wrong Scaling (0.000000)\n"},
      {-1.5, "error: Wrong Scaling (-1.500000)\n"},
      {std::numeric_limits<double>::quiet_NaN(), nullptr},
      {std::numeric_limits<double>::infinity(), "error: Wrong Scaling (inf)\n"},
      {400.0, "error: Wrong Scaling (400.000000)\n"},  // 100 * 400 pixels exceed 16-bit boxes
  };
  for (const auto& c : cases) {
    stagescript::Reset();
    CZorLpr lpr;
    Load(lpr);
    _tagZorLprParam p = Param(7, {{0, 0, 100, 100, c.scale}});
    int result = -1;
    const std::string out = Run(lpr, FullHd().data(), 1920, 1080, &p, &result);
    if (c.line != nullptr)
      EXPECT_EQ(out, c.line);
    else
      EXPECT_EQ(out.rfind("error: Wrong Scaling (", 0), 0u) << out;
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Get().trackCalls.empty());
    // The global stays 0, which shows the scale was refused before any region size was recorded.
    EXPECT_EQ(g_latestWidthRoi, 0);
  }

  // The largest side that still fits.
  stagescript::Reset();
  CZorLpr lpr;
  Load(lpr);
  // 100 * 327.67 = 32,767, exactly the largest value that fits; the height of 2 gives about 655.
  _tagZorLprParam p = Param(7, {{0, 0, 100, 2, 327.67}});
  int result = -1;
  Get().candidates.push_back(0);
  EXPECT_EQ(Run(lpr, FullHd().data(), 1920, 1080, &p, &result), "");
  EXPECT_EQ(result, 1);
  ASSERT_EQ(Get().locateCalls.size(), 1u);
  EXPECT_EQ(Get().locateCalls[0].width, 32767);

  // The bound holds for the sizes the frame step rescales, which the tracker
  // has made even: 101 x 3 runs as 100 x 2, while 102 is too wide.
  const struct {
    _tagZorLprRoi roi;
    int result;
    const char* line;
  } odd[] = {
      {{0, 0, 101, 3, 327.67}, 1, ""},
      {{0, 0, 3, 101, 327.67}, 1, ""},
      {{0, 0, 102, 3, 327.67}, 0, "error: Wrong Scaling (327.670000)\n"},
  };
  // 101 is evened to 100, and 100 * 327.67 = 32,767 fits. 102 is already even, and 102 * 327.67 ≈
  // 33,422 does not fit, so that case is refused.
  for (const auto& c : odd) {
    stagescript::Reset();
    CZorLpr oddLpr;
    Load(oddLpr);
    _tagZorLprParam q = Param(7, {c.roi});
    EXPECT_EQ(Run(oddLpr, FullHd().data(), 1920, 1080, &q, &result), c.line);
    EXPECT_EQ(result, c.result);
    // A refused case reaches the tracker zero times and an accepted one once, so the expected
    // result doubles as the call count.
    EXPECT_EQ(Get().trackCalls.size(), static_cast<size_t>(c.result));
  }
}

TEST_F(IntakeTest, OddRegionIsProcessedEven) {
  CZorLpr lpr;
  Load(lpr);
  std::vector<unsigned char> frame(200 * 100);
  // 7 is coprime with 256 and one row shift moves the value by 1400 mod 256 = 120, so an image
  // shifted by a column or a row would not match.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 7);
  _tagZorLprParam p = Param(7, {{3, 5, 101, 51, 1.0}});
  int result = -1;
  EXPECT_EQ(Run(lpr, frame.data(), 200, 100, &p, &result), "");
  EXPECT_EQ(result, 1);
  ASSERT_EQ(Get().locateCalls.size(), 1u);
  const stagescript::LocateCall& call = Get().locateCalls[0];
  ASSERT_EQ(call.width, 100);
  ASSERT_EQ(call.height, 50);
  // The located 100 x 50 image starts at frame column 2, row 4, one column and one row before the
  // region's corner at (3, 5).
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(call.image[y * 100 + x], frame[(y + 4) * 200 + (x + 2)]) << x << "," << y;
  EXPECT_EQ(g_latestWidthRoi, 101);  // the clamped size, before evening
  EXPECT_EQ(g_latestHeightRoi, 51);
}

TEST_F(IntakeTest, BadRegionsAreSkippedAndGoodOnesIndexedAmongTheValid) {
  CZorLpr lpr;
  Load(lpr);
  // The first region has a negative height and is refused; the other two are valid.
  _tagZorLprParam p = Param(7, {{0, 0, 100, -5, 1.0}, {0, 0, 200, 100, 1.0}, {300, 200, 250, 120, 1.0}});
  int result = -1;
  EXPECT_EQ(Run(lpr, FullHd().data(), 1920, 1080, &p, &result), "error: Wrong ROI (0 0 100 0)\n");
  // The result is 0 because one region was refused, yet the two valid regions are still processed.
  EXPECT_EQ(result, 0);
  ASSERT_EQ(Get().trackCalls.size(), 2u);
  // Valid regions are indexed among themselves, so the tracker sees indexes 0 and 1, not 1 and 2.
  EXPECT_EQ(Get().trackCalls[0].roiIndex, 0);
  EXPECT_EQ(Get().trackCalls[1].roiIndex, 1);
  ASSERT_EQ(Get().locateCalls.size(), 2u);
  EXPECT_EQ(Get().locateCalls[1].width, 250);
  EXPECT_EQ(g_latestWidthRoi, 250);  // the last valid region
  EXPECT_EQ(g_latestHeightRoi, 120);
}

TEST_F(IntakeTest, EmptyRegionListEmptiesTheReportsAndRunsNoStep) {
  CZorLpr lpr;
  Load(lpr);
  std::vector<_tagZorLprOutput> out;
  int count = -1;
  _tagZorLprParam one = Param(7, {{0, 0, 400, 200, 1.0}});
  Get().reports.push_back({Report("12A3456", 10, 10, 120, 40)});
  int result = -1;
  Run(lpr, FullHd().data(), 1920, 1080, &one, &result);
  lpr.GetResult(out, count);
  // The scripted report gives one result from the first run, which the empty list must then clear.
  ASSERT_EQ(count, 1);

  _tagZorLprParam none = Param(7, {});
  // Cleared so that the check below covers only the call with the empty list.
  Get().trackCalls.clear();
  EXPECT_EQ(Run(lpr, FullHd().data(), 1920, 1080, &none, &result), "");
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(Get().trackCalls.empty());
  ASSERT_EQ(Get().roiLists.size(), 2u);
  EXPECT_TRUE(Get().roiLists[1].empty());
  lpr.GetResult(out, count);
  // An empty region list still returns 1, and it replaces the previous reports with none.
  EXPECT_EQ(count, 0);
}

TEST_F(IntakeTest, RefusedCallsKeepThePreviousReports) {
  CZorLpr lpr;
  Load(lpr);
  _tagZorLprParam good = Param(7, {{0, 0, 400, 200, 1.0}});
  Get().reports.push_back({Report("12A3456", 10, 10, 120, 40)});
  int result = -1;
  Run(lpr, FullHd().data(), 1920, 1080, &good, &result);

  _tagZorLprParam format0 = Param(0, {{0, 0, 400, 200, 1.0}});
  _tagZorLprParam format8 = Param(8, {{0, 0, 400, 200, 1.0}});
  // Bad arguments are a null parameter, a null frame, a width or height of 0 or less, and formats
  // 0 and 8, which lie outside the formats 1 to 7 used in this file.
  const struct {
    const unsigned char* frame;
    int width, height;
    _tagZorLprParam* param;
    const char* line;
  } cases[] = {
      {FullHd().data(), 1920, 1080, nullptr, "error: RunLPR params\n"},
      {nullptr, 1920, 1080, &good, "error: RunLPR params\n"},
      {FullHd().data(), 0, 1080, &good, "error: RunLPR params\n"},
      {FullHd().data(), 1920, -1, &good, "error: RunLPR params\n"},
      {FullHd().data(), 1920, 1080, &format0, "error: Wrong Pixel format\n"},
      {FullHd().data(), 1920, 1080, &format8, "error: Wrong Pixel format\n"},
  };
  for (const auto& c : cases) {
    // Cleared so that the check covers only this call: a refused call reaches no region check.
    Get().roiLists.clear();
    EXPECT_EQ(Run(lpr, c.frame, c.width, c.height, c.param, &result), c.line);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Get().roiLists.empty());  // no region check, no engine call
    std::vector<_tagZorLprOutput> out;
    int count = -1;
    lpr.GetResult(out, count);
    // The count of 1 from the good run is still there after each refused call.
    EXPECT_EQ(count, 1) << c.line;
  }
}

TEST_F(IntakeTest, EveryRegionRefusesBeforeTheConfigurationIsLoaded) {
  CZorLpr lpr;
  _tagZorLprParam p = Param(7, {{0, 0, 400, 200, 1.0}, {0, 0, 300, 200, 1.0}});
  int result = -1;
  // The missing configuration is reported once for each region, so the two regions give two lines.
  EXPECT_EQ(Run(lpr, FullHd().data(), 1920, 1080, &p, &result),
            "error: need to be loaded INI file first.\n"
            "error: need to be loaded INI file first.\n");
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Get().trackCalls.empty());
}

TEST_F(IntakeTest, ExceptionsOfTheStagesDoNotLeaveTheCall) {
  CZorLpr lpr;
  Load(lpr);
  // Makes a scripted stage throw; RunLPR has to catch the exception, print the error and return 0.
  Get().throwInDo = true;
  _tagZorLprParam p = Param(7, {{0, 0, 400, 200, 1.0}});
  int result = -1;
  const std::string out = Run(lpr, FullHd().data(), 1920, 1080, &p, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out.rfind("error: RunLPR failed", 0), 0u) << out;
}

// ---- pixel formats ---------------------------------------------------------

class PixelFormatTest : public ApiTest {
 protected:
  // A small 8 x 4 frame keeps the byte checks short while still having rows and columns.
  static const int kW = 8;
  static const int kH = 4;

  // Runs one whole-frame region of the frame and returns the tracker call.
  stagescript::TrackCall RunFormat(std::vector<unsigned char>& frame, int format) {
    CZorLpr lpr;
    Load(lpr);
    _tagZorLprParam p = Param(format, {{0, 0, kW, kH, 1.0}});
    int result = -1;
    EXPECT_EQ(Run(lpr, frame.data(), kW, kH, &p, &result), "");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Get().trackCalls.size(), 1u);
    // at() throws if the tracker was never called, instead of reading past the vector.
    return Get().trackCalls.at(0);
  }

  static std::vector<unsigned char> Bytes(const cv::Mat& m) {
    // The clone makes the data contiguous, so the flat byte copy covers exactly the image even
    // when m is a view into a larger buffer.
    const cv::Mat c = m.clone();
    return std::vector<unsigned char>(c.data, c.data + c.total() * c.elemSize());
  }
};

TEST_F(PixelFormatTest, PlanarLayoutsUseTheLumaPlaneAndPointPastIt) {
  // Formats 1 to 4 each use a 4:2:0 buffer of 8 * 4 * 3 / 2 = 48 bytes; the first 32 bytes are the
  // luma plane, and the colour pointer is expected at byte 32 of the caller's buffer.
  for (int format = 1; format <= 4; ++format) {
    stagescript::Reset();
    std::vector<unsigned char> frame(kW * kH * 3 / 2);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(10 + i);
    const stagescript::TrackCall t = RunFormat(frame, format);
    EXPECT_EQ(Bytes(t.grey), std::vector<unsigned char>(frame.begin(), frame.begin() + kW * kH));
    EXPECT_NE(t.grey.data, frame.data());  // a copy, not the caller's buffer
    EXPECT_EQ(t.colour, frame.data() + kW * kH) << format;
    EXPECT_EQ(t.pixelFormat, format);
    EXPECT_EQ(Get().locateCalls.at(0).image, Bytes(t.grey));
  }
}

TEST_F(PixelFormatTest, PackedYuvSplitsLumaAndTheFirstBytes) {
  // Format 5 packs each pixel's first byte before its luma byte; the checks expect the first bytes
  // collected into a separate plane and the luma bytes as the grey image.
  std::vector<unsigned char> frame(kW * kH * 2);
  std::vector<unsigned char> luma, first;
  for (int i = 0; i < kW * kH; ++i) {
    frame[2 * i] = static_cast<unsigned char>(200 - i);  // U or V
    frame[2 * i + 1] = static_cast<unsigned char>(i);    // Y
    first.push_back(frame[2 * i]);
    luma.push_back(frame[2 * i + 1]);
  }
  const stagescript::TrackCall t = RunFormat(frame, 5);
  EXPECT_EQ(Bytes(t.grey), luma);
  EXPECT_EQ(t.colourPlane, first);
  EXPECT_NE(t.colour, frame.data());
  EXPECT_EQ(Get().locateCalls.at(0).image, luma);
}

TEST_F(PixelFormatTest, BgrIsConvertedAndHandedOnAsItIs) {
  std::vector<unsigned char> frame(kW * kH * 3);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 37);
  const stagescript::TrackCall t = RunFormat(frame, 6);
  cv::Mat expected;
  // The expected grey image comes from OpenCV's own BGR conversion of the same bytes, while the
  // colour pointer stays the caller's buffer.
  cv::cvtColor(cv::Mat(kH, kW, CV_8UC3, frame.data()), expected, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(Bytes(t.grey), Bytes(expected));
  EXPECT_EQ(t.colour, frame.data());
}

TEST_F(PixelFormatTest, GreyIsCopiedWithoutColour) {
  std::vector<unsigned char> frame(kW * kH);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 5);
  const stagescript::TrackCall t = RunFormat(frame, 7);
  EXPECT_EQ(Bytes(t.grey), frame);
  EXPECT_NE(t.grey.data, frame.data());
  // A grey frame has no colour, so the tracker gets a null colour pointer.
  EXPECT_EQ(t.colour, nullptr);
}

TEST_F(PixelFormatTest, ReadingsReachTheTrackerInFramePixels) {
  std::vector<unsigned char> frame(640 * 480, 50);
  CZorLpr lpr;
  Load(lpr);
  Get().candidates.push_back(1);
  // Mapping example: the segment (31, 20)-(91, 40) in the half-scale crop is 60 x 20. Dividing by
  // 0.5 and adding the evened origin (100, 50) gives x = 62 + 100 = 162, y = 40 + 50 = 90, and a
  // size of 120 x 40.
  Get().segments.push_back({1, "ZI12A3456", CRect(31, 20, 91, 40), 1});
  _tagZorLprParam p = Param(7, {{101, 51, 400, 200, 0.5}});
  int result = -1;
  Run(lpr, frame.data(), 640, 480, &p, &result);
  ASSERT_EQ(Get().trackCalls.size(), 1u);
  const qelLPRDetectResult& r = Get().trackCalls[0].readings.at(0);
  // The region is evened to (100, 50) before the mapping.
  EXPECT_EQ(cv::Rect(r.m_nX, r.m_nY, r.m_nWidth, r.m_nHeight), cv::Rect(162, 90, 120, 40));
}

}  // namespace
