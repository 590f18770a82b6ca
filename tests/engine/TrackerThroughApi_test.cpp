// The real tracker behind the API: readings scripted into the frame step
// (locator and segmentation doubles) come out of GetResult as reports.
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "StageScript.h"
#include "TimeText.h"
#include "ZorLpr.h"

namespace {

// Scripted wall clock for the time texts of the readings.
bool g_clockScripted = false;
long g_clockSeconds = 0;
long g_clockMicros = 0;

}  // namespace

// Link-time double of the clock: the scripted time while a test sets one,
// else the real time.
extern "C" int gettimeofday(struct timeval* __restrict tv, void* __restrict) noexcept {
  if (g_clockScripted) {
    tv->tv_sec = g_clockSeconds;
    tv->tv_usec = g_clockMicros;
    return 0;
  }
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tv->tv_sec = now.tv_sec;
  tv->tv_usec = now.tv_nsec / 1000;
  return 0;
}

namespace {

using stagescript::Get;
using stagescript::SegmentReply;

class TrackerThroughApi : public ::testing::Test {
 protected:
  void SetUp() override { stagescript::Reset(); }
  void TearDown() override {
    g_clockScripted = false;
    std::remove(IniPath().c_str());
  }

  static std::string IniPath() { return ::testing::TempDir() + std::to_string(getpid()) + "_tracker_api.ini"; }
  static std::string WriteIni(const std::string& content) {
    const std::string path = IniPath();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }

  // One I420 frame of 640 x 480 whose bytes depend on the seed.
  static std::vector<unsigned char> Frame(unsigned seed) {
    cv::Mat raw(720, 640, CV_8UC1);
    cv::RNG(seed).fill(raw, cv::RNG::UNIFORM, 0, 256);
    return std::vector<unsigned char>(raw.data, raw.data + raw.total());
  }
};

TEST_F(TrackerThroughApi, StableReadingsBecomeOneReportWithSpeedAndDirection) {
  for (int fullImageOut : {0, 1}) {
    SCOPED_TRACE(fullImageOut);
    stagescript::Reset();
    const std::string ini = WriteIni("[Tracks]\nAssumedFps = 7\nFullImageOut = " +
                                     std::to_string(fullImageOut) + "\n[DebugMode]\nUseDebugMsg = 0\n");
    CZorLpr lpr;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(lpr.SetIniFile(ini.c_str()), 1);
    _tagZorLprDistLine line = {6.0f, 400, 10.0f, 100, 30.0f};
    ASSERT_EQ(lpr.SetDistLine(&line), 1);
    ::testing::internal::GetCapturedStdout();

    // The plate moves up 50 rows per frame, 230 ms apart: 20 m in 1380 ms.
    const long base = 1709812800;  // 2024-03-07 12:00:00 UTC
    std::vector<std::vector<unsigned char> > frames;
    std::vector<_tagZorLprOutput> out;
    int count = -1;
    for (int i = 0; i < 7; ++i) {
      frames.push_back(Frame(100u + static_cast<unsigned>(i)));
      const int top = 400 - 50 * i;
      Get().candidates.push_back(1);
      Get().segments.push_back(SegmentReply{1, "ZI12A3456", CRect(100, top, 220, top + 40), 1});
      g_clockScripted = true;
      g_clockSeconds = base + (230L * i) / 1000;
      g_clockMicros = ((230L * i) % 1000) * 1000;

      _tagZorLprParam param;
      param.pixelFormat = 1;
      param.rois.push_back({0, 0, 640, 480, 1.0});
      ::testing::internal::CaptureStdout();
      EXPECT_EQ(lpr.RunLPR(frames.back().data(), 640, 480, &param), 1);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
      lpr.GetResult(out, count);
      if (i < 6) {
        EXPECT_EQ(count, 0) << i;
      }
    }

    ASSERT_EQ(count, 1);
    const _tagZorLprOutput& o = out[0];
    EXPECT_EQ(o.plateText, "서울12가3456");
    EXPECT_EQ(o.speed, 52);
    EXPECT_EQ(o.direction, 1);
    EXPECT_EQ(o.roiIndex, 0);
    // Moving up: the second sighting is reported.
    EXPECT_EQ(o.x, 100);
    EXPECT_EQ(o.y, 350);
    EXPECT_EQ(o.width, 120);
    EXPECT_EQ(o.height, 40);
    EXPECT_EQ(o.timeString, FormatTimeText(base, 230000, true));
    const cv::Mat jpeg = cv::imdecode(o.jpegImage, cv::IMREAD_COLOR);
    EXPECT_EQ(jpeg.size(), cv::Size(120, 40));
    if (fullImageOut != 0) {
      EXPECT_EQ(o.rawImage, frames[1]);  // the I420 frame of the second sighting
    } else {
      EXPECT_TRUE(o.rawImage.empty());
    }

    // Reported for its stable text: later frames report nothing more.
    Get().candidates.push_back(1);
    Get().segments.push_back(SegmentReply{1, "ZI12A3456", CRect(100, 100, 220, 140), 1});
    _tagZorLprParam param;
    param.pixelFormat = 1;
    param.rois.push_back({0, 0, 640, 480, 1.0});
    ::testing::internal::CaptureStdout();
    lpr.RunLPR(frames.back().data(), 640, 480, &param);
    ::testing::internal::GetCapturedStdout();
    lpr.GetResult(out, count);
    EXPECT_EQ(count, 0);
  }
}

TEST_F(TrackerThroughApi, WithoutReadingsNothingIsReported) {
  const std::string ini = WriteIni("[Tracks]\nAssumedFps = 2\n");
  CZorLpr lpr;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(lpr.SetIniFile(ini.c_str()), 1);
  ::testing::internal::GetCapturedStdout();
  const std::vector<unsigned char> frame = Frame(1u);
  std::vector<_tagZorLprOutput> out;
  for (int i = 0; i < 20; ++i) {
    Get().candidates.push_back(1);
    Get().segments.push_back(SegmentReply{0, "", CRect(), 1});  // the candidate gives no text
    _tagZorLprParam param;
    param.pixelFormat = 1;
    param.rois.push_back({0, 0, 640, 480, 1.0});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(lpr.RunLPR(frame.data(), 640, 480, &param), 1);
    ::testing::internal::GetCapturedStdout();
    int count = -1;
    lpr.GetResult(out, count);
    EXPECT_EQ(count, 0);
  }
}

}  // namespace
