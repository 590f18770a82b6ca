// Skew and shear correction: the rectangle clamp, the contrast measure, the
// largest-piece filter, the per-object slope measure and the rotation and
// shear of a plate crop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImageFilter.h"
#include "SegTestUtil.h"

using segtest::Image;

namespace {

// A 300 x 80 grey plate of seven box characters (15 x 35, strokes 4 wide).
// The row climbs by `slope` per column; every character leans by `lean`
// columns per row (positive: the top is shifted to the right).
Image SlantedPlate(float slope, float lean) {
  Image img(300, 80, 200);
  for (int i = 0; i < 7; ++i) {
    const int x = 50 + i * 30;
    const int y = 25 + static_cast<int>(std::lround((x + 8 - 150) * slope));
    for (int yy = 0; yy < 35; ++yy) {
      const int dx = static_cast<int>(std::lround((17 - yy) * lean));
      for (int xx = 0; xx < 15; ++xx)
        if (xx < 4 || xx >= 11 || yy < 4 || yy >= 31) img.at(x + xx + dx, y + yy) = 30;
    }
  }
  return img;
}

// Adds a dark frame bar 4 rows thick from column 40 to 259 with the given slope.
void AddBar(Image& img, float slope) {
  for (int x = 40; x < 260; ++x) {
    const int y0 = 8 + static_cast<int>(std::lround((x - 150) * slope));
    for (int y = y0; y < y0 + 4; ++y)
      if (y >= 0 && y < img.h) img.at(x, y) = 30;
  }
}

struct Corrected {
  int result = -1;
  int w = 0, h = 0;
  int rotated = -1, sheared = -1;
  float angleRotate = -99.0f, angleShear = -99.0f;
  std::vector<unsigned char> px;
};

class FindingSkewTest : public ::testing::Test {
 protected:
  void Configure(const std::vector<std::string>& lines = {}) {
    recog_double::ScriptLoad(1);
    ASSERT_EQ(segtest::Configure(seg, segtest::IniText(lines)), 1);
  }

  // Runs the correction on img as NormalizeImage does, with the state it leaves.
  Corrected Run(Image& img, float charHeight = 20.0f, int doRotate = 1, int doShear = 1, int matrixBias = 0) {
    segtest::LoadImages(seg, img);
    seg.m_pGroupChar->m_fCharHeight = charHeight;
    if (!plateSet) seg.m_rcPlate = CRect(1, 1, img.w - 1, img.h - 1);
    Corrected c;
    unsigned char* out = new unsigned char[16];  // a previous buffer is released
    c.result = seg.RotateAndPush(seg.m_pGray, img.w, img.h, 3, 40, out, c.w, c.h, c.rotated, c.sheared,
                                 c.angleRotate, c.angleShear, doRotate, doShear, matrixBias);
    c.px.assign(out, out + c.w * c.h);
    delete[] out;
    return c;
  }

  recog_double::Guard guard;
  CSegmentation seg;
  bool plateSet = false;
};

}  // namespace

TEST(FindingSkewHelpers, RectangleClampKeepsEachSideInItsRange) {
  const struct {
    CRect in;
    int minX, minY, maxX, maxY;
    CRect out;
  } cases[] = {
      {CRect(-5, -5, 500, 500), 0, 0, 300, 80, CRect(0, 0, 300, 80)},
      {CRect(10, 20, 30, 40), 0, 0, 300, 80, CRect(10, 20, 30, 40)},
      {CRect(400, 90, -3, -1), 0, 0, 300, 80, CRect(300, 80, 0, 0)},
      // Empty ranges: the upper bound wins for left and top, the lower one for right and bottom.
      {CRect(5, 5, 5, 5), 8, 9, 3, 2, CRect(3, 2, 8, 9)},
  };
  for (const auto& c : cases) {
    CRect r = c.in;
    StandarRect_ImageFilterS(r, c.minX, c.minY, c.maxX, c.maxY);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

TEST(FindingSkewHelpers, ContrastIsTheMeanDeviationFromTheLocalMean) {
  CSegmentation seg;
  CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache = seg.m_pImageUtility->m_arrDataAver[0];
  // The radius follows the character height: half of it within 15..32, kept
  // below half the image height.
  const struct {
    int w, h, charHeight, radius;
  } cases[] = {
      {90, 70, 20, 15},   // 10 raised to 15
      {90, 70, 44, 22},
      {90, 70, 100, 32},  // capped at 32
      {90, 40, 44, 18},   // (h - 1) / 2 = 19 <= 22
      {90, 60, 100, 28},  // (h - 1) / 2 = 29 <= 32
  };
  for (const auto& c : cases) {
    Image img(c.w, c.h, 0);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) img.at(x, y) = static_cast<unsigned char>((x * 7 + y * 13 + (x * y) % 11) % 256);
    // Reference: box mean with the window clipped at the borders.
    long long sum = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        int s = 0, n = 0;
        for (int yy = std::max(0, y - c.radius); yy <= std::min(c.h - 1, y + c.radius); ++yy)
          for (int xx = std::max(0, x - c.radius); xx <= std::min(c.w - 1, x + c.radius); ++xx) {
            s += img.at(xx, yy);
            n++;
          }
        sum += std::abs(img.at(x, y) - s / n);
      }
    const int expected = static_cast<int>(sum / (c.w * c.h));
    EXPECT_EQ(seg.Krio_GetConTrassImage(img.data(), c.w, c.h, c.charHeight, CRect(-4, -4, c.w + 9, c.h + 9), cache),
              expected)
        << c.w << "x" << c.h << " height " << c.charHeight;
  }
  Image flat(60, 40, 128);
  EXPECT_EQ(seg.Krio_GetConTrassImage(flat.data(), 60, 40, 20, CRect(0, 0, 60, 40), cache), 0);
  Image img(60, 40, 0);
  img.FillRect(0, 0, 29, 39, 255);
  EXPECT_EQ(seg.Krio_GetConTrassImage(img.data(), 60, 40, 20, CRect(0, 30, 60, 30), cache), 0);  // empty rows
  EXPECT_GT(seg.Krio_GetConTrassImage(img.data(), 60, 40, 20, CRect(0, 0, 60, 40), cache), 0);
}

TEST(FindingSkewHelpers, FilterKeepsTheLargestPieceWhenItSpansTheHeight) {
  CSegmentation seg;
  // 10 x 12 container (0 ink, 255 ground): tolerance 12 / 3 = 4 rows.
  auto container = [](int pieceTop, int pieceBottom) {
    Image c(10, 12, 255);
    c.FillRect(3, pieceTop, 6, pieceBottom, 0);  // the main piece
    c.FillRect(0, 0, 0, 0, 0);                   // a one-pixel speck
    c.FillRect(9, 10, 9, 11, 0);                 // a two-pixel speck
    return c;
  };
  {
    // Rows 1..9: bottom - top = 8, |12 - 8| = 4 is within the tolerance.
    Image c = container(1, 9);
    CRect rect(100, 50, 109, 61);
    seg.FilterCharacter(c.data(), 10, 12, rect);
    Image expected(10, 12, 255);
    expected.FillRect(0, 0, 3, 8, 0);  // the piece alone, moved to the top-left corner
    EXPECT_EQ(c.px, expected.px);
    EXPECT_EQ(rect.left, 103);
    EXPECT_EQ(rect.top, 51);
    EXPECT_EQ(rect.right, 106);
    EXPECT_EQ(rect.bottom, 59);
  }
  {
    // Rows 2..9: |12 - 7| = 5 exceeds the tolerance; nothing changes.
    Image c = container(2, 9);
    const Image before = c;
    CRect rect(100, 50, 109, 61);
    seg.FilterCharacter(c.data(), 10, 12, rect);
    EXPECT_EQ(c.px, before.px);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.bottom, 61);
  }
  {
    // Two pieces of equal box area: the first in row-major order wins.
    Image c(9, 8, 255);
    c.FillRect(5, 0, 7, 6, 0);
    c.FillRect(1, 1, 3, 7, 0);
    CRect rect(0, 0, 8, 7);
    seg.FilterCharacter(c.data(), 9, 8, rect);
    Image expected(9, 8, 255);
    expected.FillRect(0, 0, 2, 6, 0);
    EXPECT_EQ(c.px, expected.px);
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 0);
  }
  {
    // A container without ink stays as it is.
    Image c(6, 6, 255);
    CRect rect(1, 2, 6, 7);
    seg.FilterCharacter(c.data(), 6, 6, rect);
    EXPECT_EQ(c.px, Image(6, 6, 255).px);
    EXPECT_EQ(rect.left, 1);
  }
}

TEST(FindingSkewHelpers, ObjectSlopeIsMeasuredOnItsLargestPiece) {
  CSegmentation seg;
  // A stroke 4 pixels wide and 40 rows high that moves right by one column every four rows.
  Image b(100, 60, 255);
  for (int y = 10; y < 50; ++y) {
    const int x0 = 40 + static_cast<int>(std::lround((y - 10) * 0.25f));
    b.FillRect(x0, y, x0 + 3, y, 0);
  }
  b.FillRect(56, 28, 57, 30, 0);  // a speck at the right edge of the box, mid-height
  CCharacterObj o = segtest::Obj(30, 10, 58, 49);
  float slope = 9.0f;
  CPoint anchor(0, 0);
  int count = -1;
  EXPECT_EQ(seg.GetAnglefromObject(b.data(), b.w, b.h, o, 0, slope, anchor, count, 0, nullptr), 1);
  EXPECT_FLOAT_EQ(slope, 0.25f);  // column change per row; the speck is ignored
  EXPECT_EQ(o.m_nLeft, 30);        // the object itself is not changed
  EXPECT_EQ(o.m_nRight, 58);

  // Mode 1: the row change per column of a long bar and the length measured on.
  Image bar(200, 60, 255);
  for (int x = 20; x < 180; ++x) {
    const int y0 = 20 + static_cast<int>(std::lround((x - 20) * -0.075f));
    bar.FillRect(x, y0, x, y0 + 4, 0);
  }
  CCharacterObj ob = segtest::Obj(20, 8, 179, 24);
  count = -1;
  EXPECT_EQ(seg.GetAnglefromObject(bar.data(), bar.w, bar.h, ob, 1, slope, anchor, count, 0, nullptr), 1);
  EXPECT_NEAR(slope, -0.075f, 0.01f);
  EXPECT_EQ(count, 160);

  // A box outside the image is not measured.
  CCharacterObj outside = segtest::Obj(190, 10, 210, 30);
  EXPECT_EQ(seg.GetAnglefromObject(bar.data(), bar.w, bar.h, outside, 1, slope, anchor, count, 0, nullptr), 0);
  EXPECT_EQ(slope, 0.0f);
}

TEST_F(FindingSkewTest, NothingAskedGivesACopy) {
  Configure();
  Image img = SlantedPlate(0.15f, 0.2f);
  const Corrected c = Run(img, 20.0f, 0, 0);
  EXPECT_EQ(c.result, 0);
  EXPECT_EQ(c.rotated, 0);
  EXPECT_EQ(c.sheared, 0);
  EXPECT_EQ(c.angleRotate, 0.0f);
  EXPECT_EQ(c.angleShear, 0.0f);
  EXPECT_EQ(c.w, img.w);
  EXPECT_EQ(c.h, img.h);
  EXPECT_EQ(c.px, img.px);
}

TEST_F(FindingSkewTest, LevelUprightPlateIsLeftAlone) {
  Configure();
  Image img = SlantedPlate(0.0f, 0.0f);
  const Corrected c = Run(img);
  EXPECT_EQ(c.result, 0);
  EXPECT_EQ(c.rotated, 0);
  EXPECT_EQ(c.sheared, 0);
  EXPECT_EQ(c.angleRotate, 0.0f);
  EXPECT_EQ(c.angleShear, 0.0f);
  EXPECT_EQ(c.px, img.px);
  // The raw objects hold the six tallest strokes of the shear step, tallest first.
  ASSERT_EQ(seg.m_arrRawObj.GetSize(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(seg.m_arrRawObj[i].m_nBottom - seg.m_arrRawObj[i].m_nTop + 1, 35);
}

TEST_F(FindingSkewTest, TiltedRowIsRotatedByItsBottomLine) {
  Configure();
  for (float slope : {0.15f, -0.15f}) {
    Image img = SlantedPlate(slope, 0.0f);
    const Corrected c = Run(img);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.rotated, 1);
    // The angle reported is the slope in the small-angle form slope x 180 / 3.14.
    EXPECT_NEAR(c.angleRotate, slope * 180.0f / 3.14f, 1.5f) << slope;
    EXPECT_GT(c.h, img.h);  // the rotated image is taller
  }
}

TEST_F(FindingSkewTest, RowRotationNeedsFewerRegionsThanTheLimit) {
  // The tilted plate gives 14 regions (the top and bottom bars of the characters).
  for (int limit : {14, 15}) {
    SCOPED_TRACE(limit);
    Configure({"maxObjobjectForRotate = " + std::to_string(limit)});
    Image img = SlantedPlate(0.15f, 0.0f);
    const Corrected c = Run(img);
    EXPECT_EQ(c.rotated, limit == 15 ? 1 : 0);
  }
}

TEST_F(FindingSkewTest, OnlyLongBarsCountWhenStickSymBolTopIs2) {
  // The character bars (15 x 4) are not long enough to count, so no row forms.
  Configure({"StickSymBolTop = 2"});
  Image img = SlantedPlate(0.15f, 0.0f);
  EXPECT_EQ(Run(img).rotated, 0);
}

TEST_F(FindingSkewTest, FrameBarDecidesTheRotation) {
  // Level characters under a bar that falls by 0.15 per column: the bar wins.
  Configure();
  Image img = SlantedPlate(0.0f, 0.0f);
  AddBar(img, 0.15f);
  const Corrected c = Run(img);
  EXPECT_EQ(c.rotated, 1);
  EXPECT_NEAR(c.angleRotate, 0.15f * 180.0f / 3.14f, 0.6f);
}

TEST_F(FindingSkewTest, SteepUpperBarGivesWayToALowerBarWhenStickSymBolTopIs1) {
  // A long upper bar rising by 0.12 per column (rounded 7 degrees) and, in
  // some cases, a short level bar below the middle or near the top. The
  // steep bar has the longer border and wins unless the steep-upper-bar rule
  // drops it, which needs StickSymBolTop 1 and a second bar in the lower half.
  enum Second { kNone, kLower, kUpper };
  const struct {
    int stickTop;
    Second second;
    int rotated;
  } cases[] = {{0, kLower, 1}, {1, kLower, 0}, {1, kNone, 1}, {1, kUpper, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stickTop) + " second bar " + std::to_string(c.second));
    Configure({"StickSymBolTop = " + std::to_string(c.stickTop)});
    Image img = SlantedPlate(0.0f, 0.0f);
    for (int x = 40; x < 260; ++x) {
      const int y0 = 20 + static_cast<int>(std::lround((x - 150) * 0.12f));
      img.FillRect(x, y0, x, y0 + 3, 30);
    }
    if (c.second == kLower) img.FillRect(60, 70, 125, 73, 30);
    if (c.second == kUpper) img.FillRect(60, 2, 125, 5, 30);
    const Corrected r = Run(img, 20.0f, 1, 0);
    EXPECT_EQ(r.rotated, c.rotated);
    if (c.rotated != 0) {
      EXPECT_NEAR(r.angleRotate, 0.12f * 180.0f / 3.14f, 0.6f);
    } else {
      EXPECT_EQ(r.angleRotate, 0.0f);
    }
  }
}

TEST_F(FindingSkewTest, RotationAngleMustLieInsideTheConfiguredBand) {
  // The bar's angle measures about 8.2 degrees (truncated: 8).
  const struct {
    std::vector<std::string> keys;
    int rotated;
  } cases[] = {
      {{}, 1},
      {{"AngleMinforRotate = 8"}, 0},     // truncated 8 is not above 8
      {{"AngleMinforRotate = 7"}, 1},
      {{"MaxAngleForRaw = 8"}, 1},        // 8 is still allowed
      {{"MaxAngleForRaw = 7"}, 0},
      {{"MaxAngle2MovePlateLine = 7"}, 1},  // the shear's limit, not the rotation's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.empty() ? std::string("defaults") : c.keys[0]);
    Configure(c.keys);
    Image img = SlantedPlate(0.0f, 0.0f);
    AddBar(img, 0.15f);
    const Corrected r = Run(img);
    EXPECT_EQ(r.rotated, c.rotated);
    if (c.rotated == 0) {
      EXPECT_EQ(r.angleRotate, 0.0f);  // a refused angle is not reported
      EXPECT_EQ(r.h, img.h);
    }
  }
}

TEST_F(FindingSkewTest, LeaningCharactersAreSheared) {
  Configure();
  for (float lean : {0.2f, -0.2f}) {
    SCOPED_TRACE(lean);
    Image img = SlantedPlate(0.0f, lean);
    const Corrected c = Run(img);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.rotated, 0);
    EXPECT_EQ(c.sheared, 1);
    // atan(0.2) x 180 / 3.14 = 11.3 degrees, with the sign of the lean.
    EXPECT_NEAR(c.angleShear, (lean > 0 ? 1 : -1) * 11.3f, 1.5f);
    EXPECT_EQ(c.h, img.h);
    EXPECT_LT(c.w, img.w);  // the shear narrows the image by the total row shift
    EXPECT_GT(c.w, img.w - 20);
  }
}

TEST_F(FindingSkewTest, StrokesMustBeTallerThanTheCharacterHeightAllows) {
  // Strokes are 35 rows high; the minimum is trunc(1.2 x height - 1), exclusive.
  Configure();
  for (float height : {29.0f, 30.0f}) {
    Image img = SlantedPlate(0.0f, 0.2f);
    EXPECT_EQ(Run(img, height).sheared, height == 29.0f ? 1 : 0) << height;
  }
}

TEST_F(FindingSkewTest, LightPlateKeepsOnlyStrokesAtThePlateEnds) {
  Configure();
  seg.m_bPlateWhite = 1;
  plateSet = true;
  // Every stroke lies inside the plate rectangle: none is left to measure.
  seg.m_rcPlate = CRect(10, 1, 290, 79);
  Image img = SlantedPlate(0.0f, 0.2f);
  EXPECT_EQ(Run(img).sheared, 0);
  // With the rectangle inside the text the end strokes remain and decide.
  seg.m_rcPlate = CRect(100, 1, 200, 79);
  Image img2 = SlantedPlate(0.0f, 0.2f);
  EXPECT_EQ(Run(img2).sheared, 1);
  for (int i = 0; i < seg.m_arrRawObj.GetSize(); ++i) {
    const CCharacterObj& o = seg.m_arrRawObj[i];
    EXPECT_FALSE(o.m_nLeft > 100 && o.m_nRight < 200);
  }
}

TEST_F(FindingSkewTest, EndStrokesDecideWhenAtLeastTheTruncatedMeanHeightAllows) {
  // Two strokes (4 wide) leaning by 0.2, the left one 38 rows high. Neither
  // is taller than 1.3 x the integer mean of the two heights, so the end
  // strokes decide when both are at least 0.95 x that mean: with a right
  // stroke of 43 the mean is 81 / 2 = 40 and 38 is exactly 0.95 x 40; with
  // 44 it is 41 and 38 falls short of 38.95. A stroke left to the vote has
  // |slope| < 1, truncates to 0, and the vote gives no shear.
  Configure();
  for (int right : {43, 44}) {
    SCOPED_TRACE(right);
    Image img(300, 80, 200);
    const int heights[2] = {38, right};
    const int lefts[2] = {100, 200};
    for (int k = 0; k < 2; ++k)
      for (int yy = 0; yy < heights[k]; ++yy) {
        const int dx = static_cast<int>(std::lround((heights[k] / 2 - yy) * 0.2f));
        img.FillRect(lefts[k] + dx, 20 + yy, lefts[k] + dx + 3, 20 + yy, 30);
      }
    const Corrected c = Run(img, 20.0f, 0, 1);
    ASSERT_EQ(seg.m_arrRawObj.GetSize(), 2);
    EXPECT_EQ(seg.m_arrRawObj[0].m_nBottom - seg.m_arrRawObj[0].m_nTop + 1, right);
    EXPECT_EQ(seg.m_arrRawObj[1].m_nBottom - seg.m_arrRawObj[1].m_nTop + 1, 38);
    EXPECT_EQ(c.sheared, right == 43 ? 1 : 0);
  }
}
