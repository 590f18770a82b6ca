// Speed services (row-to-distance table, time gaps) and the colour crop of
// a plate box from a frame in any of the seven pixel formats.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "MultiObjectTracker2.h"

// Fits the angle from the vertical, atan(distance / cameraHeight), as a straight line in the image
// row through the two calibration points. It then fills m_fRowDist with the ground distance
// cameraHeight * tan(angle) for each of the kRowCount rows. Returns 0 and leaves the table and its
// flag as they were when the height is zero or both rows are equal, since either would divide by
// zero.
int CMultiObjectTracker2::PrepareCalcSpeed_v1p3(float cameraHeight, int row1, float distance1,
                                                int row2, float distance2) {
  if (cameraHeight == 0.0f || row1 == row2) return 0;
  // The angle from the vertical, atan(d / H), is taken as linear in the row.
  const float a1 = atanf(distance1 / cameraHeight);
  const float a2 = atanf(distance2 / cameraHeight);
  // The angle change per row. Subtracting in long long keeps row1 - row2 from overflowing int.
  // Example: height 5, row 100 at 10 and row 300 at 5 give a1 = atan(2) ≈ 1.107 and a2 = atan(1) ≈
  // 0.785, so s ≈ 0.322 / -200 ≈ -0.00161.
  const float s = (a1 - a2) / static_cast<float>(static_cast<long long>(row1) - row2);
  // The angle at row 0, a1 - row1 * s; in the example 1.107 + 100 * 0.00161 ≈ 1.268, so row 100
  // maps back to 5 * tan(1.107) ≈ 10.
  const float base = std::fmaf(-static_cast<float>(row1), s, a1);
  for (int y = 0; y < kRowCount; ++y)
    m_fRowDist[y] = cameraHeight * tanf(std::fmaf(static_cast<float>(y), s, base));
  m_bRowDistSet = true;
  return 1;
}

// Returns 0 before PrepareCalcSpeed_v1p3 has succeeded and for rows outside [0, kRowCount), so a 0
// does not always mean a real distance of zero.
float CMultiObjectTracker2::LUT_Y2RealDist_v1p3(int row) {
  if (!m_bRowDistSet || row < 0 || row >= kRowCount) return 0.0f;
  return m_fRowDist[row];
}

// Milliseconds from first to second, read from fixed character positions: hours at 9, minutes at
// 11, seconds at 13 and milliseconds at 16. A text of exactly 16 characters reads 0 milliseconds.
// Example: 10:59:59.900 to 11:00:00.100 on the same day gives 3600000 - 59000 - 800 = 3540200. The
// result is negative when second is earlier on the same day.
int CMultiObjectTracker2::CalcMilliSecondGapStrTime_v1p3(std::string& first, std::string& second) {
  if (first.size() < 16 || second.size() < 16) return 0;
  // Any difference in the first eight characters adds exactly one day, however far apart the two
  // texts are.
  const int day = first.compare(0, 8, second, 0, 8) != 0 ? 86400000 : 0;
  auto field = [](const std::string& text, size_t pos, size_t len) {
    return std::atoi(text.substr(pos, len).c_str());
  };
  return day + (field(second, 9, 2) - field(first, 9, 2)) * 3600000 +
         (field(second, 11, 2) - field(first, 11, 2)) * 60000 +
         (field(second, 13, 2) - field(first, 13, 2)) * 1000 +
         (field(second, 16, 3) - field(first, 16, 3));
}

// Crops box from a frame whose luma is grey (CV_8UC1) and whose colour data sits at colour, and
// yields a BGR crop for formats 1 to 6 or a grey copy for 7. A format outside 1 to 7 leaves out
// unchanged. An empty crop, a wrong grey type or a missing colour pointer releases out.
void CMultiObjectTracker2::ConvertYUV2BGR_v1p3(cv::Mat& grey, unsigned char* colour, int format,
                                               cv::Rect_<int> box, cv::Mat& out) {
  if (format < 1 || format > 7) return;

  // Clip to the frame, then make every value even (chroma is shared by
  // pixel pairs).
  const long long left = std::max<long long>(box.x, 0);
  const long long top = std::max<long long>(box.y, 0);
  const long long right = std::min<long long>(static_cast<long long>(box.x) + box.width, grey.cols);
  const long long bottom =
      std::min<long long>(static_cast<long long>(box.y) + box.height, grey.rows);
  if (right <= left || bottom <= top || grey.type() != CV_8UC1 ||
      (format != 7 && colour == nullptr)) {
    out.release();
    return;
  }
  // Rounding down to even can move the crop one pixel left or up and shrink it. Example: left 5,
  // right 12 gives x = 4 and w = 6, covering columns 4 to 9.
  const int x = static_cast<int>(left) & ~1;
  const int y = static_cast<int>(top) & ~1;
  const int w = static_cast<int>(right - left) & ~1;
  const int h = static_cast<int>(bottom - top) & ~1;
  if (w <= 0 || h <= 0) {
    out.release();
    return;
  }

  const cv::Rect_<int> r(x, y, w, h);
  const size_t rows = static_cast<size_t>(grey.rows);
  const size_t cols = static_cast<size_t>(grey.cols);
  const size_t sw = static_cast<size_t>(w);
  const size_t sh = static_cast<size_t>(h);
  cv::Mat result;

  switch (format) {
    case 1:
    case 2:
    case 3:
    case 4: {
      // One planar buffer: h luma rows followed by h / 2 rows of chroma. Because h is even, h *
      // 1.5 is exact.
      cv::Mat buf(static_cast<int>(h * 1.5), w, CV_8UC1);
      // A header over the start of buf, so copyTo writes the luma straight into the buffer.
      cv::Mat luma(h, w, CV_8UC1, buf.data);
      grey(r).copyTo(luma);
      unsigned char* chroma = buf.data + sw * sh;
      if (format <= 2) {
        // Two planes of rows/2 x cols/2.
        const unsigned char* src1 = colour + static_cast<size_t>(x) / 2 +
                                    (static_cast<size_t>(y) * (cols / 2)) / 2;
        const unsigned char* src2 = src1 + (rows * cols) / 4;
        unsigned char* dst1 = chroma;
        unsigned char* dst2 = chroma + sw * sh / 4;
        for (size_t i = 0; i < sh / 2; ++i) {
          std::memcpy(dst1 + i * (sw / 2), src1, sw / 2);
          std::memcpy(dst2 + i * (sw / 2), src2, sw / 2);
          src1 += cols / 2;
          src2 += cols / 2;
        }
        // Formats 1 and 2 are copied the same way. Only the conversion code decides which of the
        // two planes is read as U and which as V.
        cv::cvtColor(buf, result, format == 1 ? cv::COLOR_YUV2BGR_I420 : cv::COLOR_YUV2BGR_YV12);
      } else {
        // One plane of rows/2 x cols interleaved pairs.
        const unsigned char* src = colour + static_cast<size_t>(x) + (cols * static_cast<size_t>(y)) / 2;
        // Each chroma row serves two luma rows and holds sw bytes of interleaved pairs, taken at
        // the full frame stride cols.
        for (size_t i = 0; i < sh / 2; ++i) {
          std::memcpy(chroma + i * sw, src, sw);
          src += cols;
        }
        cv::cvtColor(buf, result, format == 3 ? cv::COLOR_YUV2BGR_NV12 : cv::COLOR_YUV2BGR_NV21);
      }
      break;
    }
    case 5: {
      // Here colour is read as a full rows x cols plane. Merging it before the luma makes each
      // pixel a chroma byte followed by a luma byte, the pair order COLOR_YUV2BGR_UYVY expects.
      const cv::Mat plane(grey.rows, grey.cols, CV_8UC1, colour);
      std::vector<cv::Mat> channels = {plane(r), grey(r)};
      cv::Mat packed;
      cv::merge(channels, packed);
      cv::cvtColor(packed, result, cv::COLOR_YUV2BGR_UYVY);
      break;
    }
    case 6: {
      // Format 6 holds three bytes per pixel, already in output order, so rows are copied without
      // any conversion.
      result.create(h, w, CV_8UC3);
      const unsigned char* src = colour + (cols * static_cast<size_t>(y) + static_cast<size_t>(x)) * 3;
      for (int i = 0; i < h; ++i) {
        std::memcpy(result.ptr(i), src, sw * 3);
        src += cols * 3;
      }
      break;
    }
    case 7:
      // clone, so out does not keep sharing the caller's frame pixels.
      result = grey(r).clone();
      break;
  }
  out = result;
}
