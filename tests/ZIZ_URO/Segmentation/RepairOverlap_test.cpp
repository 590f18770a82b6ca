// Overlap and noise removal of character rows: duplicate and container boxes,
// overlapping neighbours, end noise of the lower row, base-line limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RepairTestUtil.h"

using repairtest::Box;
using segtest::Obj;
using segtest::SetReading;

namespace {

class OverlapTest : public repairtest::RepairTest {};

// An object with a reading, an error and an id kept in its pixel count.
CCharacterObj Char(int left, int top, int right, int bottom, const char* text, float error, int id) {
  CCharacterObj o = Obj(left, top, right, bottom, id);
  segtest::SetReading(o, text, 10);
  o.m_fError = error;
  return o;
}

std::vector<int> Ids(CCharacterObjArr& row) {
  std::vector<int> ids;
  for (int i = 0; i < row.GetSize(); i++) ids.push_back(row[i].m_nPixelCount);
  return ids;
}

TEST_F(OverlapTest, InterSetOnEmptyAndSingleRowsReadsNothing) {
  CCharacterObjArr row;
  RejectAll();
  EXPECT_EQ(0, seg.CheckPlateInterSet(row, 0));
  EXPECT_EQ(0, seg.CheckPlateInterSet(row, 1));
  segtest::MakeRow(row, {Obj(0, 0, 39, 19)});
  EXPECT_EQ(1, seg.CheckPlateInterSet(row, 1));
  EXPECT_EQ(0u, Reads());
}

TEST_F(OverlapTest, InterSetDuplicatesKeepTheLastOne) {
  CCharacterObjArr row;
  segtest::MakeRow(row, {Obj(0, 0, 9, 19, 1), Obj(0, 0, 9, 19, 2), Obj(20, 0, 29, 19, 3), Obj(20, 0, 29, 19, 4),
                         Obj(20, 0, 29, 19, 5), Obj(40, 0, 49, 19, 6)});
  EXPECT_EQ(3, seg.CheckPlateInterSet(row, 0));
  EXPECT_EQ((std::vector<int>{2, 5, 6}), Ids(row));
}

TEST_F(OverlapTest, InterSetDropsAnUnreadableWideContainerOfTwoObjects) {
  Blank(60, 30);
  Ink(2, 2, 15, 17);
  Ink(22, 2, 35, 17);
  Load();
  struct Case {
    const char* name;
    bool ocrAccepts;
    bool secondInside;
    std::vector<int> ids;
    size_t reads;
  };
  const Case cases[] = {
      {"rejected container of two", false, true, {2, 3}, 1},
      {"readable container", true, true, {1, 2, 3}, 1},
      {"container of one", false, false, {1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    recog_double::Reset();
    if (c.ocrAccepts)
      AcceptAll();
    else
      RejectAll();
    CCharacterObjArr row;
    // The container is 40 x 20 (width / height 2.0); the second piece is moved out when asked.
    segtest::MakeRow(row, {Obj(0, 0, 39, 19, 1), Obj(2, 2, 15, 17, 2),
                           c.secondInside ? Obj(22, 2, 35, 17, 3) : Obj(44, 2, 57, 17, 3)});
    EXPECT_EQ((int)c.ids.size(), seg.CheckPlateInterSet(row, 1)) << c.name;
    EXPECT_EQ(c.ids, Ids(row)) << c.name;
    EXPECT_EQ(c.reads, Reads()) << c.name;
  }
}

struct PairCase {
  const char* name;
  int x;             // left edge of the second 10 x 10 box; the first is at 0
  const char* a;     // readings
  const char* b;
  float ea, eb;      // errors
  std::vector<int> overlap;   // survivors of RemoveCharByOverLap
  std::vector<int> overlap1;  // survivors of RemoveCharByOverLap_1
};

TEST_F(OverlapTest, PairRulesCompareTheOverlapWithTheSmallerArea) {
  // Overlap P = (10 - x) * 10 of the smaller area S = 100: S/4 = 25, S/2.5 = 40, S/2 = 50.
  const PairCase cases[] = {
      {"P 20: both stay", 8, "3", "5", 2.0f, 1.0f, {1, 2}, {1, 2}},
      {"P 30: only the strict rule removes", 7, "3", "5", 2.0f, 1.0f, {1, 2}, {2}},
      {"P 50: above S/2.5", 5, "3", "5", 2.0f, 1.0f, {2}, {2}},
      {"P 50: a 7 before a 4 stays", 5, "7", "4", 2.0f, 1.0f, {1, 2}, {2}},
      {"P 60: above S/2, even a 7 before a 4", 4, "7", "4", 2.0f, 1.0f, {2}, {2}},
      {"lower error on the left", 4, "3", "5", 1.0f, 2.0f, {1}, {1}},
      {"equal errors remove the right one", 4, "3", "5", 1.0f, 1.0f, {1}, {1}},
  };
  for (const PairCase& c : cases) {
    CCharacterObjArr row, row1;
    segtest::MakeRow(row, {Char(0, 0, 9, 9, c.a, c.ea, 1), Char(c.x, 0, c.x + 9, 9, c.b, c.eb, 2)});
    segtest::MakeRow(row1, {Char(0, 0, 9, 9, c.a, c.ea, 1), Char(c.x, 0, c.x + 9, 9, c.b, c.eb, 2)});
    EXPECT_EQ((int)c.overlap.size(), seg.RemoveCharByOverLap(row)) << c.name;
    EXPECT_EQ(c.overlap, Ids(row)) << c.name;
    EXPECT_EQ((int)c.overlap1.size(), seg.RemoveCharByOverLap_1(row1)) << c.name;
    EXPECT_EQ(c.overlap1, Ids(row1)) << c.name;
  }
}

TEST_F(OverlapTest, PairRulesExamineThePositionAgainAfterARemoval) {
  // 1 goes for 2 (lower error); then 2 meets 3 at the same position and 3 goes on the tie.
  CCharacterObjArr row;
  segtest::MakeRow(row, {Char(0, 0, 9, 9, "3", 2.0f, 1), Char(4, 0, 13, 9, "5", 1.0f, 2),
                         Char(8, 0, 17, 9, "6", 1.0f, 3), Char(40, 0, 49, 9, "8", 9.0f, 4)});
  EXPECT_EQ(2, seg.RemoveCharByOverLap(row));
  EXPECT_EQ((std::vector<int>{2, 4}), Ids(row));
  segtest::MakeRow(row, {Char(0, 0, 9, 9, "3", 2.0f, 1), Char(4, 0, 13, 9, "5", 1.0f, 2),
                         Char(8, 0, 17, 9, "6", 1.0f, 3), Char(40, 0, 49, 9, "8", 9.0f, 4)});
  EXPECT_EQ(2, seg.RemoveCharByOverLap_1(row));
  EXPECT_EQ((std::vector<int>{2, 4}), Ids(row));
  CCharacterObjArr one;
  segtest::MakeRow(one, {Char(0, 0, 9, 9, "3", 2.0f, 1)});
  EXPECT_EQ(1, seg.RemoveCharByOverLap(one));
}

// A row of n digits "5", 10 x 20 with 5-pixel gaps from x = 10, tops at row 10,
// half filled, error 1.0, ids 1..n in the mean grey; the row's sizes are 10 and 20.
void DigitRow(CCharacterObjArr& row, int n) {
  row.Empty();
  for (int i = 0; i < n; i++) {
    CCharacterObj o = Char(10 + 15 * i, 10, 19 + 15 * i, 29, "5", 1.0f, 0);
    o.m_nPixelCount = 100;
    o.m_nMeanGray = (unsigned char)(i + 1);  // id
    segtest::Append(row, o);
  }
  segtest::Measure(row);
}
std::vector<int> GreyIds(CCharacterObjArr& row) {
  std::vector<int> ids;
  for (int i = 0; i < row.GetSize(); i++) ids.push_back(row[i].m_nMeanGray);
  return ids;
}

TEST_F(OverlapTest, NoiseShapePassRemovesThinOnesAndTallLetters) {
  CCharacterObjArr row;
  DigitRow(row, 6);
  SetReading(row[1], "1", 10);
  row[1].m_nPixelCount = 53;  // fill 0.265
  SetReading(row[2], "1", 10);
  row[2].m_nPixelCount = 54;  // fill 0.27 stays
  row[3].m_nLeft = row[3].m_nRight - 8;  // 9 x 20: height / width above 2
  SetReading(row[3], "AB", 10);
  row[4].m_nLeft = row[4].m_nRight - 8;  // the same digit stays
  row[5].m_nLeft = row[5].m_nRight - 9;  // exactly 2.0 stays
  SetReading(row[5], "AB", 10);
  EXPECT_EQ(4, seg.RemoveObjectNoise(row, 4, 9, 6.0f));
  EXPECT_EQ((std::vector<int>{1, 3, 5, 6}), GreyIds(row));
}

TEST_F(OverlapTest, NoiseTrimsToTheMaximumFromTheWorseEnd) {
  CCharacterObjArr row;
  DigitRow(row, 7);
  row[0].m_fError = 3.0f;
  row[6].m_fError = 2.0f;  // first goes, then the tie at 1.0 vs 2.0 takes the last
  row[5].m_fError = 1.0f;
  EXPECT_EQ(5, seg.RemoveObjectNoise(row, 5, 5, 0.5f));
  EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6}), GreyIds(row));

  // Equal errors: the first goes. At the minimum nothing else is looked at.
  DigitRow(row, 7);
  EXPECT_EQ(5, seg.RemoveObjectNoise(row, 5, 5, 0.5f));
  EXPECT_EQ((std::vector<int>{3, 4, 5, 6, 7}), GreyIds(row));
}

struct EndCase {
  const char* name;
  int index;  // 0 first, 4 last: the object made noisy
  float error;
  const char* text;
  int sticks;  // top and bottom
  int width;
  int height;
  bool removed;
  float fill = 0.5f;
};

TEST_F(OverlapTest, NoiseRemovesOneNoisyEndObject) {
  // Five objects with a minimum of four: one removal ends the checks.
  const EndCase cases[] = {
      {"error above the limit", 4, 7.0f, "5", 0, 10, 20, true},
      {"error above the limit at the front", 0, 7.0f, "5", 0, 10, 20, true},
      {"sticking '1'", 4, 4.5f, "1", 11, 10, 20, true},
      {"sticking '7'", 4, 4.5f, "7", 11, 10, 20, false},
      {"'1' with a low error goes in the later checks", 4, 4.0f, "1", 11, 10, 20, true},
      {"wide with sticks", 4, 4.0f, "5", 9, 14, 20, true},
      {"wide without sticks", 4, 4.0f, "5", 8, 14, 20, false},
      {"short at the end", 4, 4.0f, "5", 0, 10, 16, true},
      {"short at the front", 0, 4.0f, "5", 0, 10, 16, false},
      {"error at the limit", 4, 6.0f, "5", 0, 10, 20, false},
      {"width 1.3 W is not wider", 4, 4.0f, "5", 9, 13, 20, false},
      {"wide with sticks but error 3.5", 4, 3.5f, "5", 9, 14, 20, false},
      {"full box with sticks", 4, 4.0f, "5", 9, 10, 20, true, 0.9f},
      {"fill 0.8 is not above", 4, 4.0f, "5", 9, 10, 20, false, 0.8f},
      {"0.85 H is not short", 4, 4.0f, "5", 0, 10, 17, false},
      {"short but error 3.5", 4, 3.5f, "5", 0, 10, 16, false},
  };
  for (const EndCase& c : cases) {
    CCharacterObjArr row;
    DigitRow(row, 5);
    CCharacterObj& o = row[c.index];
    o.m_fError = c.error;
    SetReading(o, c.text, 10);
    o.m_nRight = (short)(o.m_nLeft + c.width - 1);
    o.m_nTop = (short)(o.m_nBottom - c.height + 1);
    o.m_nPixelCount = static_cast<int>(c.fill * static_cast<float>(c.width * c.height));
    o.m_nStickBottom = c.sticks;
    o.m_nStickTop = c.sticks;
    EXPECT_EQ(c.removed ? 4 : 5, seg.RemoveObjectNoise(row, 4, 9, 6.0f)) << c.name;
    if (c.removed) {
      EXPECT_EQ(c.index == 0 ? (std::vector<int>{2, 3, 4, 5}) : (std::vector<int>{1, 2, 3, 4}), GreyIds(row))
          << c.name;
    }
  }
}

TEST_F(OverlapTest, NoiseEndChecksWithoutCountLimits) {
  // Five objects with a minimum of three: after the one-removal step the end
  // checks run on; the last object is the worse end (error 2.0) unless its
  // error is the first one's.
  const struct {
    const char* name;
    const char* text;
    int width;
    float fill;
    int stickTop, stickBottom;
    bool removed;
    float error;
  } cases[] = {
      {"thin sparse '1'", "1", 4, 0.4f, 0, 0, true, 2.0f},
      {"fill 0.5 is not below", "1", 4, 0.5f, 0, 0, false, 2.0f},
      {"ratio 0.25 is not below", "1", 5, 0.4f, 0, 0, false, 2.0f},
      {"thin sparse '7'", "7", 4, 0.4f, 0, 0, false, 2.0f},
      {"'1' wider than 0.75 of its height", "1", 16, 0.6f, 0, 0, true, 2.0f},
      {"'1' 0.75 of its height", "1", 15, 0.6f, 0, 0, false, 2.0f},
      {"'1' with a stick above 10", "1", 10, 0.6f, 11, 0, true, 2.0f},
      {"'1' with a stick below above 10", "1", 10, 0.6f, 0, 11, true, 2.0f},
      {"'1' with sticks of 10", "1", 10, 0.6f, 10, 10, false, 2.0f},
      {"a letter at the end", "A", 10, 0.5f, 0, 0, true, 2.0f},
      {"a letter at the end with the first one's error", "A", 10, 0.5f, 0, 0, false, 1.0f},
  };
  for (const auto& c : cases) {
    CCharacterObjArr row;
    DigitRow(row, 5);
    CCharacterObj& o = row[4];
    SetReading(o, c.text, 10);
    o.m_fError = c.error;
    o.m_nRight = static_cast<short>(o.m_nLeft + c.width - 1);
    o.m_nPixelCount = static_cast<int>(c.fill * static_cast<float>(c.width * 20));
    o.m_nStickTop = c.stickTop;
    o.m_nStickBottom = c.stickBottom;
    EXPECT_EQ(c.removed ? 4 : 5, seg.RemoveObjectNoise(row, 3, 9, 6.0f)) << c.name;
  }

  // Reaching the minimum in the one-removal step ends the checks: the second
  // bad end stays.
  CCharacterObjArr row;
  DigitRow(row, 5);
  row[4].m_fError = 7.0f;
  row[3].m_fError = 6.5f;
  EXPECT_EQ(4, seg.RemoveObjectNoise(row, 4, 9, 6.0f));
  // The last letter goes; the one object left is still checked and returned.
  DigitRow(row, 2);
  SetReading(row[1], "A", 10);
  row[1].m_fError = 2.0f;
  EXPECT_EQ(1, seg.RemoveObjectNoise(row, 0, 9, 6.0f));
  EXPECT_EQ((std::vector<int>{1}), GreyIds(row));
}

TEST_F(OverlapTest, NoiseRemovesAOneAboveTheFittedTopLine) {
  // The last '1' is 5 wide; its top 5 rows above the line of the others goes,
  // 2 rows above stays (tolerance max(0.1 H, 3)); the same below the bottom
  // line (tolerance max(0.2 H, 3) with H about 20: 4).
  const struct {
    int above, below;
    bool removed;
  } cases[] = {{5, 0, true}, {2, 0, false}, {0, 6, true}, {0, 3, false}};
  for (const auto& c : cases) {
    CCharacterObjArr row;
    DigitRow(row, 6);
    CCharacterObj& one = row[5];
    SetReading(one, "1", 10);
    one.m_fError = 0.5f;
    one.m_nLeft = (short)(one.m_nRight - 4);
    one.m_nTop = (short)(10 - c.above);
    one.m_nBottom = (short)(29 + c.below);
    one.m_nPixelCount = 5 * (one.m_nBottom - one.m_nTop + 1) / 2;
    row.m_fCharHeight = 0.0f;
    EXPECT_EQ(c.removed ? 5 : 6, seg.RemoveObjectNoise(row, 3, 9, 6.0f)) << c.above << "/" << c.below;
    EXPECT_GT(row.m_fCharHeight, 15.0f);  // the typical height was measured again
  }
}

TEST_F(OverlapTest, NoiseLaterChecksMayGoBelowTheMinimum) {
  CCharacterObjArr row;
  DigitRow(row, 3);
  // 3.: the last (error 7) goes; 4.: the new last (error 6.5) is above the limit again.
  row[2].m_fError = 7.0f;
  row[1].m_fError = 6.5f;
  EXPECT_EQ(1, seg.RemoveObjectNoise(row, 1, 9, 6.0f));
  EXPECT_EQ((std::vector<int>{1}), GreyIds(row));
  // A last object that is no digit goes when it is the only one left.
  DigitRow(row, 2);
  SetReading(row[1], "AB", 10);
  row[1].m_fError = 7.0f;
  SetReading(row[0], "AB", 10);
  EXPECT_EQ(0, seg.RemoveObjectNoise(row, 0, 9, 6.0f));
  CCharacterObjArr empty;
  EXPECT_EQ(0, seg.RemoveObjectNoise(empty, 0, 5, 6.0f));
}

TEST_F(OverlapTest, NoiseStopsAtAnEmptyRowWhateverTheLimits) {
  CCharacterObjArr row;
  // A negative maximum trims the row away.
  DigitRow(row, 3);
  EXPECT_EQ(0, seg.RemoveObjectNoise(row, -1, -1, 6.0f));
  EXPECT_EQ(0, row.GetSize());
  // A negative minimum: the only object goes for its error, and nothing is left to check.
  DigitRow(row, 1);
  row[0].m_fError = 7.0f;
  EXPECT_EQ(0, seg.RemoveObjectNoise(row, -1, 9, 6.0f));
  CCharacterObjArr empty;
  EXPECT_EQ(0, seg.RemoveObjectNoise(empty, -1, 9, 6.0f));
}

TEST_F(OverlapTest, BaseLineCutDropsOnlyObjectsOutsideTheFoundLimits) {
  // Frame bars at the plate edges give the text limits.
  Blank(120, 40);
  Ink(4, 0, 8, 39);
  Ink(100, 0, 104, 39);
  Load();
  seg.m_pRawImage = new unsigned char[bin.px.size()];
  std::memcpy(seg.m_pRawImage, bin.px.data(), bin.px.size());
  seg.m_pCutImage = new unsigned char[bin.px.size()]();

  CCharacterObjArr row, probe;
  segtest::MakeRow(row, {Obj(8, 10, 17, 29, 1), Obj(30, 10, 39, 29, 2), Obj(60, 10, 69, 29, 3),
                         Obj(91, 10, 100, 29, 4), Obj(95, 10, 101, 29, 5), Obj(7, 10, 12, 29, 6)});
  probe.Copy(row);
  int left = 0, right = 0;
  util->FindLeftRight(seg.m_pRawImage, 120, 40, probe, left, right, 1);
  ASSERT_EQ(8, left);
  ASSERT_EQ(100, right);

  util->dinhbien = 1;
  CCharacterObjArr other;
  EXPECT_EQ(0, seg.CutByBaseLine(0, nullptr, row, 1, other));
  EXPECT_EQ(9, seg.m_nPlateLeft);
  EXPECT_EQ(99, seg.m_nPlateRight);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Ids(row));
  EXPECT_EQ(0, std::memcmp(seg.m_pCutImage, seg.m_pBinaryChar, bin.px.size()));

  // Without the setting the limits are stored as found; mode 0 drops nothing.
  util->dinhbien = 0;
  segtest::MakeRow(row, {Obj(8, 10, 17, 29, 1), Obj(30, 10, 39, 29, 2), Obj(60, 10, 69, 29, 3),
                         Obj(91, 10, 100, 29, 4), Obj(95, 10, 101, 29, 5), Obj(7, 10, 12, 29, 6)});
  EXPECT_EQ(0, seg.CutByBaseLine(0, nullptr, row, 0, other));
  EXPECT_EQ(8, seg.m_nPlateLeft);
  EXPECT_EQ(100, seg.m_nPlateRight);
  EXPECT_EQ(6, row.GetSize());
}

}  // namespace
