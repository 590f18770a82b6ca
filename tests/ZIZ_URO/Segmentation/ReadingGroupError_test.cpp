// Row error scoring of character objects and the row measures over read objects.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "ReadingTestUtil.h"

using readingtest::ReadingTest;
using recog_double::Calls;
using segtest::Append;
using segtest::Obj;
using segtest::SetReading;

namespace {

enum Variant { kBase, kTwoFlag, kThrought, kInApply, kOneRow };

const char* Name(Variant v) {
  static const char* names[] = {"base", "two-flag", "throught", "inapply", "one-row"};
  return names[v];
}

class GroupErrorTest : public ReadingTest {
 protected:
  // Boxes of a row: n squares of side s with the given gaps (gap i between
  // objects i and i + 1), tops at 10. Ink has grey 60 in the images.
  std::vector<CRect> Squares(int s, const std::vector<int>& gaps) {
    std::vector<CRect> boxes;
    int x = 4;
    for (size_t i = 0; i <= gaps.size(); i++) {
      boxes.emplace_back(x, 10, x + s - 1, 10 + s - 1);
      if (i < gaps.size()) x += s + gaps[i];
    }
    return boxes;
  }
  // One row of objects on the boxes, with the typical size set to s x s and
  // half of every box (plus a half pixel) counted as ink, so that density,
  // shape, width and height add nothing.
  void Build(const std::vector<CRect>& boxes, int s) {
    LoadBoxes(400, 120, boxes);
    CCharacterObjArr row;
    for (const CRect& b : boxes) {
      CCharacterObj o = Obj(b, ((b.right - b.left + 1) * (b.bottom - b.top + 1) + 1) / 2);
      o.m_nMeanGray = 60;
      o.m_fFeature[0] = 1.0f;  // stick gaps taken (both 0)
      o.m_fError = -7.0f;
      Append(row, o);
    }
    row.m_fCharWidth = (float)s;
    row.m_fCharHeight = (float)s;
    rows.RemoveAll();
    rows.Add(row);
  }
  void Score(Variant v, int ocr, int stick, int extra = 0) {
    switch (v) {
      case kBase:
        seg.GetErrorObjectIngroup(rows, ocr, stick, extra);
        break;
      case kTwoFlag:
        seg.GetErrorObjectIngroup(rows, ocr, stick);
        break;
      case kThrought:
        seg.GetErrorObjectIngroup_Throught(rows, ocr, stick, extra);
        break;
      case kInApply:
        seg.GetErrorObjectIngroup_InApply(rows, ocr, stick, extra);
        break;
      case kOneRow:
        seg.GetErrorObjectIngroup(rows[0], ocr, stick, extra);
        break;
    }
  }
  float Error(int i) { return rows[0][i].m_fError; }
  CCharacterObjGroupArr rows;
};

TEST_F(GroupErrorTest, RegularRowScoresOnlyTheHalfPixelOfTheLineTerms) {
  // Squares of side 9 with equal gaps sit exactly on both lines; each line
  // term then measures the half pixel of its rounding.
  struct Case {
    Variant v;
    float expect;
  } cases[] = {
      {kBase, 2 * 5 * 0.5f / 9},      {kTwoFlag, 2 * 5 * 0.5f / 10}, {kThrought, 2 * 10 * 0.5f / 10},
      {kInApply, 2 * 5 * 0.5f / 10},  {kOneRow, 2 * 10 * 0.5f / 10},
  };
  for (const Case& c : cases) {
    Build(Squares(9, {6, 6, 6, 6}), 9);
    Score(c.v, 0, 0);
    for (int i = 0; i < 5; i++) EXPECT_NEAR(Error(i), c.expect, 1e-5) << Name(c.v) << " " << i;
    if (c.v != kBase) {
      EXPECT_NEAR(rows[0][0].m_fFeature[9], c.expect, 1e-5) << Name(c.v);
    }
  }
  // The base variant leaves element 9 alone; a one-object row has no spacing.
  Build(Squares(9, {}), 9);
  rows[0][0].m_fFeature[9] = 3.0f;
  Score(kBase, 0, 0);
  EXPECT_NEAR(Error(0), 2 * 5 * 0.5f / 9, 1e-5);
  EXPECT_EQ(rows[0][0].m_fFeature[9], 3.0f);
}

TEST_F(GroupErrorTest, GapOffTheTypicalGapIsWeightedByPlace) {
  // Squares of side 40; the last gap is 10 pixels wider than the others
  // (a gap is left of the next minus right of this box, one more than the
  // blank columns). Every other term is the same for all five objects.
  Build(Squares(40, {6, 6, 6, 16}), 40);
  const float dis = seg.m_pImageUtility->Krio_GetDisChar(rows[0], 0);
  const float e6 = std::fabs(7 - dis), e16 = std::fabs(17 - dis);
  struct Case {
    Variant v;
    float first, mid, last;
  } cases[] = {{kBase, 4, 4, 4}, {kThrought, 4, 4, 4}, {kTwoFlag, 4, 2, 2}, {kOneRow, 4, 2, 2}};
  for (const Case& c : cases) {
    Score(c.v, 0, 0);
    EXPECT_NEAR(Error(4) - Error(0), (c.last * e16 - c.first * e6) / 40, 1e-4) << Name(c.v);
    // The fourth object takes the smaller of its two gap errors.
    EXPECT_NEAR(Error(3) - Error(0), (c.mid * std::min(e6, e16) - c.first * e6) / 40, 1e-4) << Name(c.v);
  }
  // With the typical gap exactly 10 pixels off, the base variant adds 4 x 10 / 40.
  Build(Squares(40, {6, 6, 6, 6, 6}), 40);
  const float regular = seg.m_pImageUtility->Krio_GetDisChar(rows[0], 0);
  ASSERT_FLOAT_EQ(regular, 7.0f);
  Score(kBase, 0, 0);
  const float onGap = Error(5);
  rows[0][5].m_nLeft += 10;
  rows[0][5].m_nRight += 10;
  ASSERT_FLOAT_EQ(seg.m_pImageUtility->Krio_GetDisChar(rows[0], 0), regular);
  Score(kBase, 0, 0);
  EXPECT_NEAR(Error(5) - onGap, 1.0f, 1e-4);

  // The first object is weighted 4 (1 with "colechtrai") in the two-flag variant.
  Build(Squares(40, {16, 6, 6, 6}), 40);
  const float d2 = seg.m_pImageUtility->Krio_GetDisChar(rows[0], 0);
  Score(kTwoFlag, 0, 0);
  const float e4 = 4 * std::fabs(17 - d2) / 40;
  const float e1 = std::fabs(17 - d2) / 40;
  const float base4 = Error(0);
  seg.m_pImageUtility->colechtrai = 1;
  Score(kTwoFlag, 0, 0);
  EXPECT_NEAR(base4 - Error(0), e4 - e1, 1e-4);
}

TEST_F(GroupErrorTest, ReadingTermByVariant) {
  struct Case {
    Variant v;
    int score;  // -1: no candidate
    float add;
  } cases[] = {
      {kBase, 45, 1.0f},    {kBase, 29, 0.0f},     {kBase, 60, 2.0f},      {kBase, -1, 1.0f},
      {kBase, 200, 1.0f},   {kTwoFlag, 89, 2.0f},  {kThrought, 45, 1.0f},  {kOneRow, 45, 0.75f},
      {kOneRow, -1, 1.0f},  {kOneRow, 200, 1.0f},  {kInApply, 15, 0.25f},  {kInApply, 20, 1.0f},
      {kInApply, -1, 1.0f},
  };
  for (const Case& c : cases) {
    Build(Squares(9, {6, 6}), 9);
    if (c.score >= 0) SetReading(rows[0][1], "5", c.score);
    Score(c.v, 0, 0);
    const float without = Error(1);
    Score(c.v, 1, 0);
    EXPECT_NEAR(Error(1) - without, c.add, 1e-5) << Name(c.v) << " score " << c.score;
  }
}

TEST_F(GroupErrorTest, ReadingTermUsesTheSmallestCandidateScore) {
  Build(Squares(9, {6, 6}), 9);
  CCharacterObj& o = rows[0][1];
  o.m_nCandidate = 0;
  o.AddOCRCandidate("8", 150);
  o.AddOCRCandidate("B", 35);
  o.AddOCRCandidate("3", 95);
  Score(kBase, 0, 0);
  const float without = Error(1);
  Score(kBase, 1, 0);
  EXPECT_NEAR(Error(1) - without, 1.0f, 1e-5);
}

TEST_F(GroupErrorTest, StickTermsByVariant) {
  // Measured stick gaps of a plain object are not measured again.
  struct Case {
    Variant v;
    int st, sb;
    float add;
  } cases[] = {
      {kBase, 10, 0, 0.2f},      {kBase, 10, 20, 1.5f},      {kTwoFlag, 5, 6, 0.3f},
      {kTwoFlag, 10, 20, 1.5f},  {kThrought, 6, 0, 0.3f},    {kOneRow, 6, 6, 0.48f},
      {kOneRow, 6, 5, 0.15f},
  };
  for (const Case& c : cases) {
    Build(Squares(9, {6, 6}), 9);
    CCharacterObj& o = rows[0][1];
    o.m_nStickTop = c.st;
    o.m_nStickBottom = c.sb;
    Score(c.v, 0, 0);
    const float without = Error(1);
    const float lineWithout = o.m_fFeature[9];
    Score(c.v, 0, 1);
    EXPECT_NEAR(Error(1) - without, c.add, 1e-5) << Name(c.v) << " " << c.st << "/" << c.sb;
    if (c.v != kBase) {
      EXPECT_NEAR(o.m_fFeature[9] - lineWithout, 0.05f * (c.st + c.sb), 1e-5) << Name(c.v);
    }
    EXPECT_EQ(o.m_nStickTop, c.st);
  }
}

TEST_F(GroupErrorTest, GreyTermCountsTheObjectsDistanceFromTheRowsForeground) {
  // One object of the three is lighter; the foreground of the row comes from the images.
  Build(Squares(9, {6, 6}), 9);
  const CRect b = Squares(9, {6, 6})[1];
  grey_.FillRect(b.left, b.top, b.right, b.bottom, 90);
  std::memcpy(seg.m_pGrayCopy, grey_.px.data(), grey_.px.size());
  const int fg = seg.m_pImageUtility->Krio_GetForeGroundArrChar(seg.m_pGrayCopy, seg.m_pBinaryChar, 400, 120,
                                                               rows[0], -1, -1);
  Score(kBase, 0, 0);
  const float without = Error(1);
  Score(kBase, 0, 1);
  EXPECT_EQ(rows[0][1].m_nMeanGray, 90);
  EXPECT_NEAR(Error(1) - without, 4.0f * (90 - fg) / (fg + 1), 1e-5);
}

TEST_F(GroupErrorTest, GreyTermNeedsADarkEnoughOrDistantEnoughObjectByVariant) {
  // Three squares; the others at grey `rest`, object 1 at `grey`. The term
  // is measured against the same row with all three at `rest` (no distance).
  struct Case {
    int rest, grey;
    bool base, twoFlag, throught, inApply, oneRow;
  } cases[] = {
      {60, 90, true, true, true, true, true},       // max 90, distance 20: beyond 60 and 10
      {10, 25, true, false, true, false, false},    // max 25: only the base and the lighting variant
      {30, 45, true, true, true, false, true},      // max 45, distance 10: too close for the plate rules
  };
  for (const Case& c : cases) {
    for (Variant v : {kBase, kTwoFlag, kThrought, kInApply, kOneRow}) {
      const bool counts[] = {c.base, c.twoFlag, c.throught, c.inApply, c.oneRow};
      const std::vector<CRect> boxes = Squares(9, {6, 6});
      Build(boxes, 9);
      grey_.FillRect(0, 0, 399, 119, 200);
      for (const CRect& b : boxes) grey_.FillRect(b.left, b.top, b.right, b.bottom, c.rest);
      std::memcpy(seg.m_pGrayCopy, grey_.px.data(), grey_.px.size());
      Score(v, 0, 1);
      const float same = Error(1);
      grey_.FillRect(boxes[1].left, boxes[1].top, boxes[1].right, boxes[1].bottom, c.grey);
      std::memcpy(seg.m_pGrayCopy, grey_.px.data(), grey_.px.size());
      const int fg = seg.m_pImageUtility->Krio_GetForeGroundArrChar(seg.m_pGrayCopy, seg.m_pBinaryChar, 400, 120,
                                                                   rows[0], -1, -1);
      Score(v, 0, 1);
      const float expect = counts[v] ? 4.0f * std::abs(c.grey - fg) / (fg + 1) : 0.0f;
      EXPECT_NEAR(Error(1) - same, expect, 1e-5) << Name(v) << " " << c.rest << "/" << c.grey << " fg " << fg;
    }
  }
}

TEST_F(GroupErrorTest, RuleVariantTiesItsReadingTermToStickGapsAndDensity) {
  // Object 1 of three 9 x 9 squares, 9 or 6 wide (below 0.75 x 9), with 10
  // ink pixels; its stick gaps are set (the stick flag stays clear).
  struct Case {
    int width, score, st, sb;
    float ocr;  // reading term without the density parts, which are counted in D
    float dTimes;
  } cases[] = {
      {9, 15, 15, 15, 0.25f, 0},                // well read, full width: m / 60 only
      {6, 15, 15, 15, 0.25f + 0.375f, 4},       // well read and narrow: + m / 40 + 4 D
      {6, 15, 25, 25, 0.25f + 0.375f, 12},      // ... and both gaps over 20: + 8 D more
      {6, 15, 15, 5, 0.25f, 0},                 // one gap not over 10
      {9, 20, 15, 15, 3.0f, 4},                 // not well read: 1, then 2 + 4 D
      {9, 20, 25, 25, 3.0f, 12},                // ... and + 8 D
      {9, 20, 5, 25, 1.0f, 0},
  };
  for (const Case& c : cases) {
    std::vector<CRect> boxes = Squares(9, {6, 6});
    boxes[1].right = boxes[1].left + c.width - 1;
    Build(boxes, 9);
    CCharacterObj& o = rows[0][1];
    o.m_nPixelCount = 10;
    o.m_nStickTop = c.st;
    o.m_nStickBottom = c.sb;
    SetReading(o, "5", c.score);
    const float D = std::fabs(0.5f - 10.0f / (c.width * 9 + 1));
    Score(kInApply, 0, 0);
    const float without = Error(1);
    Score(kInApply, 1, 0);
    EXPECT_NEAR(Error(1) - without, c.ocr + c.dTimes * D, 1e-5)
        << c.width << " m " << c.score << " " << c.st << "/" << c.sb;
  }
}

TEST_F(GroupErrorTest, ThroughtWeightsShapeWidthAndDensityBySmallCharacterSetting) {
  // A narrow object (6 x 9) in a row of 9 x 9 squares.
  std::vector<CRect> boxes = Squares(9, {6, 6});
  boxes[1].right = boxes[1].left + 5;
  Build(boxes, 9);
  const float shape = 1.0f / 3, width = 1.0f / 3;
  const float density = std::fabs(0.5f - (float)rows[0][1].m_nPixelCount / (6 * 9 + 1));
  seg.m_pImageUtility->CharWidthSmall = 1;
  Score(kThrought, 0, 0);
  const float small = Error(1);
  seg.m_pImageUtility->CharWidthSmall = 0;
  Score(kThrought, 0, 0);
  EXPECT_NEAR(Error(1) - small, shape + 0.8f * width + density, 1e-4);
}

TEST_F(GroupErrorTest, LineTermsDoubleWhenBothLinesAreMissedByMoreThanAQuarterHeight) {
  // Seven squares of side 16; the middle one is lowered by `shift` pixels.
  bool doubled = false, single = false;
  for (int shift : {3, 4, 5, 6, 8}) {
    std::vector<CRect> boxes = Squares(16, {6, 6, 6, 6, 6, 6});
    boxes[3].top += shift;
    boxes[3].bottom += shift;
    Build(boxes, 16);
    float aT = 0, aB = 0;
    CPoint pT(0, 0), pB(0, 0);
    seg.m_pImageUtility->Krio_CalcuAngle_Top(aT, pT, rows[0], 0, -1);
    seg.m_pImageUtility->Krio_CalcuAngle_Bottom(aB, pB, rows[0], 0, -1);
    const CCharacterObj& o = rows[0][3];
    const int cx = (o.m_nLeft + o.m_nRight) / 2;
    const float devT = std::fabs(pT.y + (cx - pT.x) * aT + 0.5f - o.m_nTop);
    const float devB = std::fabs(pB.y + (cx - pB.x) * aB + 0.5f - o.m_nBottom);
    const bool both = devT > 4 && devB > 4;
    (both ? doubled : single) = true;
    const float L = 5 * devT / 17 + 5 * devB / 17;
    Score(kTwoFlag, 0, 0);
    EXPECT_NEAR(rows[0][3].m_fFeature[9], both ? 2 * L : L, 1e-4) << shift;
    Score(kThrought, 0, 0);
    EXPECT_NEAR(rows[0][3].m_fFeature[9], 2 * L, 1e-4) << shift;  // weight 10, never doubled
  }
  EXPECT_TRUE(doubled);
  EXPECT_TRUE(single);
}

TEST_F(GroupErrorTest, LinesAreFittedThroughEveryObjectOfTheRow) {
  // Seven squares of side 15 (half of each box inked: density 0) with equal
  // gaps; the first is raised by 3 pixels. Every term but the line terms is
  // then 0, and the lines go through all seven objects: a line that left
  // the first one out would lie on the other six and move every line term.
  std::vector<CRect> boxes = Squares(15, {6, 6, 6, 6, 6, 6});
  boxes[0].top -= 3;
  boxes[0].bottom -= 3;
  Build(boxes, 15);
  struct Line {
    float aT = 0, aB = 0;
    CPoint pT{0, 0}, pB{0, 0};
  };
  auto fit = [&](int skip) {
    Line l;
    seg.m_pImageUtility->Krio_CalcuAngle_Top(l.aT, l.pT, rows[0], 0, skip);
    seg.m_pImageUtility->Krio_CalcuAngle_Bottom(l.aB, l.pB, rows[0], 0, skip);
    return l;
  };
  auto lineTerm = [&](const Line& l, Variant v, int i) {
    const CCharacterObj& o = rows[0][i];
    const int cx = (o.m_nLeft + o.m_nRight) / 2;
    const float devT = std::fabs(l.pT.y + (cx - l.pT.x) * l.aT + 0.5f - o.m_nTop);
    const float devB = std::fabs(l.pB.y + (cx - l.pB.x) * l.aB + 0.5f - o.m_nBottom);
    if (v == kBase) return 5 * devT / 15 + 5 * devB / 15;
    const float w = v == kThrought || v == kOneRow ? 10.0f : 5.0f;
    const float L = w * devT / 16 + w * devB / 16;
    return v != kThrought && devT > 3.75f && devB > 3.75f ? 2 * L : L;
  };
  const Line all = fit(-1), withoutFirst = fit(0);
  for (Variant v : {kBase, kTwoFlag, kThrought, kInApply, kOneRow}) {
    Score(v, 0, 0);
    float moved = 0;
    for (int i = 0; i < 7; i++) {
      const float L = lineTerm(all, v, i);
      EXPECT_NEAR(Error(i), L, 1e-4) << Name(v) << " " << i;
      if (v != kBase) {
        EXPECT_NEAR(rows[0][i].m_fFeature[9], L, 1e-4) << Name(v) << " " << i;
      }
      moved = std::max(moved, std::fabs(lineTerm(withoutFirst, v, i) - L));
    }
    EXPECT_GT(moved, 0.05f) << Name(v);  // the fixture tells the two lines apart
  }
}

TEST_F(GroupErrorTest, InsertedCharactersArePutAsideByTheRuleVariants) {
  // Four aligned squares, then an inserted character far below the line.
  std::vector<CRect> boxes = Squares(9, {6, 6, 6, 6});
  boxes[4].top += 30;
  boxes[4].bottom += 30;
  Build(boxes, 9);
  rows[0][4].m_nType = 101;
  rows[0][4].m_fFeature[9] = 3.0f;

  // Reference: the same row without the inserted character (objects 0..2
  // keep their neighbours).
  CCharacterObjGroupArr without;
  CCharacterObjArr four;
  four.Copy(rows[0]);
  four.RemoveAt(4, 1);
  without.Add(four);
  seg.GetErrorObjectIngroup_InApply(without, 1, 0, 0);

  Score(kInApply, 1, 0);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(Error(i), without[0][i].m_fError, 1e-5) << i;
  EXPECT_EQ(Error(4), 1.0f);
  EXPECT_EQ(rows[0][4].m_fFeature[9], 3.0f);

  // The one-row variant also leaves it out of its gap and line estimates.
  rows[0][4].m_fError = -7.0f;
  seg.GetErrorObjectIngroup(without[0], 1, 0, 0);
  Score(kOneRow, 1, 0);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(Error(i), without[0][i].m_fError, 1e-5) << i;
  EXPECT_EQ(Error(4), -7.0f);
  // The two-flag variant skips it without a score.
  Score(kTwoFlag, 1, 0);
  EXPECT_EQ(Error(4), -7.0f);
}

TEST_F(GroupErrorTest, TypedObjectsPayExtra) {
  struct Case {
    Variant v;
    int extra;
    float add;
  } cases[] = {{kBase, 0, 1.0f},    {kBase, 1, 2.0f},    {kTwoFlag, 0, 1.0f}, {kThrought, 1, 2.0f},
               {kInApply, 0, 0.5f}, {kInApply, 1, 1.5f}, {kOneRow, 1, 1.5f}};
  for (const Case& c : cases) {
    Build(Squares(9, {6, 6}), 9);
    Score(c.v, 0, 0, c.extra);
    const float plain = Error(1);
    rows[0][1].m_nType = 2;
    Score(c.v, 0, 0, c.extra);
    EXPECT_NEAR(Error(1) - plain, c.add, 1e-5) << Name(c.v) << " extra " << c.extra;
  }
}

TEST_F(GroupErrorTest, EmptyRowSetIsLeftAlone) {
  EXPECT_EQ(seg.GetErrorObjectIngroup(rows, 1, 1, 1), 1);
  EXPECT_EQ(seg.GetErrorObjectIngroup_InApply(rows, 1, 1, 0), 1);
}

// Row measures over the read objects only.
class ReadRowTest : public ReadingTest {
 protected:
  // Fills row with the boxes, loaded into the binary plate (200 x 60), at a
  // typical size of 10 x 20; the first `read` readings are "5", the others
  // rejected.
  void ScriptedRow(const std::vector<CRect>& boxes, int read, CCharacterObjArr& row) {
    LoadBoxes(200, 60, boxes);
    for (const CRect& b : boxes) Append(row, Obj(b));
    row.m_fCharWidth = 10;
    row.m_fCharHeight = 20;
    std::vector<recog_double::Reading> script(read, recog_double::Reading{"5", 10});
    recog_double::ReadInOrder(script, {"!", 200});
  }
};

TEST_F(ReadRowTest, MeanTopAndBottomNeedAThirdOfTheObjectsRead) {
  for (int read : {2, 3}) {
    CCharacterObjArr row;
    for (int i = 0; i < 7; i++) {
      const bool r = i < read;
      CCharacterObj o = Obj(4 + 15 * i, r ? 10 : 16, 13 + 15 * i, r ? 30 : 36);
      o.m_fFeature[0] = 1.0f;
      if (r) SetReading(o, "4", 10);
      Append(row, o);
    }
    // Read but stick gaps never taken: not counted.
    CCharacterObj extra = Obj(200, 10, 209, 30);
    SetReading(extra, "4", 10);
    Append(row, extra);
    row.m_fCharHeight = 20;
    int minY = -1, maxY = -1;
    EXPECT_EQ(seg.GetAverMinYandAverMaxYGroupHaveOCR(row, minY, maxY), 8);
    if (read == 2) {
      EXPECT_EQ(minY, -1);
      EXPECT_EQ(maxY, -1);
    } else {
      EXPECT_EQ(minY, 10);
      EXPECT_EQ(maxY, 30);
    }
  }
}

TEST_F(ReadRowTest, SizeAndAnglesFromReadObjects) {
  // Seven objects: the first two or three (12 x 24) are read, the rest not.
  for (int read : {2, 3}) {
    recog_double::Guard g;
    std::vector<CRect> boxes;
    for (int i = 0; i < 7; i++) {
      const bool big = i < 3;
      boxes.emplace_back(4 + 16 * i, 10, 4 + 16 * i + (big ? 11 : 9), 10 + (big ? 23 : 19));
    }
    CCharacterObjArr row;
    ScriptedRow(boxes, read, row);
    CPoint pTop(-5, -5), pBottom(-6, -6);
    float aTop = 9.0f, aBottom = 8.0f;
    const int result = seg.GetWithGroupandHeightGroupHaveOCR_AND_Angle(row, pTop, pBottom, aTop, aBottom);
    EXPECT_EQ(Calls().size(), 7u);
    EXPECT_FLOAT_EQ(row.m_fCharWidth, 12.0f) << read;
    EXPECT_FLOAT_EQ(row.m_fCharHeight, 24.0f) << read;
    if (read == 2) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(aTop, 9.0f);
      EXPECT_EQ(aBottom, 8.0f);
      EXPECT_EQ(pTop.x, -5);
    } else {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(aTop, 0.0f);
      EXPECT_EQ(aBottom, 0.0f);
      EXPECT_EQ(pTop.y, 10);
      EXPECT_EQ(pBottom.y, 33);
    }
  }
}

TEST_F(ReadRowTest, RowSizeFromReadObjectsSkipsNarrowOnesAndNeedsAThirdInWholeNumbers) {
  // Seven objects: a narrow one (4 wide, below half of ch = 20) first, then
  // 12 x 24 boxes of which the first `read` are read, then 10 x 20 boxes.
  for (int read : {1, 2}) {
    recog_double::Guard g;
    std::vector<CRect> boxes;
    boxes.emplace_back(4, 10, 7, 29);
    for (int i = 1; i < 7; i++) {
      const bool big = i <= 3;
      boxes.emplace_back(4 + 16 * i, 10, 4 + 16 * i + (big ? 11 : 9), 10 + (big ? 23 : 19));
    }
    CCharacterObjArr row;
    ScriptedRow(boxes, read, row);
    EXPECT_EQ(seg.GetWithGroupandHeightGroupHaveOCR(seg.m_pBinaryChar, 200, 60, row), 7);
    ASSERT_EQ(Calls().size(), 6u);
    EXPECT_EQ(Calls()[0].width, 12);
    // 7 / 3 = 2 read objects are enough.
    EXPECT_FLOAT_EQ(row.m_fCharWidth, read == 2 ? 12.0f : 10.0f) << read;
    EXPECT_FLOAT_EQ(row.m_fCharHeight, read == 2 ? 24.0f : 20.0f) << read;
    EXPECT_EQ(row[0].m_fFeature[6], 0.0f);
  }
}

TEST_F(ReadRowTest, ThinAndShortObjectsAreNeverAskedFor) {
  LoadBoxes(200, 60, {CRect(4, 10, 7, 29), CRect(20, 10, 29, 20), CRect(40, 10, 49, 29)});
  CCharacterObjArr row;
  Append(row, Obj(4, 10, 7, 29));    // 4 wide, 20 high: below half its height
  Append(row, Obj(20, 10, 29, 20));  // 11 high: below 0.65 x 20
  Append(row, Obj(40, 10, 49, 29));
  row.m_fCharHeight = 20;
  recog_double::ReadInOrder({}, {"5", 10});
  CPoint a, b;
  float s1 = 0, s2 = 0;
  seg.GetWithGroupandHeightGroupHaveOCR_AND_Angle(row, a, b, s1, s2);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].width, 10);
}

TEST_F(ReadRowTest, AngleByReadingTakesTheFlatterSlopeForBothLines) {
  struct Case {
    float top, bottom, expect;
  } cases[] = {{0.3f, -0.1f, -0.1f}, {-0.05f, 0.2f, -0.05f}, {0.2f, -0.2f, 0.2f}};
  for (const Case& c : cases) {
    CCharacterObjArr row;  // nothing to read: the slopes stay as handed in
    CPoint a(1, 1), b(2, 2);
    float top = c.top, bottom = c.bottom;
    EXPECT_EQ(seg.CalAnglebyOCR(row, a, b, top, bottom), 1);
    EXPECT_EQ(top, c.expect);
    EXPECT_EQ(bottom, c.expect);
  }
}

}  // namespace
