/*
 * Converts between the coordinates and pixel buffers of the engine's frame steps. MapPlain and
 * MapEven map plate rectangles found in a resampled region back to frame pixels with half-even
 * rounding, and the even form suits NV21's 2 x 2 chroma blocks. WorkingImage prepares the
 * resampled region, CropCopy and PlateFromNV21 cut plates out of a frame, and MakeGrey flattens an
 * 8-bit image into a packed grey buffer. The functions keep no state between calls.
 */
#include "EngineStepUtil.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "ImageUtilities.h"

namespace engine_steps {

int RoundHalfEven(double v) {
  double r = std::nearbyint(v);
  // A NaN fails every comparison, so the negated test catches it together with values below the
  // range; in the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (!(r >= static_cast<double>(INT_MIN))) r = INT_MIN;  // also NaN
  if (r > static_cast<double>(INT_MAX)) r = INT_MAX;
  return static_cast<int>(r);
}

// The scale divides because the plate was found in the resampled image: plate {100, 50, 300, 110},
// scale 0.5, corner (20, 10) gives (220, 110, 400, 120).
cv::Rect MapPlain(const CRect& plate, double scale, int rx, int ry) {
  return cv::Rect(RoundHalfEven(static_cast<double>(plate.left) / scale + static_cast<double>(rx)),
                  RoundHalfEven(static_cast<double>(plate.top) / scale + static_cast<double>(ry)),
                  RoundHalfEven(static_cast<double>(plate.right - plate.left) / scale),
                  RoundHalfEven(static_cast<double>(plate.bottom - plate.top) / scale));
}

cv::Rect MapEven(const CRect& plate, double scale, int rx, int ry) {
  const cv::Rect r = MapPlain(plate, scale, rx, ry);
  // Clearing bit 0 rounds each non-negative value down to even, e.g. 221 becomes 220.
  return cv::Rect(r.x & ~1, r.y & ~1, r.width & ~1, r.height & ~1);
}

cv::Rect Unmapped(const CRect& plate) {
  return cv::Rect(plate.left, plate.top, plate.right - plate.left, plate.bottom - plate.top);
}

int ScaledSide(int side, double scale) {
  const double v = std::nearbyint(static_cast<double>(side) * scale);
  // Example: 3 * 0.5 = 1.5 rounds to 2, while 1 * 0.4 rounds to 0 and reports that nothing is
  // left.
  if (!(v >= 1.0)) return 0;  // also NaN
  if (v > static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

cv::Mat WorkingImage(const cv::Mat& grey, const cv::Rect& roi, double scale, bool copyAtOne) {
  cv::Mat work;
  if (roi.width <= 0 || roi.height <= 0) return work;
  const cv::Mat part = grey(roi);
  // Only the exact value 1.0 takes the copy; with copyAtOne unset, scale 1.0 still goes through
  // cv::resize.
  if (copyAtOne && scale == 1.0) {
    work = part.clone();
  } else if (ScaledSide(roi.width, scale) > 0 && ScaledSide(roi.height, scale) > 0) {
    // cv::resize would assert on an empty destination; the size it derives
    // is checked above.
    cv::resize(part, work, cv::Size(), scale, scale, cv::INTER_LINEAR);
  }
  // A view of a narrower region is not continuous, so this clone makes the result's rows lie back
  // to back.
  if (!work.empty() && !work.isContinuous()) work = work.clone();
  return work;
}

cv::Mat CropCopy(const cv::Mat& image, const cv::Rect& rect) {
  // Intersecting with the image bounds clips rect; a rect wholly outside leaves an empty
  // intersection.
  const cv::Rect inside = rect & cv::Rect(0, 0, image.cols, image.rows);
  if (inside.width <= 0 || inside.height <= 0) return cv::Mat();
  return image(inside).clone();
}

cv::Mat PlateFromNV21(const cv::Mat& grey, const unsigned char* chroma, const cv::Rect& rect) {
  if (chroma == nullptr) return cv::Mat();
  const cv::Rect inside = rect & cv::Rect(0, 0, grey.cols, grey.rows);
  // NV21 needs even sizes and an even corner for its 2 x 2 chroma blocks.
  const int x = inside.x & ~1;
  const int y = inside.y & ~1;
  // Width and height are measured from the even corner and rounded down to even: rect (3, 5, 10,
  // 7) gives x 2, y 4, w 10, h 8.
  const int w = (inside.x + inside.width - x) & ~1;
  const int h = (inside.y + inside.height - y) & ~1;
  if (w <= 0 || h <= 0) return cv::Mat();

  const size_t frameWidth = static_cast<size_t>(grey.cols);
  // h luma rows are followed by h / 2 chroma rows, so h = 8 gives 12 rows of w bytes.
  cv::Mat nv21(static_cast<int>(h * 1.5), w, CV_8UC1);
  for (int r = 0; r < h; ++r)
    std::memcpy(nv21.ptr<unsigned char>(r), grey.ptr<unsigned char>(y + r) + x, static_cast<size_t>(w));
  // Plate chroma row k is row y / 2 + k of the frame's plane, whose rows are taken as grey.cols
  // bytes wide, starting at byte x because each V/U pair covers two luma columns.
  for (int k = 0; k < h / 2; ++k)
    std::memcpy(nv21.ptr<unsigned char>(h + k),
                chroma + (static_cast<size_t>(y / 2 + k) * frameWidth + static_cast<size_t>(x)),
                static_cast<size_t>(w));
  static_assert(cv::COLOR_YUV2BGR_NV21 == 93, "NV21 to BGR conversion code");
  cv::Mat plate;
  cv::cvtColor(nv21, plate, cv::COLOR_YUV2BGR_NV21);
  return plate;
}

bool MakeGrey(const cv::Mat& image, std::vector<unsigned char>& grey) {
  grey.clear();
  if (image.empty() || image.dims != 2) return false;
  unsigned char* bytes = nullptr;
  // bytes receives an array that this function frees with delete[] once its pixels are copied.
  ConvertMatToByteArray(image, bytes);
  if (bytes == nullptr) return false;  // neither one nor three 8-bit channels
  const int w = image.cols;
  const int h = image.rows;
  grey.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (image.channels() == 1)
    std::memcpy(grey.data(), bytes, grey.size());
  else
    Convert2Gray(bytes, w, h, static_cast<int>(image.step[0]), grey.data());
  delete[] bytes;
  return true;
}

}  // namespace engine_steps
