// The stage runner's boxes go back through the segmentation's own de-skew:
// a block drawn into a plate image, rotated and sheared by the primitives
// the segmentation uses, is mapped back onto the place it was drawn.
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "ImageFilter.h"
#include "RoadCheck.h"
#include "Segmentation.h"

namespace {

struct DeskewCase {
  const char* name;
  float rotateSlope;  // 0: no rotation
  float shearSlope;   // 0: no shear
  int regionX, regionY;
  int resample;       // the normalisation's resampling: 0 none, 1 width doubled, 2 every second row kept
};

std::ostream& operator<<(std::ostream& os, const DeskewCase& c) { return os << c.name; }

// Bound of the dark pixels of a w x h image.
cv::Rect InkOf(const std::vector<unsigned char>& img, int w, int h) {
  int l = w, t = h, r = -1, b = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (img[static_cast<size_t>(y) * w + x] < 128) {
        l = std::min(l, x), r = std::max(r, x);
        t = std::min(t, y), b = std::max(b, y);
      }
  return r < 0 ? cv::Rect() : cv::Rect(l, t, r - l + 1, b - t + 1);
}

class WorkingToCropTest : public ::testing::TestWithParam<DeskewCase> {};

TEST_P(WorkingToCropTest, MapsTheDeskewedBlockBackOntoItsPlace) {
  const DeskewCase& c = GetParam();
  // The working image before the de-skew: 240 x 80 after the region cut,
  // with blocks at the left end, the middle and the right end.
  const int w0 = 240, h0 = 80;
  const std::vector<cv::Rect> blocks = {{14, 18, 12, 40}, {110, 22, 14, 34}, {206, 16, 12, 44}};
  for (const cv::Rect& block : blocks) {
    SCOPED_TRACE(::testing::Message() << "block at " << block.x << "," << block.y);
    std::vector<unsigned char> img(static_cast<size_t>(w0) * h0, 230);
    for (int y = block.y; y < block.br().y; ++y)
      std::memset(&img[static_cast<size_t>(y) * w0 + block.x], 20, static_cast<size_t>(block.width));

    CSegmentation seg;
    std::vector<unsigned char> cur = img;
    int w = w0, h = h0;
    seg.m_bRotated = seg.m_bSheared = 0;
    seg.m_fAngleRotate = seg.m_fAngleShear = 0.0f;
    if (c.rotateSlope != 0.0f) {
      CRect plate(0, 0, w, h), second(0, 0, w, h);
      unsigned char* out = nullptr;
      int W = 0, H = 0;
      float angle = 0.0f;
      ASSERT_TRUE(Krio_RotatePlate_Release_FULL_2(cur.data(), w, h, nullptr, plate, second, c.rotateSlope, out, W, H,
                                                  1, angle, 0, 30, 5, 30));
      cur.assign(out, out + static_cast<size_t>(W) * H);
      delete[] out;
      w = W, h = H;
      seg.m_bRotated = 1;
      seg.m_fAngleRotate = angle;
    }
    if (c.shearSlope != 0.0f) {
      CRect first(0, 0, w, h), second(0, 0, w, h);
      unsigned char* out = nullptr;
      int W = 0, H = 0;
      float angle = 0.0f;
      ASSERT_TRUE(Krio_MoveLine_FULL_2(cur.data(), w, h, nullptr, c.shearSlope, W, H, out, first, second, 1, angle,
                                       0, 0, 30, 5, 0, 20));
      cur.assign(out, out + static_cast<size_t>(W) * H);
      delete[] out;
      w = W, h = H;
      seg.m_bSheared = 1;
      seg.m_fAngleShear = angle;
    }
    // What the normalisation records: the de-skew's ratios, the region cut
    // and the crop's size before the resampling.
    seg.m_nWidth = w;
    seg.m_nHeight = h;
    seg.m_dRatioX = static_cast<double>(w0) / w;
    seg.m_dRatioY = static_cast<double>(h0) / h;
    seg.m_nRegionX = c.regionX;
    seg.m_nRegionY = c.regionY;
    seg.m_nRegionCutW = 2 * c.regionX;
    seg.m_nRegionCutH = 2 * c.regionY;
    const int resampledW = w0 + seg.m_nRegionCutW, resampledH = h0 + seg.m_nRegionCutH;
    seg.m_nCropWidth = c.resample == 1 ? (resampledW + 1) / 2 : resampledW;
    seg.m_nCropHeight = c.resample == 2 ? 2 * resampledH - 1 : resampledH;

    const cv::Rect seen = InkOf(cur, w, h);
    ASSERT_GT(seen.area(), 0);
    const cv::Rect back = roadcheck::WorkingToCrop(seg, seen);
    // Where the block lies in the crop. The bound of a sheared or rotated
    // block is wider than the block, and mapped back wider again: the
    // mapped box holds the block, centred on it, and grows by no more than
    // the shear and rotation of the block's size on each side.
    const double kx = static_cast<double>(seg.m_nCropWidth) / resampledW;
    const double ky = static_cast<double>(seg.m_nCropHeight) / resampledH;
    const double x0 = (block.x + c.regionX) * kx, x1 = (block.br().x + c.regionX) * kx;
    const double y0 = (block.y + c.regionY) * ky, y1 = (block.br().y + c.regionY) * ky;
    const double rot = std::fabs(c.rotateSlope), shear = std::fabs(c.shearSlope);
    const double growX = (2 * shear * block.height + 2 * rot * block.height + 2) * kx;
    const double growY = (2 * rot * block.width + 2) * ky;
    EXPECT_NEAR((back.x + back.br().x) / 2.0, (x0 + x1) / 2, 1.5);
    EXPECT_NEAR((back.y + back.br().y) / 2.0, (y0 + y1) / 2, 1.5);
    EXPECT_LE(back.x, x0 + 1);
    EXPECT_GE(back.br().x, x1 - 1);
    EXPECT_LE(back.y, y0 + 1);
    EXPECT_GE(back.br().y, y1 - 1);
    EXPECT_LE(back.width, x1 - x0 + growX + 1);
    EXPECT_LE(back.height, y1 - y0 + growY + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deskews, WorkingToCropTest,
    ::testing::Values(DeskewCase{"Plain", 0.0f, 0.0f, 0, 0, 0}, DeskewCase{"CutAndWidthDoubled", 0.0f, 0.0f, 7, 5, 1},
                      DeskewCase{"CutAndRowsHalved", 0.0f, 0.0f, 7, 5, 2}, DeskewCase{"ShearRight", 0.0f, 0.2f, 0, 0, 0},
                      DeskewCase{"ShearLeft", 0.0f, -0.2f, 0, 0, 0}, DeskewCase{"RotateDown", 0.13f, 0.0f, 0, 0, 0},
                      DeskewCase{"RotateUp", -0.13f, 0.0f, 0, 0, 0}, DeskewCase{"RotateThenShear", 0.13f, -0.2f, 7, 5, 1},
                      DeskewCase{"RotateUpThenShear", -0.13f, 0.2f, 3, 2, 2}),
    [](const ::testing::TestParamInfo<DeskewCase>& info) { return std::string(info.param.name); });

}  // namespace
