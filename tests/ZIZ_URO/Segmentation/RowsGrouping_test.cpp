// Row builder and its lighter twin: which objects chain into a row, when the
// scan of a row stops, how waiting overlaps are settled, and what is left in
// the object array.
#include <vector>

#include <gtest/gtest.h>

#include "SegTestUtil.h"
#include "Segmentation.h"

namespace {

using segtest::RowCount;

// A w x h character at (left, top) whose ink fills 45 % of its box, so that
// the fill term of the join cost is practically 0.
CCharacterObj Ch(int left, int top, int w = 10, int h = 20) {
  const int pixels = static_cast<int>(0.45 * (w * h + 1));
  return segtest::Obj(left, top, left + w - 1, top + h - 1, pixels);
}

// An object array holding copies of objs, in this order.
struct Objects : CCharacterObjArr {
  Objects(const std::vector<CCharacterObj>& objs) {
    for (const CCharacterObj& o : objs) segtest::Append(*this, o);
  }
};

std::vector<int> Lefts(CCharacterObjArr& arr) {
  std::vector<int> v;
  for (int i = 0; i < arr.GetSize(); i++) v.push_back(arr[i].m_nLeft);
  return v;
}

class RowGrouping : public ::testing::Test {
 protected:
  CSegmentation seg;
  CCharacterObjGroupArr rows;

  int Build(CCharacterObjArr& objs, float maxCost, int minCount, int maxCount) {
    return seg.FindGroupCharHaveAllInfor(objs, maxCost, minCount, maxCount, rows, 0);
  }
};

TEST_F(RowGrouping, EvenCharactersFormOneRowOnlyInsideTheCountWindow) {
  // Given right to left: the builder sorts them.
  const std::vector<CCharacterObj> five = {Ch(60, 10), Ch(45, 10), Ch(30, 10), Ch(15, 10), Ch(0, 10)};

  Objects objs(five);
  ASSERT_EQ(Build(objs, 6.0f, 2, 15), 1);
  CCharacterObjArr& row = rows[0];
  EXPECT_EQ(Lefts(row), (std::vector<int>{0, 15, 30, 45, 60}));
  // Typical sizes are measured without the + 1 of the inclusive box.
  EXPECT_FLOAT_EQ(row.m_fCharHeight, 19.0f);
  EXPECT_FLOAT_EQ(row.m_fCharWidth, 9.0f);
  EXPECT_EQ(row.m_nLeft, 0);
  EXPECT_EQ(row.m_nRight, 69);
  EXPECT_EQ(row.m_nTop, 10);
  EXPECT_EQ(row.m_nBottom, 29);
  EXPECT_EQ(row.m_nPlateRowMark, 0);
  for (int i = 0; i < row.GetSize(); i++) {
    EXPECT_EQ(row[i].m_fFeature[1], 0.0f) << "seed index of the row";
    EXPECT_EQ(row[i].m_nType, 0) << "row copies keep their type";
    EXPECT_EQ(objs[i].m_nType, 2) << "kept objects are marked";
  }

  // One more than the maximum: the row is dropped, and its members, being
  // used, seed no further row; the objects are only sorted.
  Objects objs4(five);
  EXPECT_EQ(Build(objs4, 6.0f, 2, 4), 0);
  EXPECT_EQ(RowCount(rows), 0);
  EXPECT_EQ(Lefts(objs4), (std::vector<int>{0, 15, 30, 45, 60}));
  for (int i = 0; i < objs4.GetSize(); i++) EXPECT_EQ(objs4[i].m_nType, 0);

  // Below the minimum as well.
  Objects objs6(five);
  EXPECT_EQ(Build(objs6, 6.0f, 6, 15), 0);
}

TEST_F(RowGrouping, EmptyInputGivesNoRowAndEmptiesTheOutput) {
  Objects some({Ch(0, 10), Ch(15, 10), Ch(30, 10)});
  ASSERT_EQ(Build(some, 6.0f, 2, 15), 1);
  CCharacterObjArr none;
  EXPECT_EQ(Build(none, 6.0f, 2, 15), 0);
  EXPECT_EQ(RowCount(rows), 0);
}

TEST_F(RowGrouping, ScanStopsAtTheFirstObjectTooFarToTheRight) {
  // Members 15 pixels apart; m = max(running height 20, width 10) = 20.
  const struct {
    int members;  // members before the probe
    int gap;      // probe's left minus the row's right
    int height;   // probe's height (top aligned)
    bool joins;
  } cases[] = {
      {1, 70, 20, true},    // one member: up to right + 3.5 m
      {1, 71, 20, false},
      {3, 120, 20, true},   // two or more: up to right + 6 m
      {3, 121, 20, false},
      {3, 80, 24, true},    // beyond 3.5 m a height change of 20 % is still allowed
      {3, 80, 26, false},   // ... but not more
      {3, 60, 26, true},    // and within 3.5 m it does not matter
  };
  for (const auto& c : cases) {
    std::vector<CCharacterObj> v;
    for (int i = 0; i < c.members; i++) v.push_back(Ch(15 * i, 10));
    const int right = 15 * (c.members - 1) + 9;
    v.push_back(Ch(right + c.gap, 10, 10, c.height));
    Objects objs(v);
    const int n = Build(objs, 6.0f, 2, 15);
    const int expected = c.joins ? c.members + 1 : c.members;
    if (expected < 2) {
      EXPECT_EQ(n, 0) << "gap " << c.gap;
      continue;
    }
    ASSERT_EQ(n, 1) << "gap " << c.gap << " height " << c.height;
    EXPECT_EQ(rows[0].GetSize(), expected) << "gap " << c.gap << " height " << c.height;
  }
}

TEST_F(RowGrouping, OverlappingObjectWaitsAndReplacesOnlyAWorseMember) {
  // a1 holds a noise blob inside it; m is a character merged with something
  // below it (30 high), overlapped by the clean character p.
  CCharacterObj a0 = Ch(0, 10), a1 = Ch(15, 10), a3 = Ch(45, 10);
  CCharacterObj noise = Ch(17, 12, 6, 8);
  CCharacterObj m = Ch(30, 10, 10, 30);
  CCharacterObj p = Ch(31, 10);
  Objects objs({a3, p, m, noise, a1, a0});

  ASSERT_EQ(Build(objs, 6.0f, 3, 15), 1);
  CCharacterObjArr& row = rows[0];
  ASSERT_EQ(row.GetSize(), 4);
  EXPECT_EQ(Lefts(row), (std::vector<int>{0, 15, 31, 45}));
  EXPECT_EQ(row[2].m_nBottom, 29) << "p took m's place";
  EXPECT_EQ(row[1].m_nRight, 24) << "a1 kept its place against the noise";
  EXPECT_EQ(row.m_nBottom, 39) << "the row's box does not shrink on a replacement";
  EXPECT_FLOAT_EQ(row.m_fCharHeight, 19.0f);

  // Only the members stay in the object array.
  EXPECT_EQ(Lefts(objs), (std::vector<int>{0, 15, 31, 45}));
  EXPECT_EQ(objs[2].m_nBottom, 29);
}

TEST_F(RowGrouping, SecondChanceAgainstTheMemberBeforeTheLast) {
  // A cost limit that only well-placed neighbours meet: the probe fails the
  // limit against the row and may still join through its cost against the
  // member before the last one (limit 3.5), if it lies close enough to it.
  const struct {
    int left;
    int shift;  // probe moved down by this many pixels
    bool joins;
  } cases[] = {
      {45, 2, true},
      {45, 8, false},  // too far off the member before the last
      {85, 0, true},   // 70 = 3.5 x height beyond that member's left edge
      {86, 0, false},
  };
  for (const auto& c : cases) {
    Objects objs({Ch(0, 10), Ch(15, 10), Ch(30, 10), Ch(c.left, 10 + c.shift)});
    ASSERT_EQ(Build(objs, 0.8f, 3, 15), 1) << c.left << "/" << c.shift;
    EXPECT_EQ(rows[0].GetSize(), c.joins ? 4 : 3) << c.left << "/" << c.shift;
  }

  // With a single member there is no second chance.
  Objects pair({Ch(0, 10), Ch(15, 12)});
  EXPECT_EQ(Build(pair, 0.8f, 2, 15), 0);
}

TEST_F(RowGrouping, StickGapsCostAndCountFiveTimesForAFoundObject) {
  const struct {
    unsigned char type;
    int stickTop, stickBottom;
    bool joins;
  } cases[] = {
      {0, 50, 50, true},     // + 1.0
      {3, 50, 50, false},    // + 5.0
      {0, 25, 25, true},     // + 0.5
      {3, 25, 25, false},    // + 2.5 (a base of 0.63 plus four times would still join)
      {3, 50, 0, false},
      {3, 0, 0, true},
      {3, -50, -50, true},   // negative gaps add nothing
      {0, -300, -300, true},
      {0, 150, 150, false},  // + 3.0
  };
  for (const auto& c : cases) {
    CCharacterObj probe = Ch(15, 10);
    probe.m_nType = c.type;
    probe.m_nStickTop = c.stickTop;
    probe.m_nStickBottom = c.stickBottom;
    Objects objs({Ch(0, 10), probe});
    EXPECT_EQ(Build(objs, 3.0f, 2, 15), c.joins ? 1 : 0)
        << "type " << int(c.type) << " sticks " << c.stickTop << "/" << c.stickBottom;
  }
}

TEST_F(RowGrouping, RowsMayShareAnObject) {
  // b0 cannot join a row (its stick gaps cost too much) but seeds one;
  // t joins the row of a0 and then the row of b0.
  CCharacterObj b0 = Ch(30, 10);
  b0.m_nStickTop = 300;
  b0.m_nStickBottom = 300;
  Objects objs({Ch(0, 10), Ch(15, 10), b0, Ch(45, 10)});

  ASSERT_EQ(Build(objs, 6.0f, 2, 15), 2);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{0, 15, 45}));
  EXPECT_EQ(Lefts(rows[1]), (std::vector<int>{30, 45}));
  EXPECT_EQ(rows[0][2].m_fFeature[1], 0.0f);
  EXPECT_EQ(rows[1][0].m_fFeature[1], 2.0f);
  EXPECT_EQ(rows[1][1].m_fFeature[1], 2.0f);
  // The shared object stays once and carries the tag of its last row.
  ASSERT_EQ(Lefts(objs), (std::vector<int>{0, 15, 30, 45}));
  EXPECT_EQ(objs[3].m_fFeature[1], 2.0f);
  EXPECT_EQ(objs[0].m_fFeature[1], 0.0f);

  // The twin has no stick terms: b0 joins the first row, and used objects
  // are skipped, so no second row forms.
  Objects objs2({Ch(0, 10), Ch(15, 10), b0, Ch(45, 10)});
  ASSERT_EQ(seg.FindGroupCharHaveAllInfor_Angle(objs2, 6.0f, 2, 20, rows), 1);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{0, 15, 30, 45}));
}

TEST_F(RowGrouping, TwinStopsSoonerAndKeepsTheRunningMeans) {
  // The fourth character stands 30 pixels beyond the third: within the
  // builder's reach, beyond the twin's 2.5 character widths.
  const std::vector<CCharacterObj> v = {Ch(0, 10), Ch(15, 10), Ch(30, 10), Ch(69, 10)};

  Objects a(v);
  ASSERT_EQ(Build(a, 6.0f, 3, 15), 1);
  EXPECT_EQ(rows[0].GetSize(), 4);
  EXPECT_FLOAT_EQ(rows[0].m_fCharHeight, 19.0f);

  Objects b(v);
  ASSERT_EQ(seg.FindGroupCharHaveAllInfor_Angle(b, 6.0f, 3, 15, rows), 1);
  EXPECT_EQ(rows[0].GetSize(), 3);
  EXPECT_FLOAT_EQ(rows[0].m_fCharHeight, 20.0f) << "running mean of the inclusive heights";
  EXPECT_FLOAT_EQ(rows[0].m_fCharWidth, 10.0f);
  EXPECT_EQ(Lefts(b), (std::vector<int>{0, 15, 30})) << "the unused object is removed";
}

TEST_F(RowGrouping, TwinWeighsOffsetsLessAndSkipsUsedObjects) {
  // A second object 12 pixels lower: too far off for the builder, close
  // enough for the twin (offsets weigh 2 instead of 6 against one member).
  Objects pairA({Ch(0, 10), Ch(15, 22)});
  EXPECT_EQ(Build(pairA, 6.0f, 2, 15), 0);
  Objects pairB({Ch(0, 10), Ch(15, 22)});
  EXPECT_EQ(seg.FindGroupCharHaveAllInfor_Angle(pairB, 6.0f, 2, 15, rows), 1);

  // x (40 high) does not fit the first row but seeds one; t, already in
  // the first row, is skipped by the twin instead of joining x.
  Objects objs({Ch(0, 10), Ch(15, 10), Ch(30, 10, 10, 40), Ch(45, 10)});
  ASSERT_EQ(seg.FindGroupCharHaveAllInfor_Angle(objs, 6.0f, 2, 15, rows), 1);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{0, 15, 45}));
  EXPECT_EQ(Lefts(objs), (std::vector<int>{0, 15, 45}));
}

}  // namespace
