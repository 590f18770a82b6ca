// The tracker fed arbitrary readings: a "Tracks" configuration, an optional
// speed calibration, then up to 60 frames, each with a region list (kept,
// moved or changed in number), and per region up to four readings with
// boxes, plate-like or arbitrary texts, segmentation values and time texts,
// over a small frame in one pixel format. Reports are taken out after every
// call, as the engine does.
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "FuzzSupport.h"
#include "MultiObjectTracker2.h"

namespace {

// Pieces plate texts are made of: digits, usage and region codes, repairs.
const char* const kPieces[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ZA", "ZB", "WA",
                               "A", "B", "X", "Z", "!", "~", "ZQ", "O", "12", "3456", "1111"};

std::string Text(fuzz::Bytes& in) {
  const int mode = in.U8();
  if (mode % 8 == 0) return in.Take(in.Range(0, 12));  // raw bytes
  std::string t;
  const int n = in.Range(0, 10);
  for (int i = 0; i < n; ++i) t += kPieces[in.U8() % (sizeof kPieces / sizeof kPieces[0])];
  return t;
}

std::string Time(fuzz::Bytes& in, long long ms) {
  if (in.U8() % 16 == 0) return in.Take(in.Range(0, 24));
  const long long s = ms / 1000;
  char buf[40];
  std::snprintf(buf, sizeof buf, "20240526_%02lld%02lld%02lld_%03lld", (10 + s / 3600) % 24, s / 60 % 60, s % 60,
                ms % 1000);
  return buf;
}

size_t ColourBytes(int format, size_t pixels) {
  switch (format) {
    case 1: case 2: case 3: case 4: return pixels / 2;
    case 5: return pixels;
    case 6: return pixels * 3;
    default: return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  CMultiObjectTracker2 tracker;
  // AssumedFps of 1 to 15 (values below 1 are outside what the frame loop supports).
  char ini[160];
  std::snprintf(ini, sizeof ini, "[Tracks]\nAssumedFps = %d\nEnlargeHeight = %d\nFullImageOut = %d\n",
                in.Range(1, 15), in.Range(-2, 8), in.Range(0, 2) == 2 ? 1 : 0);
  FUZZ_CHECK(tracker.ReadIniFile(ini, 0) == 1);
  if (in.Bit()) {
    const float h = in.F32(), d1 = in.F32(), d2 = in.F32();
    const int r1 = in.I16(), r2 = in.I16();
    tracker.PrepareCalcSpeed_v1p3(h, r1, d1, r2, d2);
  }
  const int format = in.Range(1, 7);
  const int width = in.Range(2, 96), height = in.Range(2, 72);
  cv::Mat grey(height, width, CV_8UC1);
  for (int i = 0; i < width * height; ++i) grey.data[i] = static_cast<uchar>(i * 7);
  std::vector<unsigned char> colour(ColourBytes(format, static_cast<size_t>(width) * height) + 1, 128);

  std::vector<cv::Rect> regions = {cv::Rect(0, 0, width, height)};
  const int frames = in.Range(1, 60);
  long long ms = 0;
  for (int f = 0; f < frames && in.Left() > 0; ++f) {
    ms += in.Range(0, 400);
    const int change = in.U8();
    if (change % 8 == 1) regions.push_back(cv::Rect(in.I16() % 128, in.I16() % 128, in.Range(0, 128), in.Range(0, 96)));
    if (change % 8 == 2 && regions.size() > 1) regions.pop_back();
    if (change % 8 == 3) regions[0].x += 2;
    if (regions.size() > 3) regions.resize(3);
    std::vector<cv::Rect> passed = regions;
    tracker.SetTrackingArea_MultiRoi(passed);
    for (size_t roi = 0; roi < passed.size(); ++roi) {
      std::vector<qelLPRDetectResult> readings(in.Range(0, 4));
      for (qelLPRDetectResult& r : readings) {
        r.m_nX = in.Range(-20, width + 20);
        r.m_nY = in.Range(-20, height + 20);
        r.m_nWidth = in.Range(-2, 60);
        r.m_nHeight = in.Range(-2, 30);
        r.m_strText = Text(in);
        r.m_strTime = Time(in, ms);
        r.m_nSegValue = in.Range(0, 7);
      }
      tracker.Do_v1p3(readings, static_cast<int>(roi), grey, format == 7 ? nullptr : colour.data(), format);
      for (const qelLPRDetectResult& r : tracker.m_vecResult) FUZZ_CHECK(r.m_nItemCount >= r.m_nWellFormedCount);
      tracker.m_vecResult.clear();
    }
  }
  return 0;
}
