// Builds camera frames in the seven pixel layouts the recognizer accepts,
// from one BGR picture. Shared by the host program and its tests.
#ifndef TOOLS_FRAMELAYOUT_H
#define TOOLS_FRAMELAYOUT_H

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace framelayout {

enum PixelFormat {
  kI420 = 1,  // Y plane, U plane, V plane
  kYV12 = 2,  // Y plane, V plane, U plane
  kNV12 = 3,  // Y plane, interleaved U V
  kNV21 = 4,  // Y plane, interleaved V U
  kUYVY = 5,  // packed 4:2:2, U Y0 V Y1 per pixel pair
  kBGR = 6,   // packed BGR
  kGrey = 7,  // 8-bit grey
};

// Name of a format code ("I420", ...), or "?" for an unknown code.
const char* FormatName(int format);

// Bytes of a width x height frame in the format; 0 for an unknown code.
size_t FrameBytes(int format, int width, int height);

// True when the format needs even width and height (the 4:2:0 and 4:2:2 layouts).
bool NeedsEvenSize(int format);

// Fills frame with the picture (8-bit, 1 or 3 channels) in the format. The
// 4:2:0 layouts come from OpenCV's I420 conversion; NV12, NV21 and UYVY are
// packed from the same Y, U and V planes (UYVY repeats each chroma row for
// the two picture rows it covers). Returns false with a message in error for
// an unknown format, an unsupported picture or an odd size where the format
// needs an even one.
bool BuildFrame(const cv::Mat& picture, int format, std::vector<unsigned char>& frame,
                std::string& error);

}  // namespace framelayout

#endif
