// Plate normalisation: resampling, the light-plate test and lighting fix,
// the character height estimate and the row score of a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SegTestUtil.h"

using segtest::Image;

namespace {

// A plate whose ink covers little of its middle, as on real plates.
segtest::PlateStyle SparseStyle() {
  segtest::PlateStyle s;
  s.sx = 2;
  s.sy = 4;
  s.gap = 8;
  s.marginY = 16;
  return s;
}

// Segmenter holding img with the state NormalizeImage sets up before its tests.
void Prepare(CSegmentation& seg, Image& img) {
  segtest::LoadImages(seg, img);
  seg.m_bPlateWhite = 0;
  seg.m_pGroupChar->m_fCharHeight = static_cast<float>(img.h / 4);
  seg.m_rcPlate = CRect(1, 1, img.w - 1, img.h - 1);
  seg.m_pGroupChar->m_rcPlate = seg.m_rcPlate;
}

std::vector<unsigned char> Working(const CSegmentation& seg) {
  return std::vector<unsigned char>(seg.m_pGray, seg.m_pGray + seg.m_nWidth * seg.m_nHeight);
}

}  // namespace

TEST(PrepareNormalize, CropIsResampledToTheStandardAspect) {
  const struct {
    int w, h;
    int outW, outH;
  } cases[] = {
      {300, 100, 599, 100},  // ratio 3: width doubled
      {800, 100, 800, 50},   // ratio 8, wide and tall: every second row
      {400, 60, 799, 60},    // ratio 6 but low: width doubled
      {100, 221, 100, 111},  // taller than 220: every second row
      {90, 220, 179, 220},
      {1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    Image crop(c.w, c.h, 120);
    CSegmentation seg;
    segtest::LoadImages(seg, crop);
    seg.m_nRegionCutW = seg.m_nRegionCutH = -1;
    EXPECT_EQ(seg.NormalizeImage(seg.m_pGrayCopy, seg.m_nBufWidth, seg.m_nBufHeight, seg.m_pGray, seg.m_nWidth,
                                 seg.m_nHeight),
              1);
    ASSERT_EQ(seg.m_nWidth, c.outW) << c.w << "x" << c.h;
    ASSERT_EQ(seg.m_nHeight, c.outH) << c.w << "x" << c.h;
    EXPECT_EQ(seg.m_nBufWidth, c.outW);
    // A flat crop is neither inverted, cut nor straightened.
    for (unsigned char v : Working(seg)) ASSERT_EQ(v, 120);
    EXPECT_EQ(std::vector<unsigned char>(seg.m_pGrayCopy, seg.m_pGrayCopy + c.outW * c.outH), Working(seg));
    EXPECT_EQ(seg.m_bPlateWhite, 0);
    EXPECT_EQ(seg.m_nRegionCutW, 0);
    EXPECT_EQ(seg.m_nRegionCutH, 0);
    EXPECT_EQ(seg.m_dRatioX, 1.0);
    EXPECT_EQ(seg.m_dRatioY, 1.0);
    EXPECT_EQ(seg.m_bRotated, 0);
    EXPECT_EQ(seg.m_bSheared, 0);
    // Per-candidate reset of the group and the plate rectangle.
    EXPECT_EQ(seg.m_pGroupChar->m_fCharHeight, static_cast<float>(c.outH / 4));
    EXPECT_EQ(seg.m_pGroupChar->m_nRight, c.outW);
    EXPECT_EQ(seg.m_pGroupChar->m_nBottom, c.outH);
    EXPECT_EQ(seg.m_rcPlate.left, 1);
    EXPECT_EQ(seg.m_rcPlate.right, c.outW - 1);
    EXPECT_EQ(seg.m_rcPlate.bottom, c.outH - 1);
    EXPECT_EQ(seg.m_pGroupChar->m_rcPlate.right, c.outW - 1);
  }
}

TEST(PrepareNormalize, DoubledColumnsAreTheMeanOfTheirNeighbours) {
  // A 3 x 2 crop is too small to hold characters; only the resampling acts.
  Image crop(3, 2, 0);
  const unsigned char px[] = {10, 20, 41, 100, 50, 0};
  std::copy(px, px + 6, crop.px.begin());
  CSegmentation seg;
  segtest::LoadImages(seg, crop);
  seg.NormalizeImage(seg.m_pGrayCopy, 3, 2, seg.m_pGray, seg.m_nWidth, seg.m_nHeight);
  ASSERT_EQ(seg.m_nWidth, 5);
  ASSERT_EQ(seg.m_nHeight, 2);
  const std::vector<unsigned char> expected = {10, 15, 20, 30, 41, 100, 75, 50, 25, 0};
  EXPECT_EQ(Working(seg), expected);
}

TEST(PrepareNormalize, DarkCharactersLeaveThePlateAsItIs) {
  segtest::Plate plate = segtest::DrawPlate("1234567", SparseStyle());
  CSegmentation seg;
  Image img = plate.img;
  Prepare(seg, img);
  CRect rect(1, 1, img.w - 1, img.h - 1);
  EXPECT_EQ(seg.CheckPlateWhite(seg.m_pGray, img.w, img.h, 0, img.h / 4, seg.m_pGroupChar, rect), 0);
  EXPECT_EQ(seg.m_bPlateWhite, 0);
  EXPECT_EQ(Working(seg), plate.img.px);
  EXPECT_EQ(seg.m_rcPlate.left, 1);
  EXPECT_EQ(seg.m_rcPlate.bottom, img.h - 1);
}

TEST(PrepareNormalize, LightCharactersAreInvertedAroundTheirMeanGrey) {
  // Digits without holes, light on a dark ground.
  segtest::PlateStyle style;
  style.ground = 40;
  style.ink = 220;
  segtest::Plate plate = segtest::DrawPlate("1237512", style);
  CSegmentation seg;
  Image img = plate.img;
  Prepare(seg, img);
  CRect rect(1, 1, img.w - 1, img.h - 1);
  ASSERT_EQ(seg.CheckPlateWhite(seg.m_pGray, img.w, img.h, 0, img.h / 4, seg.m_pGroupChar, rect), 1);
  EXPECT_EQ(seg.m_bPlateWhite, 1);
  // The plate rectangle is the character row's box.
  EXPECT_EQ(rect.left, plate.textBox.left);
  EXPECT_EQ(rect.top, plate.textBox.top);
  EXPECT_EQ(rect.right, plate.textBox.right);
  EXPECT_EQ(rect.bottom, plate.textBox.bottom);
  EXPECT_EQ(seg.m_rcPlate.left, plate.textBox.left);
  EXPECT_EQ(seg.m_rcPlate.bottom, plate.textBox.bottom);
  // p -> max(0, 220 - p): the characters turn black, the ground light.
  for (int i = 0; i < img.w * img.h; ++i) ASSERT_EQ(seg.m_pGray[i], plate.img.px[i] == 220 ? 0 : 180) << i;
  // The group takes the row's character size (measured without the + 1).
  EXPECT_NEAR(seg.m_pGroupChar->m_fCharHeight, 27.0f, 1.0f);
  EXPECT_GT(seg.m_pGroupChar->m_fCharWidth, 8.0f);
}

TEST(PrepareNormalize, DarkRowOfThePlainImageVetoesTheInversion) {
  // Hollow dark boxes on a light ground: their lighter insides make a good row
  // of the inverted image, but the frames make one of the plain image, so the
  // plate is not taken for light characters on a dark ground.
  Image img(200, 60, 170);
  for (int k = 0; k < 7; ++k) {
    const int l = 20 + 24 * k;
    img.FillRect(l, 16, l + 15, 43, 40);
    img.FillRect(l + 3, 19, l + 12, 40, 230);
  }
  CSegmentation seg;
  Image work = img;
  Prepare(seg, work);
  CRect rect(1, 1, img.w - 1, img.h - 1);
  EXPECT_EQ(seg.CheckPlateWhite(seg.m_pGray, img.w, img.h, 0, img.h / 4, seg.m_pGroupChar, rect), 0);
  EXPECT_EQ(seg.m_bPlateWhite, 0);
  EXPECT_EQ(Working(seg), img.px);
  EXPECT_EQ(seg.m_rcPlate.left, 1);
  EXPECT_EQ(rect.left, 1);
}

TEST(PrepareNormalize, LightPlateScoreMustNotExceed13) {
  // The light plate's row of 7 scores 6.42 plus the count term
  // 7 x |1 - 7 / NumCharMajarity|: 12.997 with 115, 13.007 with 118.
  segtest::PlateStyle style;
  style.ground = 40;
  style.ink = 220;
  const segtest::Plate plate = segtest::DrawPlate("1237512", style);
  for (int majority : {115, 118}) {
    CSegmentation seg;
    Image img = plate.img;
    Prepare(seg, img);
    seg.m_pImageUtility->NumCharMajarity = majority;
    CRect rect(1, 1, img.w - 1, img.h - 1);
    const int light = majority == 115 ? 1 : 0;
    EXPECT_EQ(seg.CheckPlateWhite(seg.m_pGray, img.w, img.h, 0, img.h / 4, seg.m_pGroupChar, rect), light)
        << majority;
    EXPECT_EQ(seg.m_bPlateWhite, light) << majority;
    EXPECT_EQ(Working(seg) == plate.img.px, light == 0) << majority;
  }
}

TEST(PrepareNormalize, LightingGradientAlongTheRowIsEvenedOut) {
  // Brightness rising by half a grey level per column; five objects spread
  // over it, listed out of order.
  Image img(200, 40, 0);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) img.at(x, y) = static_cast<unsigned char>(100 + x / 2);
  CCharacterObjArr row;
  segtest::MakeRow(row, std::vector<CRect>{CRect(160, 5, 179, 34), CRect(0, 5, 19, 34), CRect(80, 5, 99, 34),
                                           CRect(40, 5, 59, 34), CRect(120, 5, 139, 34)});
  std::vector<unsigned char> mask(img.px.size(), 0);
  CSegmentation seg;
  EXPECT_EQ(seg.FixPlateByLight(img.data(), mask.data(), img.w, img.h, row, 1), 1);
  // The row is sorted by left edge.
  for (int k = 1; k < row.GetSize(); ++k) EXPECT_LT(row[k - 1].m_nLeft, row[k].m_nLeft);
  // The gradient is gone: every pixel is close to the brightest object's mean.
  const auto mm = std::minmax_element(img.px.begin(), img.px.end());
  EXPECT_LE(*mm.second - *mm.first, 3);
  EXPECT_NEAR(*mm.second, 100 + 169 / 2, 3);
}

TEST(PrepareNormalize, LightingFixNeedsAGradient) {
  Image img(120, 30, 90);
  const std::vector<unsigned char> before = img.px;
  std::vector<unsigned char> mask(img.px.size(), 0);
  CSegmentation seg;
  // Equal means: slope 0, nothing changes.
  CCharacterObjArr row;
  segtest::MakeRow(row, segtest::EvenBoxes(4, 5, 4, 15, 20, 10));
  EXPECT_EQ(seg.FixPlateByLight(img.data(), mask.data(), img.w, img.h, row, 0), 1);
  EXPECT_EQ(img.px, before);
  // Fewer than two objects: result 0.
  CCharacterObjArr one;
  segtest::MakeRow(one, segtest::EvenBoxes(1, 5, 4, 15, 20, 10));
  EXPECT_EQ(seg.FixPlateByLight(img.data(), mask.data(), img.w, img.h, one, 0), 0);
  EXPECT_EQ(img.px, before);
}

TEST(PrepareNormalize, CharacterHeightComesFromTheBestRow) {
  segtest::Plate plate = segtest::DrawPlate("1234567", SparseStyle());
  // A black patch in a corner, the group's inner rectangle on it.
  plate.img.FillRect(2, 2, 11, 11, 0);
  for (int mode = 0; mode <= 1; ++mode) {
    CSegmentation seg;
    Image img = plate.img;
    Prepare(seg, img);
    seg.m_pGroupChar->m_rcPlate = CRect(2, 2, 12, 12);
    const float before = seg.m_pGroupChar->m_fCharHeight;
    const int charH = static_cast<int>(before);
    const int found = seg.FindCharHeightandFixPlateByLight(seg.m_pGray, img.w, img.h, 2 * charH, charH,
                                                           seg.m_pGroupChar, seg.m_rcPlate, mode);
    if (mode == 0) {
      // Over the whole plate the characters are found: the height is theirs.
      EXPECT_EQ(found, 1);
      EXPECT_NEAR(seg.m_pGroupChar->m_fCharHeight, 27.0f, 1.0f);
    } else {
      // Thresholded on the black patch, no character is ink.
      EXPECT_EQ(found, 0);
      EXPECT_EQ(seg.m_pGroupChar->m_fCharHeight, before);
    }
  }
  // A blank plate keeps its height.
  CSegmentation seg;
  Image blank(140, 60, 200);
  Prepare(seg, blank);
  EXPECT_EQ(seg.FindCharHeightandFixPlateByLight(seg.m_pGray, blank.w, blank.h, 30, 15, seg.m_pGroupChar,
                                                 seg.m_rcPlate, 0),
            0);
  EXPECT_EQ(seg.m_pGroupChar->m_fCharHeight, 15.0f);
}

TEST(PrepareNormalize, CharacterHeightNeedsARowScoringAtMost12Point6) {
  // The row of 7 scores 8.92 plus the count term 7 x |1 - 7 / NumCharMajarity|:
  // 12.42 with 14, 12.65 with 15.
  const segtest::Plate plate = segtest::DrawPlate("1234567", SparseStyle());
  for (int majority : {7, 14, 15}) {
    CSegmentation seg;
    Image img = plate.img;
    Prepare(seg, img);
    seg.m_pImageUtility->NumCharMajarity = majority;
    const float before = seg.m_pGroupChar->m_fCharHeight;
    const int charH = static_cast<int>(before);
    const int found = seg.FindCharHeightandFixPlateByLight(seg.m_pGray, img.w, img.h, 2 * charH, charH,
                                                           seg.m_pGroupChar, seg.m_rcPlate, 0);
    EXPECT_EQ(found, majority == 15 ? 0 : 1) << majority;
    if (found) {
      EXPECT_NEAR(seg.m_pGroupChar->m_fCharHeight, 27.0f, 1.0f) << majority;
    } else {
      EXPECT_EQ(seg.m_pGroupChar->m_fCharHeight, before) << majority;
    }
  }
}

TEST(PrepareNormalize, RowScoreOfAWindow) {
  segtest::Plate plate = segtest::DrawPlate("1234567");
  Image bin = segtest::Binarise(plate.img);
  CSegmentation seg;
  const CRect& t = plate.textBox;
  // The window around the row scores it; 100 minus a small error.
  const int inside = seg.GetErrorObjectInRect(bin.data(), bin.w, bin.h, 18, 28, t.left - 2, t.right + 3, t.top - 2,
                                              t.bottom + 3);
  EXPECT_GT(inside, 80);
  EXPECT_LT(inside, 100);
  // No row in the window, or on a blank image: 0.
  EXPECT_EQ(seg.GetErrorObjectInRect(bin.data(), bin.w, bin.h, 18, 28, 0, bin.w, 0, t.top - 1), 0);
  Image blank(bin.w, bin.h, 255);
  EXPECT_EQ(seg.GetErrorObjectInRect(blank.data(), blank.w, blank.h, 18, 28, 0, blank.w, 0, blank.h), 0);
}

TEST(PrepareNormalize, DarkPlateBodyIsCutOutOfTheCrop) {
  // A light plate body with dark characters inside a dark crop.
  Image crop(160, 60, 30);
  crop.FillRect(20, 10, 139, 49, 200);
  for (int k = 0; k < 6; ++k) crop.FillRect(30 + 18 * k, 18, 37 + 18 * k, 41, 40);
  CSegmentation seg;
  segtest::LoadImages(seg, crop);
  seg.NormalizeImage(seg.m_pGrayCopy, crop.w, crop.h, seg.m_pGray, seg.m_nWidth, seg.m_nHeight);
  // Doubled to 319 x 60, the body spans columns 40..278 (the smoothing of
  // the region search may move its edges by a pixel or two); the cut keeps
  // it with margins of a tenth of its width and a fifth of its height.
  const int l = seg.m_pGroupChar->m_nLeft, r = seg.m_pGroupChar->m_nRight;
  const int t = seg.m_pGroupChar->m_nTop, b = seg.m_pGroupChar->m_nBottom;
  EXPECT_NEAR(l, 40, 3);
  EXPECT_NEAR(r, 278, 3);
  EXPECT_NEAR(t, 10, 3);
  EXPECT_NEAR(b, 49, 3);
  const int x0 = std::max(l - (r - l) / 10, 0), x1 = std::min(r + (r - l) / 10, 319);
  const int y0 = std::max(t - (b - t) / 5, 0), y1 = std::min(b + (b - t) / 5, 60);
  EXPECT_EQ(seg.m_nRegionX, x0);
  EXPECT_EQ(seg.m_nRegionY, y0);
  EXPECT_EQ(seg.m_nRegionCutW, 319 - (x1 - x0));
  EXPECT_EQ(seg.m_nRegionCutH, 60 - (y1 - y0));
  if (seg.m_bRotated == 0 && seg.m_bSheared == 0) {
    EXPECT_EQ(seg.m_nWidth, x1 - x0);
    EXPECT_EQ(seg.m_nHeight, y1 - y0);
    EXPECT_EQ(seg.m_dRatioX, 1.0);
    EXPECT_EQ(seg.m_dRatioY, 1.0);
  }
  EXPECT_DOUBLE_EQ(seg.m_dRatioX * seg.m_nWidth, x1 - x0);
  EXPECT_DOUBLE_EQ(seg.m_dRatioY * seg.m_nHeight, y1 - y0);
}
