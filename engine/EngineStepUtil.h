// Helpers of the engine's earlier and forced frame steps: mapping plate
// rectangles back to frame pixels, working images, plate crops and grey
// buffers.
#ifndef ENGINE_ENGINESTEPUTIL_H
#define ENGINE_ENGINESTEPUTIL_H

#include <vector>

#include <opencv2/core.hpp>

#include "MyTypes.h"

namespace engine_steps {

// Nearest integer, halves to the even neighbour, saturated to the int range
// (NaN gives INT_MIN).
int RoundHalfEven(double v);

// Plate rectangle {l, t, r, b} of an image resampled by scale from a region
// whose corner is (rx, ry), in the region's frame pixels:
// (R(l / s + rx), R(t / s + ry), R((r - l) / s), R((b - t) / s)).
// The even form then clears the lowest bit of each value.
cv::Rect MapPlain(const CRect& plate, double scale, int rx, int ry);
cv::Rect MapEven(const CRect& plate, double scale, int rx, int ry);

// {l, t, r - l, b - t}: a rectangle of the image the segmentation read.
cv::Rect Unmapped(const CRect& plate);

// Side of the image cv::resize makes for side * scale (0 when nothing is left).
int ScaledSide(int side, double scale);

// The region of grey, copied when scale is 1.0 and copyAtOne is set, else
// resized by scale in both directions (bilinear). Empty when the region or
// its resampled size is empty. Always continuous.
cv::Mat WorkingImage(const cv::Mat& grey, const cv::Rect& roi, double scale, bool copyAtOne);

// Deep copy of the pixels of image inside rect; rect is clipped to the image
// first, and nothing left gives an empty image.
cv::Mat CropCopy(const cv::Mat& image, const cv::Rect& rect);

// Colour plate of the even rectangle rect of a grey frame whose NV21 chroma
// plane (one row of grey.cols interleaved V/U bytes per two frame rows)
// starts at chroma. The rectangle is clipped to the frame and kept even; an
// empty rectangle or a null plane gives an empty image.
cv::Mat PlateFromNV21(const cv::Mat& grey, const unsigned char* chroma, const cv::Rect& rect);

// Grey buffer of cols x rows bytes of an 8-bit image: a one-channel image
// copied, a three-channel one converted (weights 1, 2, 1). False, with grey
// emptied, for an empty image or another layout.
bool MakeGrey(const cv::Mat& image, std::vector<unsigned char>& grey);

}  // namespace engine_steps

#endif
