// Enhancement and binarisation of the working plate.
#include <gtest/gtest.h>

#include <vector>

#include "ImageFilter.h"
#include "SegTestUtil.h"

using segtest::Image;

namespace {

// Segmenter holding img as its working image, with the plate rectangle
// covering the image and the given character height.
void Prepare(CSegmentation& seg, Image& img, float charH) {
  segtest::LoadImages(seg, img);
  seg.m_pGroupChar->m_fCharHeight = charH;
  seg.m_rcPlate = CRect(1, 1, img.w - 1, img.h - 1);
  seg.m_pGroupChar->m_rcPlate = seg.m_rcPlate;
}

// The enhancement table as the candidate driver builds it.
void BuildEnhanceTable(CSegmentation& seg) {
  seg.m_ppEnhanceTable = new unsigned char*[256];
  for (int i = 0; i < 256; ++i) seg.m_ppEnhanceTable[i] = new unsigned char[256];
  CalculateExitValue(seg.m_ppEnhanceTable, 255, 10);
}

// Binarises the working image with an all-counting care mask over the whole image.
std::vector<unsigned char> Threshold(CSegmentation& seg, Image& img, unsigned char* maskUnCare,
                                     unsigned char* care = nullptr) {
  std::vector<unsigned char> careAll(img.px.size(), 0);
  std::vector<unsigned char> out(img.px.size(), 77);
  unsigned char* pOut = out.data();
  EXPECT_EQ(seg.MonoImage_Multipurpose(img.data(), img.data(), maskUnCare, img.w, img.h, 20,
                                       CRect(0, 0, img.w, img.h), CRect(0, 0, img.w, img.h), pOut,
                                       care != nullptr ? care : careAll.data(), false),
            1);
  return out;
}

// 100 x 40 image: ground 200, a dark ink band (20 % of the pixels) and
// optional extra pixels.
Image InkOnGround() {
  Image img(100, 40, 200);
  img.FillRect(0, 0, 99, 7, 40);
  return img;
}

}  // namespace

TEST(PrepareBinarise, EnhancementSettings) {
  Image ramp(60, 30, 0);
  for (int y = 0; y < ramp.h; ++y)
    for (int x = 0; x < ramp.w; ++x) ramp.at(x, y) = static_cast<unsigned char>(60 + 2 * x + y);

  // Defaults: no enhancement, no standardisation.
  {
    CSegmentation seg;
    Image img = ramp;
    Prepare(seg, img, 12.0f);
    EXPECT_EQ(seg.EnhanceImage(seg.m_pGray, img.w, img.h), 1);
    EXPECT_EQ(std::vector<unsigned char>(seg.m_pGray, seg.m_pGray + img.w * img.h), ramp.px);
  }
  // Ratio enhancement of a flat image: every pixel reads table[100][100].
  {
    CSegmentation seg;
    Image img(60, 30, 100);
    Prepare(seg, img, 12.0f);
    BuildEnhanceTable(seg);
    seg.m_nUseFilterEnhance = 1;
    seg.EnhanceImage(seg.m_pGray, img.w, img.h);
    const unsigned char v = seg.m_ppEnhanceTable[100][100];
    EXPECT_EQ(v, 254);
    for (int i = 0; i < img.w * img.h; ++i) ASSERT_EQ(seg.m_pGray[i], v) << i;
  }
  // Standardisation of a flat image gives 128 everywhere.
  {
    CSegmentation seg;
    Image img(60, 30, 100);
    Prepare(seg, img, 12.0f);
    seg.m_nUseFilterStanda = 1;
    seg.EnhanceImage(seg.m_pGray, img.w, img.h);
    for (int i = 0; i < img.w * img.h; ++i) ASSERT_EQ(seg.m_pGray[i], 128) << i;
  }
}

TEST(PrepareBinarise, BorderRemovalKeepsTheSurroundOutOfTheStandardisation) {
  // A flat plate of 100 inside a bright surround of 220.
  Image img(80, 40, 220);
  img.FillRect(10, 8, 69, 31, 100);
  const CRect plate(10, 8, 70, 32);
  for (int removeBorder = 0; removeBorder <= 1; ++removeBorder) {
    CSegmentation seg;
    Image work = img;
    Prepare(seg, work, 12.0f);
    seg.m_rcPlate = plate;
    seg.m_nUseFilterStanda = 1;
    seg.m_nUseFilterReMoveBorder = removeBorder;
    seg.EnhanceImage(seg.m_pGray, work.w, work.h);
    // Next to the plate edge the surround raises the local mean unless it is replaced.
    const unsigned char edge = seg.m_pGray[10 * work.w + 11];
    if (removeBorder) {
      EXPECT_EQ(edge, 128);
      for (int y = 0; y < work.h; ++y)
        for (int x = 0; x < work.w; ++x) ASSERT_EQ(seg.m_pGray[y * work.w + x], 128) << x << "," << y;
    } else {
      EXPECT_LT(edge, 120);
    }
  }
}

TEST(PrepareBinarise, ThresholdSitsInTheEmptyStretchAboveTheInk) {
  // Threshold cap: a pixel of 150 is ink under the plateau threshold (196)
  // and ground once "MaxGrayforMono" caps the threshold at 100.
  const struct {
    int maxGray;
    unsigned char at150;
  } cases[] = {{255, 0}, {197, 0}, {151, 0}, {150, 255}, {100, 255}};
  for (const auto& c : cases) {
    Image img = InkOnGround();
    img.at(50, 20) = 150;
    CSegmentation seg;
    Prepare(seg, img, 20.0f);
    seg.m_pImageUtility->MaxGrayforMono = c.maxGray;
    std::vector<unsigned char> out = Threshold(seg, img, nullptr);
    EXPECT_EQ(out[20 * img.w + 50], c.at150) << c.maxGray;
    EXPECT_EQ(out[0], 0) << c.maxGray;
    EXPECT_EQ(out[39 * img.w + 99], 255) << c.maxGray;
  }
}

TEST(PrepareBinarise, ThresholdEdgeCases) {
  // A flat image has no stretch to search: the threshold is the low
  // percent's bin boundary, at or below the image's grey, so it is all ground.
  {
    Image img(50, 20, 100);
    CSegmentation seg;
    Prepare(seg, img, 20.0f);
    std::vector<unsigned char> out = Threshold(seg, img, nullptr);
    for (unsigned char v : out) ASSERT_EQ(v, 255);
  }
  // A threshold of 0 becomes 1: a black image is all ink.
  {
    Image img(50, 20, 0);
    CSegmentation seg;
    Prepare(seg, img, 20.0f);
    std::vector<unsigned char> out = Threshold(seg, img, nullptr);
    for (unsigned char v : out) ASSERT_EQ(v, 0);
  }
  // A negative cap also gives the threshold 1.
  {
    Image img = InkOnGround();
    img.FillRect(0, 0, 9, 0, 0);
    CSegmentation seg;
    Prepare(seg, img, 20.0f);
    seg.m_pImageUtility->MaxGrayforMono = -5;
    std::vector<unsigned char> out = Threshold(seg, img, nullptr);
    EXPECT_EQ(out[0], 0);            // 0 < 1
    EXPECT_EQ(out[1 * img.w], 255);  // 40 >= 1
  }
}

TEST(PrepareBinarise, CareAndIgnoreMasks) {
  // Ink 40 (20 %), a grey band of 120 (20 %) and ground 200.
  Image img = InkOnGround();
  img.FillRect(0, 8, 99, 15, 120);
  const int band = 10 * img.w + 5;

  // Counted, the band fills the low percents and the threshold drops below it.
  {
    CSegmentation seg;
    Prepare(seg, img, 20.0f);
    std::vector<unsigned char> out = Threshold(seg, img, nullptr);
    EXPECT_EQ(out[band], 255);
    EXPECT_EQ(out[0], 0);
  }
  // Left out of the count by the care mask, the threshold rises above it.
  {
    CSegmentation seg;
    Prepare(seg, img, 20.0f);
    std::vector<unsigned char> care(img.px.size(), 0);
    for (int y = 8; y <= 15; ++y)
      for (int x = 0; x < img.w; ++x) care[y * img.w + x] = 255;
    std::vector<unsigned char> out = Threshold(seg, img, nullptr, care.data());
    EXPECT_EQ(out[band], 0);
    EXPECT_EQ(out[0], 0);
  }
  // The ignore-mask turns its pixels into ground whatever their grey.
  {
    CSegmentation seg;
    Prepare(seg, img, 20.0f);
    std::vector<unsigned char> ignore(img.px.size(), 0);
    ignore[3] = 255;
    ignore[4] = 254;
    std::vector<unsigned char> out = Threshold(seg, img, ignore.data());
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[4], 0);
  }
}

TEST(PrepareBinarise, IgnoreMaskModes) {
  segtest::Plate plate = segtest::DrawPlate("1234567");
  plate.img.FillRect(2, 2, 6, 6, 245);                                     // glare spots on the ground
  plate.img.FillRect(2, plate.img.h - 7, 6, plate.img.h - 3, 252);
  const int n = plate.img.w * plate.img.h;
  const int glare = 4 * plate.img.w + 4, glare2 = (plate.img.h - 5) * plate.img.w + 4;
  int ink = -1;
  for (int i = 0; i < n && ink < 0; ++i)
    if (plate.img.px[i] == 40) ink = i;

  // Mode 0 (the default): no ignore-mask.
  {
    CSegmentation seg;
    EXPECT_EQ(seg.m_nMaskMode, 0);
    Image img = plate.img;
    Prepare(seg, img, 28.0f);
    seg.CalFilterReMovePixelUncare(seg.m_pGrayCopy, img.w, img.h);
    EXPECT_EQ(seg.m_pMaskUnCare, nullptr);
  }
  // Mode 2: pixels above "MaxGrayforMono" are ignored.
  {
    CSegmentation seg;
    Image img = plate.img;
    Prepare(seg, img, 28.0f);
    seg.m_nMaskMode = 2;
    seg.m_pImageUtility->MaxGrayforMono = 200;
    seg.CalFilterReMovePixelUncare(seg.m_pGrayCopy, img.w, img.h);
    ASSERT_NE(seg.m_pMaskUnCare, nullptr);
    for (int i = 0; i < n; ++i) ASSERT_EQ(seg.m_pMaskUnCare[i], img.px[i] > 200 ? 255 : 0) << i;
  }
  // Mode 1: pixels well above the characters' grey (40) are ignored; how far
  // above is "ExpandGrayThresh", and the limit never exceeds 250.
  const struct {
    int expand;
    unsigned char ground, glare, glare2;
  } cases[] = {{30, 255, 255, 255}, {180, 0, 255, 255}, {215, 0, 0, 255}, {400, 0, 0, 255}};
  for (const auto& c : cases) {
    CSegmentation seg;
    Image img = plate.img;
    Prepare(seg, img, 28.0f);
    seg.m_nMaskMode = 1;
    seg.m_pImageUtility->ExpandGrayThresh = c.expand;
    seg.CalFilterReMovePixelUncare(seg.m_pGrayCopy, img.w, img.h);
    ASSERT_NE(seg.m_pMaskUnCare, nullptr);
    EXPECT_EQ(seg.m_pMaskUnCare[ink], 0) << c.expand;
    EXPECT_EQ(seg.m_pMaskUnCare[1 * img.w + 1], c.ground) << c.expand;
    EXPECT_EQ(seg.m_pMaskUnCare[glare], c.glare) << c.expand;
    EXPECT_EQ(seg.m_pMaskUnCare[glare2], c.glare2) << c.expand;
  }
}

TEST(PrepareBinarise, CareMaskLeavesLongLinesOut) {
  // A plate with a long dark bar under the characters.
  segtest::PlateStyle style;
  style.marginY = 14;
  segtest::Plate plate = segtest::DrawPlate("1234567", style);
  Image img = plate.img;
  const int barY = plate.textBox.bottom + 6;
  img.FillRect(8, barY, img.w - 9, barY + 2, 10);  // darker than the characters, as a frame often is

  CSegmentation seg;
  Prepare(seg, img, 28.0f);
  std::vector<unsigned char> care(img.px.size(), 0);
  EXPECT_EQ(seg.GetMaskCare(seg.m_pGray, img.w, img.h, 7, 13, care.data(), 0), 1);
  // The bar is ignored, the characters count.
  for (int x = 20; x < img.w - 20; ++x) ASSERT_EQ(care[(barY + 1) * img.w + x], 255) << x;
  const CRect& b = plate.boxes[2];
  int counted = 0, ink = 0;
  for (int y = b.top; y <= b.bottom; ++y)
    for (int x = b.left; x <= b.right; ++x)
      if (img.at(x, y) == 40) {
        ++ink;
        counted += care[y * img.w + x] == 0 ? 1 : 0;
      }
  EXPECT_EQ(counted, ink);
}

TEST(PrepareBinarise, PlateBinarisationClampsThePlateRectangles) {
  // Plates of several heights against the character height, the plate
  // rectangles reaching past the image: the rectangles end up inside the
  // image and every character pixel is ink.
  const struct {
    int w, h;
    float charH;
  } cases[] = {{160, 30, 40.0f}, {200, 80, 40.0f}, {200, 80, 12.0f}, {300, 90, 70.0f}};
  for (const auto& c : cases) {
    Image img(c.w, c.h, 190);
    // Strokes 5 pixels wide: the ink stays under a third of the row's box, as
    // on a real plate.
    for (int k = 0; k < 6; ++k) img.FillRect(12 + 22 * k, c.h / 4, 16 + 22 * k, c.h - c.h / 4, 50);
    CSegmentation seg;
    Prepare(seg, img, c.charH);
    seg.m_rcPlate = CRect(-5, -3, c.w + 4, c.h + 9);
    seg.m_pGroupChar->m_rcPlate = CRect(-1, 2, c.w + 1, c.h + 1);
    std::vector<unsigned char> out(img.px.size(), 77);
    EXPECT_EQ(seg.DoMonoPlate(seg.m_pGrayCopy, seg.m_pGray, nullptr, img.w, img.h, out.data(), false), 1);
    EXPECT_GE(seg.m_rcPlate.left, 0);
    EXPECT_GE(seg.m_rcPlate.top, 0);
    EXPECT_LE(seg.m_rcPlate.right, c.w);
    EXPECT_LE(seg.m_rcPlate.bottom, c.h);
    const CRect& inner = seg.m_pGroupChar->m_rcPlate;
    EXPECT_EQ(inner.left, 0);
    EXPECT_EQ(inner.top, 2);
    EXPECT_EQ(inner.right, c.w);
    EXPECT_EQ(inner.bottom, c.h);
    for (int i = 0; i < img.w * img.h; ++i) {
      ASSERT_TRUE(out[i] == 0 || out[i] == 255) << i;
      if (img.px[i] == 50) {
        ASSERT_EQ(out[i], 0) << c.w << "x" << c.h << " pixel " << i;
      }
    }
  }
}

TEST(PrepareBinarise, BinaryPlateMarksTheCharacters) {
  // Thin strokes: the ink stays well under a third of the characters' box,
  // as on a real plate.
  segtest::PlateStyle style;
  style.sx = 2;
  style.gap = 8;
  segtest::Plate plate = segtest::DrawPlate("1234567", style);
  CSegmentation seg;
  Image img = plate.img;
  Prepare(seg, img, 28.0f);
  EXPECT_EQ(seg.MonoImage(seg.m_pGrayCopy, seg.m_pGray, img.w, img.h, seg.m_pBinary), 1);
  const Image expected = segtest::Binarise(plate.img);
  int wrong = 0;
  for (int i = 0; i < img.w * img.h; ++i) wrong += seg.m_pBinary[i] != expected.px[i] ? 1 : 0;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(seg.m_pMaskUnCare, nullptr);
}

TEST(PrepareBinarise, PlateRemovalCheck) {
  // Dense speckle is no plate.
  {
    Image img(200, 60, 200);
    for (int y = 4; y < 56; y += 6)
      for (int x = 4; x < 196; x += 6) img.FillRect(x, y, x + 1, y + 1, 30);
    CSegmentation seg;
    Prepare(seg, img, 15.0f);
    EXPECT_EQ(seg.isRemovePlate(seg.m_pGray, img.w, img.h), 1);
  }
  // A row of characters is; the group's inner rectangle becomes its box.
  {
    segtest::Plate plate = segtest::DrawPlate("1234567");
    CSegmentation seg;
    Image img = plate.img;
    Prepare(seg, img, 28.0f);
    EXPECT_EQ(seg.isRemovePlate(seg.m_pGray, img.w, img.h), 0);
    const CRect& inner = seg.m_pGroupChar->m_rcPlate;
    EXPECT_NEAR(inner.left, plate.textBox.left, 2);
    EXPECT_NEAR(inner.right, plate.textBox.right, 2);
    EXPECT_NEAR(inner.top, plate.textBox.top, 2);
    EXPECT_NEAR(inner.bottom, plate.textBox.bottom, 2);
  }
  // A blank plate has no row.
  {
    Image img(200, 60, 200);
    CSegmentation seg;
    Prepare(seg, img, 15.0f);
    EXPECT_EQ(seg.isRemovePlate(seg.m_pGray, img.w, img.h), 1);
  }
}

TEST(PrepareBinarise, ThresholdSearchWindowOfPercents) {
  // Ink 40 on ground 200: the threshold is searched between two percents of
  // the counted pixels, 10 and 35, or 5 and 30 for a light plate or a flagged
  // call once "checkdownpercenmono" is set. Once the ink exceeds the upper
  // percent the search ends on the ink's own bin, whose lowest level is the
  // ink's grey: nothing lies below the threshold and no pixel is ink.
  const struct {
    int inkRows;  // of 40: 8 = 20 %, 12 = 30 %, 13 = 32.5 %, 14 = 35 %, 15 = 37.5 %
    int checkdown;
    int light;
    bool flag;
    bool inkFound;
  } cases[] = {
      {8, 0, 0, false, true},  {8, 1, 1, false, true},   {8, 1, 0, true, true},    {12, 1, 1, false, true},
      {13, 0, 0, false, true}, {13, 0, 1, true, true},   {13, 1, 0, false, true},  {13, 1, 1, false, false},
      {13, 1, 0, true, false}, {14, 0, 0, false, true},  {15, 0, 0, false, false}, {15, 0, 1, true, false},
      {15, 1, 0, false, false},
  };
  for (const auto& c : cases) {
    Image img(100, 40, 200);
    img.FillRect(0, 0, 99, c.inkRows - 1, 40);
    CSegmentation seg;
    Prepare(seg, img, 20.0f);
    seg.m_pImageUtility->checkdownpercenmono = c.checkdown;
    seg.m_bPlateWhite = c.light;
    std::vector<unsigned char> care(img.px.size(), 0);
    std::vector<unsigned char> out(img.px.size(), 77);
    unsigned char* pOut = out.data();
    ASSERT_EQ(seg.MonoImage_Multipurpose(img.data(), img.data(), nullptr, img.w, img.h, 20, CRect(0, 0, img.w, img.h),
                                         CRect(0, 0, img.w, img.h), pOut, care.data(), c.flag),
              1);
    const char* what = c.inkFound ? "ink expected" : "no ink expected";
    EXPECT_EQ(out[0], c.inkFound ? 0 : 255) << c.inkRows << " rows, " << c.checkdown << c.light << c.flag << ": " << what;
    EXPECT_EQ(out[39 * img.w + 99], 255) << c.inkRows;
  }
}

TEST(PrepareBinarise, CareMaskNarrowsThePlateRectangleToAWideRow) {
  // The row found in the local binarisation replaces the plate rectangle
  // when it is more than 1.5 character heights wide; the threshold is then
  // taken over the row's box.
  const struct {
    const char* text;
    bool replaced;
  } cases[] = {{"1234567", true}, {"11", false}};
  for (const auto& c : cases) {
    segtest::PlateStyle style;
    style.gap = 2;
    segtest::Plate plate = segtest::DrawPlate(c.text, style);
    CSegmentation seg;
    Image img = plate.img;
    Prepare(seg, img, 28.0f);
    const CRect before = seg.m_rcPlate;
    std::vector<unsigned char> care(img.px.size(), 0);
    seg.GetMaskCare(seg.m_pGray, img.w, img.h, 7, 13, care.data(), 0);
    const CRect& r = seg.m_rcPlate;
    if (c.replaced) {
      EXPECT_NEAR(r.left, plate.textBox.left, 2) << c.text;
      EXPECT_NEAR(r.right, plate.textBox.right, 2) << c.text;
      EXPECT_NEAR(r.top, plate.textBox.top, 2) << c.text;
      EXPECT_NEAR(r.bottom, plate.textBox.bottom, 2) << c.text;
    } else {
      EXPECT_EQ(r.left, before.left) << c.text;
      EXPECT_EQ(r.right, before.right) << c.text;
      EXPECT_EQ(r.top, before.top) << c.text;
      EXPECT_EQ(r.bottom, before.bottom) << c.text;
    }
  }
}
