// Region scaling and plate border: the cut of the bright plate body, the
// plate border step and the class's rectangle copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SegTestUtil.h"

using segtest::Image;

namespace {

// Copy of the window (right and bottom exclusive) of img.
std::vector<unsigned char> Window(const Image& img, int x0, int y0, int x1, int y1) {
  std::vector<unsigned char> v;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) v.push_back(img.at(x, y));
  return v;
}

// A 200 x 60 crop: dark surround, one bright plate body (inclusive box).
Image BrightBody(int l, int t, int r, int b) {
  Image img(200, 60, 30);
  img.FillRect(l, t, r, b, 200);
  return img;
}

// Segmenter holding img as its working image, with the state NormalizeImage
// leaves before the region cut.
void Prepare(CSegmentation& seg, Image& img) {
  segtest::LoadImages(seg, img);
  seg.m_bPlateWhite = 0;
  seg.m_pGroupChar->m_fCharHeight = static_cast<float>(img.h / 4);
  seg.m_rcPlate = CRect(1, 1, img.w - 1, img.h - 1);
  seg.m_pGroupChar->m_rcPlate = seg.m_rcPlate;
}

}  // namespace

TEST(PrepareRegion, RectangleCopyClampsAndFallsBackToTheWholeImage) {
  Image img(7, 5, 0);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) img.at(x, y) = static_cast<unsigned char>(10 * y + x);
  const struct {
    CRect rect;
    int x0, y0, x1, y1;  // expected window
  } cases[] = {
      {CRect(1, 1, 4, 3), 1, 1, 4, 3},
      {CRect(-3, -2, 20, 2), 0, 0, 7, 2},    // clamped to the image
      {CRect(2, 2, 2, 4), 0, 0, 7, 5},       // empty: whole image
      {CRect(5, 1, 2, 4), 0, 0, 7, 5},       // inverted horizontally
      {CRect(5, 4, 2, 1), 0, 0, 7, 5},       // inverted both ways
      {CRect(0, 0, 0, 0), 0, 0, 7, 5},
  };
  CSegmentation seg;
  unsigned char* out = new unsigned char[3];  // a previous buffer is released by the copy
  for (const auto& c : cases) {
    int outW = -1, outH = -1;
    EXPECT_EQ(seg.Krio_GetDataInRectOfImage(img.data(), img.w, img.h, c.rect, outW, outH, out), 1);
    ASSERT_EQ(outW, c.x1 - c.x0) << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
    ASSERT_EQ(outH, c.y1 - c.y0);
    EXPECT_EQ(std::vector<unsigned char>(out, out + outW * outH), Window(img, c.x0, c.y0, c.x1, c.y1));
  }
  delete[] out;
}

TEST(PrepareRegion, BrightBodyIsCutOutWithAMargin) {
  Image img = BrightBody(20, 10, 179, 49);
  CSegmentation seg;
  Prepare(seg, img);
  unsigned char* out = nullptr;
  int outW = 0, outH = 0;
  ASSERT_EQ(seg.ScalImageByFindRegion(seg.m_pGray, img.w, img.h, out, outW, outH), 1);
  // The group box is the bright region's box in the crop's coordinates (the
  // smoothing may move its edges by a pixel or two).
  const int l = seg.m_pGroupChar->m_nLeft, r = seg.m_pGroupChar->m_nRight;
  const int t = seg.m_pGroupChar->m_nTop, b = seg.m_pGroupChar->m_nBottom;
  EXPECT_NEAR(l, 20, 3);
  EXPECT_NEAR(r, 179, 3);
  EXPECT_NEAR(t, 10, 3);
  EXPECT_NEAR(b, 49, 3);
  // Margins of a tenth of the width and a fifth of the height, clipped to the crop.
  const int x0 = std::max(l - (r - l) / 10, 0), x1 = std::min(r + (r - l) / 10, img.w);
  const int y0 = std::max(t - (b - t) / 5, 0), y1 = std::min(b + (b - t) / 5, img.h);
  EXPECT_EQ(seg.m_nRegionX, x0);
  EXPECT_EQ(seg.m_nRegionY, y0);
  ASSERT_EQ(outW, x1 - x0);
  ASSERT_EQ(outH, y1 - y0);
  EXPECT_EQ(std::vector<unsigned char>(out, out + outW * outH), Window(img, x0, y0, x1, y1));
  // The plate rectangle is the region box in the cut's coordinates.
  EXPECT_EQ(seg.m_rcPlate.left, l - x0);
  EXPECT_EQ(seg.m_rcPlate.top, t - y0);
  EXPECT_EQ(seg.m_rcPlate.right, r - x0);
  EXPECT_EQ(seg.m_rcPlate.bottom, b - y0);
  EXPECT_EQ(seg.m_pGroupChar->m_rcPlate.left, seg.m_rcPlate.left);
  EXPECT_EQ(seg.m_pGroupChar->m_rcPlate.bottom, seg.m_rcPlate.bottom);
  delete[] out;
}

TEST(PrepareRegion, RegionsThatAreNotAPlateBodyAreNotCut) {
  const struct {
    const char* what;
    int l, t, r, b;
    bool hollow;
  } cases[] = {
      {"covers the crop", 2, 3, 197, 56, false},
      {"too square", 60, 10, 115, 49, false},   // 56 x 40
      {"too narrow", 80, 20, 119, 39, false},   // 40 wide: under a quarter of the crop
      {"less than half filled", 20, 10, 179, 49, true},
      {"margins reach every edge", 5, 8, 194, 52, false},
  };
  for (const auto& c : cases) {
    Image img = BrightBody(c.l, c.t, c.r, c.b);
    if (c.hollow) img.FillRect(c.l + 4, c.t + 4, c.r - 4, c.b - 4, 30);
    CSegmentation seg;
    Prepare(seg, img);
    unsigned char* out = nullptr;
    int outW = 0, outH = 0;
    EXPECT_EQ(seg.ScalImageByFindRegion(seg.m_pGray, img.w, img.h, out, outW, outH), 2) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_EQ(seg.m_nRegionX, 0) << c.what;
    delete[] out;
  }
  // When only the margins stop the cut, the plate rectangle is already the body's box.
  Image img = BrightBody(5, 8, 194, 52);
  CSegmentation seg;
  Prepare(seg, img);
  unsigned char* out = nullptr;
  int outW = 0, outH = 0;
  ASSERT_EQ(seg.ScalImageByFindRegion(seg.m_pGray, img.w, img.h, out, outW, outH), 2);
  EXPECT_NEAR(seg.m_rcPlate.left, 5, 3);
  EXPECT_NEAR(seg.m_rcPlate.top, 8, 3);
  EXPECT_NEAR(seg.m_rcPlate.right, 194, 3);
  EXPECT_NEAR(seg.m_rcPlate.bottom, 52, 3);
}

TEST(PrepareRegion, LightPlateOrNoBrightRegionLeavesEverything) {
  {
    Image img = BrightBody(20, 10, 179, 49);
    CSegmentation seg;
    Prepare(seg, img);
    seg.m_bPlateWhite = 1;
    unsigned char* out = nullptr;
    int outW = 0, outH = 0;
    EXPECT_EQ(seg.ScalImageByFindRegion(seg.m_pGray, img.w, img.h, out, outW, outH), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(seg.m_rcPlate.left, 1);
    EXPECT_EQ(seg.m_rcPlate.right, 199);
  }
  {
    Image img(200, 60, 90);  // uniform: nothing is brighter than the rest
    CSegmentation seg;
    Prepare(seg, img);
    unsigned char* out = nullptr;
    int outW = 0, outH = 0;
    EXPECT_EQ(seg.ScalImageByFindRegion(seg.m_pGray, img.w, img.h, out, outW, outH), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(seg.m_rcPlate.bottom, 59);
  }
}

TEST(PrepareRegion, BodyHoldingTheCharacterRowBeatsALargerBlankOne) {
  // Two bright bodies; the larger one is blank, the smaller holds a row of digits.
  Image img(320, 80, 30);
  img.FillRect(4, 8, 151, 71, 200);  // blank, 148 x 64
  segtest::PlateStyle style;
  style.sx = 2;
  style.sy = 4;
  style.gap = 4;
  style.marginX = 6;
  style.marginY = 8;
  segtest::Plate plate = segtest::DrawPlate("123456", style);
  const int px = 315 - plate.img.w, py = 20;
  segtest::Paste(img, plate.img, px, py);

  CSegmentation seg;
  Prepare(seg, img);
  seg.m_pGroupChar->m_fCharHeight = 28.0f;
  unsigned char* out = nullptr;
  int outW = 0, outH = 0;
  ASSERT_EQ(seg.ScalImageByFindRegion(seg.m_pGray, img.w, img.h, out, outW, outH), 1);
  // The cut is taken around the plate with the characters.
  EXPECT_GT(seg.m_nRegionX, 151);
  EXPECT_LE(seg.m_nRegionX, px);
  EXPECT_GE(seg.m_pGroupChar->m_nLeft, px - 2);
  EXPECT_LE(seg.m_pGroupChar->m_nRight, px + plate.img.w + 1);
  delete[] out;
}

TEST(PrepareRegion, PlateBorderStep) {
  segtest::PlateStyle style;
  style.frame = 3;
  style.marginX = 14;
  segtest::Plate plate = segtest::DrawPlate("1234567", style);
  Image framed(plate.img.w + 40, plate.img.h + 20, 90);
  segtest::Paste(framed, plate.img, 20, 10);
  const CRect start(1, 1, framed.w - 1, framed.h - 1);

  // A light plate only has its rectangle clamped to the image.
  {
    CSegmentation seg;
    segtest::LoadImages(seg, framed);
    seg.m_bPlateWhite = 1;
    seg.m_rcPlate = CRect(-4, -2, framed.w + 3, framed.h);
    EXPECT_EQ(seg.FindBorderPlateAndZoom(), 1);
    EXPECT_EQ(seg.m_rcPlate.left, 0);
    EXPECT_EQ(seg.m_rcPlate.top, 0);
    EXPECT_EQ(seg.m_rcPlate.right, framed.w - 1);
    EXPECT_EQ(seg.m_rcPlate.bottom, framed.h - 1);
  }
  // With "UseNewBorder" set the rectangle stays.
  {
    CSegmentation seg;
    segtest::LoadImages(seg, framed);
    seg.m_pImageUtility->UseNewBorder = 1;
    seg.m_rcPlate = start;
    EXPECT_EQ(seg.FindBorderPlateAndZoom(), 1);
    EXPECT_EQ(seg.m_rcPlate.left, start.left);
    EXPECT_EQ(seg.m_rcPlate.right, start.right);
    EXPECT_EQ(seg.m_rcPlate.top, start.top);
    EXPECT_EQ(seg.m_rcPlate.bottom, start.bottom);
  }
  // Otherwise the border search of the working image narrows it.
  {
    CSegmentation seg;
    segtest::LoadImages(seg, framed);
    seg.m_rcPlate = start;
    seg.m_fAngleRotate = 0.0f;
    CRect expected = start;
    CImageUtility util;
    util.Krio_InitExpArr();
    util.Krio_GetBorderPlate(framed.data(), framed.w, framed.h, expected, 0.0f);
    EXPECT_EQ(seg.FindBorderPlateAndZoom(), 1);
    EXPECT_EQ(seg.m_rcPlate.left, expected.left);
    EXPECT_EQ(seg.m_rcPlate.right, expected.right);
    EXPECT_EQ(seg.m_rcPlate.top, expected.top);
    EXPECT_EQ(seg.m_rcPlate.bottom, expected.bottom);
    EXPECT_TRUE(expected.left != start.left || expected.right != start.right || expected.top != start.top ||
                expected.bottom != start.bottom)
        << "the framed plate should move the border";
  }
}

TEST(PrepareRegion, ThresholdRuleTakesTheLastSparsestStretchOrFollowsNearEqualOnes) {
  // A crop that brightens from right to left, two columns per grey level;
  // the level 129 (smoothed-inverse bin 32) has one column only, so the
  // three-bin stretches at bins 30..32 .. 32..34 are the sparsest, 1/24
  // below all others. SelectThreshNew 1 takes the last of the equal
  // minima: T = 31 + 3 = 34, and the bright body ends where the smoothed
  // inverse reaches 4 x 34 = 136 (column 271). With 0 every later stretch
  // is within a twentieth of the best so far: T follows them to the 90th
  // percentile and the bright area covers the crop, which is not cut.
  std::vector<int> inv;
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < (v == 129 ? 1 : 2); ++k) inv.push_back(v);
  for (int key : {0, 1}) {
    SCOPED_TRACE(key);
    Image img(static_cast<int>(inv.size()), 60, 0);
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) img.at(x, y) = static_cast<unsigned char>(255 - inv[static_cast<size_t>(x)]);
    CSegmentation seg;
    Prepare(seg, img);
    seg.m_pImageUtility->SelectThreshNew = key;
    unsigned char* out = nullptr;
    int outW = 0, outH = 0;
    const int result = seg.ScalImageByFindRegion(seg.m_pGray, img.w, img.h, out, outW, outH);
    if (key == 1) {
      EXPECT_EQ(result, 1);
      EXPECT_NEAR(seg.m_pGroupChar->m_nRight, 271, 1);
    } else {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(out, nullptr);
    }
    delete[] out;
  }
}
