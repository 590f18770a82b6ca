/*
 * Turns an 8-bit grey or BGR picture into the bytes of one of seven camera pixel layouts, and
 * gives each layout's name and frame size. BuildFrame checks the format code through FrameBytes,
 * then the picture type, then the even-size rule from NeedsEvenSize, and works from a continuous
 * BGR copy. BGR, grey and YV12 are copied straight from OpenCV conversions; I420, NV12, NV21 and
 * UYVY are all taken from the Y, U and V planes of one I420 conversion.
 */
#include "FrameLayout.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

namespace framelayout {

const char* FormatName(int format) {
  switch (format) {
    case kI420: return "I420";
    case kYV12: return "YV12";
    case kNV12: return "NV12";
    case kNV21: return "NV21";
    case kUYVY: return "UYVY";
    case kBGR: return "BGR";
    case kGrey: return "GREY";
    default: return "?";
  }
}

size_t FrameBytes(int format, int width, int height) {
  // A non-positive size gives 0, the same value an unknown format gives.
  if (width <= 0 || height <= 0) return 0;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  switch (format) {
    case kI420:
    case kYV12:
    case kNV12:
    // One full Y plane plus two quarter-size chroma planes: 640x480 gives 307200 + 2 * 76800 =
    // 460800 bytes.
    case kNV21: return pixels * 3 / 2;
    case kUYVY: return pixels * 2;
    case kBGR: return pixels * 3;
    case kGrey: return pixels;
    default: return 0;
  }
}

// Relies on the codes kI420 through kUYVY being the contiguous values 1 to 5.
bool NeedsEvenSize(int format) { return format >= kI420 && format <= kUYVY; }

bool BuildFrame(const cv::Mat& picture, int format, std::vector<unsigned char>& frame,
                std::string& error) {
  // A 1x1 query is nonzero for every known code, so this tests the format on its own, before the
  // picture size matters.
  if (FrameBytes(format, 1, 1) == 0) {
    error = "unknown pixel format " + std::to_string(format);
    return false;
  }
  if (picture.empty() || picture.depth() != CV_8U ||
      (picture.channels() != 1 && picture.channels() != 3)) {
    error = "picture must be 8-bit grey or BGR";
    return false;
  }
  const int w = picture.cols;
  const int h = picture.rows;
  if (NeedsEvenSize(format) && (w % 2 != 0 || h % 2 != 0)) {
    error = std::string(FormatName(format)) + " needs an even width and height";
    return false;
  }

  cv::Mat bgr;
  if (picture.channels() == 1)
    cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
  else
    bgr = picture.isContinuous() ? picture : picture.clone();

  frame.assign(FrameBytes(format, w, h), 0);
  unsigned char* out = frame.data();
  const size_t pixels = static_cast<size_t>(w) * h;

  if (format == kBGR) {
    std::memcpy(out, bgr.data, pixels * 3);
    return true;
  }
  if (format == kGrey) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    std::memcpy(out, grey.data, pixels);
    return true;
  }
  if (format == kYV12) {
    cv::Mat yv12;
    cv::cvtColor(bgr, yv12, cv::COLOR_BGR2YUV_YV12);
    std::memcpy(out, yv12.data, frame.size());
    return true;
  }

  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  const unsigned char* y = i420.data;
  const unsigned char* u = y + pixels;
  // I420 stores Y (pixels bytes), then U (pixels/4), then V (pixels/4); a 4x2 picture has 8, 2 and
  // 2 bytes.
  const unsigned char* v = u + pixels / 4;
  const int cw = w / 2;  // chroma plane width and height
  const int ch = h / 2;

  switch (format) {
    case kI420:
      std::memcpy(out, i420.data, frame.size());
      break;
    case kNV12:
    case kNV21: {
      std::memcpy(out, y, pixels);
      unsigned char* uv = out + pixels;
      const unsigned char* first = (format == kNV12) ? u : v;
      const unsigned char* second = (format == kNV12) ? v : u;
      // cw * ch equals pixels / 4, so every chroma sample is written once, as a pair.
      for (int i = 0; i < cw * ch; ++i) {
        uv[2 * i] = first[i];
        uv[2 * i + 1] = second[i];
      }
      break;
    }
    case kUYVY:
      for (int row = 0; row < h; ++row) {
        const unsigned char* yRow = y + static_cast<size_t>(row) * w;
        // row / 2 makes two picture rows share one chroma row: rows 2 and 3 both read chroma row
        // 1.
        const unsigned char* uRow = u + static_cast<size_t>(row / 2) * cw;
        const unsigned char* vRow = v + static_cast<size_t>(row / 2) * cw;
        unsigned char* o = out + static_cast<size_t>(row) * w * 2;
        for (int pair = 0; pair < cw; ++pair) {
          o[4 * pair + 0] = uRow[pair];
          o[4 * pair + 1] = yRow[2 * pair];
          o[4 * pair + 2] = vRow[pair];
          o[4 * pair + 3] = yRow[2 * pair + 1];
        }
      }
      break;
  }
  return true;
}

}  // namespace framelayout
