/*
 * Tests for the sort helpers in MySort.h: the mode-driven Ds_qsort_Mode and its comparator
 * Ds_comp_Mode, the byte swaps, the qsort-style comparators for character objects, rows, lines,
 * scalars and rectangles, and the two exchange sorts that reorder a group's rows. Objects carry
 * their input index in m_nPixelCount, so after a sort Positions shows where each one came from.
 * Modes below 4 are run on CCharacterObj records and modes 4 to 7 on CRect, and each result is
 * checked with Ds_comp_Mode for the same mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "MySort.h"
#include "ObjectDefine.h"

namespace {

// Objects with the given left edges; m_nPixelCount records the input position.
std::vector<CCharacterObj> ObjectsWithLefts(const std::vector<int>& lefts) {
  // Each object is 3 wide and 5 tall, so objects differ only in left edge.
  std::vector<CCharacterObj> v(lefts.size());
  for (size_t i = 0; i < lefts.size(); i++) {
    v[i].m_nLeft = static_cast<short>(lefts[i]);
    v[i].m_nRight = static_cast<short>(lefts[i] + 3);
    v[i].m_nTop = 0;
    v[i].m_nBottom = 5;
    // The input index, read back by Positions after sorting.
    v[i].m_nPixelCount = static_cast<int>(i);
  }
  return v;
}

std::vector<int> Positions(const std::vector<CCharacterObj>& v) {
  std::vector<int> out;
  for (const CCharacterObj& o : v) out.push_back(o.m_nPixelCount);
  return out;
}

void SortMode(std::vector<CCharacterObj>& v, int mode) {
  // The element size lets the sort move whole records as bytes.
  Ds_qsort_Mode(v.data(), static_cast<unsigned int>(v.size()), sizeof(CCharacterObj), mode);
}

TEST(DsQsortMode, OrdersObjectsByLeftEdge) {
  std::vector<CCharacterObj> v = ObjectsWithLefts({40, 10, 30, 10, 20});
  // Mode 2 orders by left edge.
  SortMode(v, 2);
  std::vector<int> lefts;
  for (const CCharacterObj& o : v) lefts.push_back(o.m_nLeft);
  EXPECT_EQ(lefts, (std::vector<int>{10, 10, 20, 30, 40}));
  // The two lefts of 10, from positions 1 and 3, keep their input order here.
  EXPECT_EQ(Positions(v), (std::vector<int>{1, 3, 4, 2, 0}));
}

// The order of equal keys follows from the algorithm: up to 8 elements the
// selection sort moves the first of equal maxima to the end; from 9 on the
// partition step excludes the pivot's equals and leaves them in place.
TEST(DsQsortMode, OrderOfEqualKeys) {
  struct Case {
    int n;
    int mode;
    std::vector<int> positions;
  };
  // Expected positions after sorting n equal keys; for n 3 the selection step moves element 0, the
  // first of the equal maxima, to the end, giving 1, 2, 0.
  const Case cases[] = {
      {0, 2, {}},
      {1, 2, {0}},
      {3, 2, {1, 2, 0}},
      {3, 42, {1, 2, 0}},  // unknown mode: every pair compares equal
      {8, 2, {1, 2, 3, 4, 5, 6, 7, 0}},
      {9, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    // All n objects share left 7, so only the algorithm decides the order.
    std::vector<CCharacterObj> v = ObjectsWithLefts(std::vector<int>(c.n, 7));
    SortMode(v, c.mode);
    EXPECT_EQ(Positions(v), c.positions) << "n " << c.n << " mode " << c.mode;
  }
}

TEST(DsQsortMode, EveryModeSortsByItsKey) {
  // A fixed seed keeps the random boxes the same on every run.
  std::mt19937 rng(7);
  for (int mode = 0; mode < 8; mode++) {
    // Sizes on both sides of 8 and 9 reach both the selection-sort path and the partition path.
    for (int n : {2, 5, 9, 10, 37, 200}) {
      std::vector<CCharacterObj> objs(n);
      std::vector<CRect> rects(n);
      for (int i = 0; i < n; i++) {
        // Edges run from -10 to 39 and widths and heights from 0 to 19, so negative coordinates
        // and zero-size boxes occur.
        int l = rng() % 50 - 10, t = rng() % 50 - 10, w = rng() % 20, h = rng() % 20;
        objs[i].m_nLeft = static_cast<short>(l);
        objs[i].m_nRight = static_cast<short>(l + w);
        objs[i].m_nTop = static_cast<short>(t);
        objs[i].m_nBottom = static_cast<short>(t + h);
        objs[i].m_nPixelCount = i;
        rects[i] = CRect(l, t, l + w, t + h);
      }
      std::vector<int> before;
      for (const CCharacterObj& o : objs) before.push_back(o.m_nPixelCount);
      // Modes below 4 sort the objects; the others sort the CRect list built from the same boxes.
      if (mode < 4)
        SortMode(objs, mode);
      else
        Ds_qsort_Mode(rects.data(), static_cast<unsigned int>(n), sizeof(CRect), mode);
      for (int i = 1; i < n; i++) {
        // Each mode is checked with its own comparator: every neighbouring pair must compare less
        // than or equal.
        int r = mode < 4 ? Ds_comp_Mode(&objs[i - 1], &objs[i], mode) : Ds_comp_Mode(&rects[i - 1], &rects[i], mode);
        ASSERT_LE(r, 0) << "mode " << mode << " n " << n << " at " << i;
      }
      if (mode < 4) {  // a permutation of the input
        std::vector<int> after = Positions(objs);
        // The sorted tags must equal the input tags, so no record was lost or duplicated.
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
      }
    }
  }
}

// Long sorted, reverse-sorted, constant and saw-tooth runs stay within the
// fixed 30-entry partition stacks (an overrun is a stack write the sanitizer sees).
TEST(DsQsortMode, LongInputsStayWithinTheFixedStacks) {
  const int n = 1000;
  std::vector<std::vector<int>> inputs(4, std::vector<int>(n));
  for (int i = 0; i < n; i++) {
    inputs[0][i] = i;
    inputs[1][i] = n - i;
    inputs[2][i] = 5;
    // Period 17 puts many equal keys across the whole input.
    inputs[3][i] = i % 17;
  }
  for (const std::vector<int>& in : inputs) {
    std::vector<CRect> rects(n);
    for (int i = 0; i < n; i++) rects[i] = CRect(in[i], 0, in[i] + 1, 1);
    // Mode 6 is expected to order CRect by left edge, which the loop below checks.
    Ds_qsort_Mode(rects.data(), n, sizeof(CRect), 6);
    for (int i = 1; i < n; i++) ASSERT_LE(rects[i - 1].left, rects[i].left);
  }
}

TEST(DsSwap, ExchangesBytesAndIgnoresSelfAndZeroWidth) {
  char a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  Ds_swap(a, b, 3);
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(b[2], 3);
  // Swapping a with itself and a zero-width swap must both leave a as 4, 5, 6.
  Ds_swap(a, a, 3);
  Ds_swap(a, b, 0);
  EXPECT_EQ(a[2], 6);
  int x = 1, y = 2;
  // Dis_Swap exchanges two ints by reference.
  Dis_Swap(x, y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 1);
}

// ---------------------------------------------------------------------------
// Comparison functions

TEST(Comparators, CharacterObjectKeysAndDirections) {
  // narrow is 3 wide, 20 tall, 10 pixels, error 0.5; wide is 10 wide, 6 tall, 30 pixels, error
  // 0.25.
  CCharacterObj narrow, wide;
  narrow.m_nLeft = 5;
  narrow.m_nRight = 8;
  narrow.m_nTop = 0;
  narrow.m_nBottom = 20;
  narrow.m_nPixelCount = 10;
  narrow.m_fError = 0.5f;
  wide.m_nLeft = 2;
  wide.m_nRight = 12;
  wide.m_nTop = 3;
  wide.m_nBottom = 9;
  wide.m_nPixelCount = 30;
  wide.m_fError = 0.25f;

  struct Case {
    const char* name;
    int (*fn)(const void*, const void*);
    int expected;  // compare(narrow, wide)
  };
  // Each expected value is compare(narrow, wide); CharObj_Horz_Compare gives 1 because narrow's
  // left 5 is right of wide's left 2.
  const Case cases[] = {
      {"CharObj_Horz_Compare", CharObj_Horz_Compare, 1},
      {"CharObj_LengWidth", CharObj_LengWidth, 1},      // widest first
      {"CharObj_LengHeight", CharObj_LengHeight, -1},   // tallest first
      {"CharObj_Cout_Compare", CharObj_Cout_Compare, 1},  // largest count first
      {"CharObj_Error_Compare", CharObj_Error_Compare, 1},
      {"RegGrow_Horz_Compare", RegGrow_Horz_Compare, 1},
      {"RegGrowObj_COMPARE_HEIGHT", RegGrowObj_COMPARE_HEIGHT, 1},
      {"RegGrow_Width_Compare", RegGrow_Width_Compare, -1},
      {"RegSeg_Vert_Compare", RegSeg_Vert_Compare, -1},
      {"min_Change", min_Change, -1},
      {"RegGrow_Vert_Compare", RegGrow_Vert_Compare, -1},
      {"RegGrow_Vert_Compare1", RegGrow_Vert_Compare1, -1},  // top 0 + 2 < 3
  };
  // Besides the listed result, the reversed call must give its negation and comparing a record
  // with itself must give 0.
  for (const Case& c : cases) {
    EXPECT_EQ(c.fn(&narrow, &wide), c.expected) << c.name;
    EXPECT_EQ(c.fn(&wide, &narrow), -c.expected) << c.name;
    EXPECT_EQ(c.fn(&wide, &wide), 0) << c.name;
  }

  // Within the tolerance of 2 rows the left edge decides.
  wide.m_nTop = 2;
  // Tops 0 and 2 are within the tolerance, so Vert_Compare1 decides by left (5 after 2), while
  // RegGrow_Vert_Compare still returns -1.
  EXPECT_EQ(RegGrow_Vert_Compare1(&narrow, &wide), 1);
  EXPECT_EQ(RegGrow_Vert_Compare(&narrow, &wide), -1);
}

TEST(Comparators, ScalarsAndRectangles) {
  int i3 = 3, i7 = 7, iMin = INT_MIN, iOne = 1;
  // max_Change gives the difference itself, 7 - 3 = 4, not just its sign.
  EXPECT_EQ(max_Change(&i7, &i3), 4);
  EXPECT_EQ(max_Change(&i3, &i7), -4);
  EXPECT_LT(max_Change(&iMin, &iOne), 0);  // no wrap-around at the extremes
  // Int_Increase gives only the sign, -1 for 3 before 7.
  EXPECT_EQ(Int_Increase(&i3, &i7), -1);

  float f1 = 1.0f, f2 = 2.0f, fNan = std::nanf("");
  EXPECT_EQ(alt_Array(&f1, &f2), -1);
  // With a NaN neither less nor greater holds, so both float comparators return 0.
  EXPECT_EQ(alt_Array(&fNan, &f1), 0);
  EXPECT_EQ(AC_Compare_Text(&f1, &f2), 1);  // highest score first
  EXPECT_EQ(AC_Compare_Text(&fNan, &f2), 0);

  unsigned char b10 = 10, b200 = 200;
  // Compare_BYTE puts the larger byte first; the other two byte comparators put the smaller first.
  EXPECT_EQ(Compare_BYTE(&b10, &b200), 1);
  EXPECT_EQ(RegGrow_Horz_Compare2(&b10, &b200), -1);
  EXPECT_EQ(RegSeg_Horz_Compare2(&b200, &b10), 1);

  // a is 10 wide and 2 tall with left 1 and right 11; b is 2 wide and 10 tall with left 3 and
  // right 5; each rectangle comparator here orders ascending by its key.
  CRect a(1, 2, 11, 4), b(3, 0, 5, 10);
  EXPECT_EQ(Rect_Horz_Compare__(&a, &b), -1);
  EXPECT_EQ(Rect_COMPARE_LEFT(&a, &b), -1);
  EXPECT_EQ(Rect_COMPARE_RIGHT(&a, &b), 1);
  EXPECT_EQ(Rect_COMPARE_Width(&a, &b), 1);
  EXPECT_EQ(Rect_COMPARE_Height(&a, &b), -1);

  CPoint p(4, 0), q(2, 9);
  // x decides here: 4 after 2 gives 1 even though q's y is larger.
  EXPECT_EQ(CPoint_Horz_Compare(&p, &q), 1);
}

TEST(Comparators, RowAndLineRecords) {
  CCharacterObjArr rows[2];
  rows[0].m_nTop = 5;
  rows[0].m_nLeft = 50;
  rows[1].m_nTop = 5;
  rows[1].m_nLeft = 10;
  // Both rows have top 5; row 1 holds 2 objects and row 0 none.
  rows[1].SetSize(2);
  EXPECT_EQ(CharObjArr_Vert_Compare(&rows[0], &rows[1]), 1);
  EXPECT_EQ(CharObjArr_Horz_Compare(&rows[0], &rows[1]), -1);  // rightmost first
  EXPECT_EQ(CCharObjArr_CountCompare(&rows[0], &rows[1]), 1);  // most objects first

  WordImg lines[2];
  lines[0].m_nTop = 9;
  lines[1].m_nTop = 4;
  // Lines are ordered by top, smaller first, in both comparators.
  EXPECT_EQ(RegGrow_Vert_Word(&lines[0], &lines[1]), 1);
  EXPECT_EQ(RegSeg_Vert_Word(&lines[1], &lines[0]), -1);
}

TEST(Comparators, EqualWidthsKeepInputOrderInTheLibrarySort) {
  std::vector<CCharacterObj> v = ObjectsWithLefts({0, 10, 20, 30});
  v[2].m_nRight = v[2].m_nLeft + 9;  // the widest
  // CharObj_LengWidth puts the widest first; the three equal widths keep their input order 0, 1,
  // 3.
  MyQsort(v.data(), v.size(), sizeof(CCharacterObj), CharObj_LengWidth);
  EXPECT_EQ(Positions(v), (std::vector<int>{2, 0, 1, 3}));
}

// ---------------------------------------------------------------------------
// Exchange sorts over a group's rows

void SetRowBox(CCharacterObjArr& row, int left, int right, int top, int bottom, int objects) {
  // Only the object count and the row box are set; the objects keep their defaults.
  row.SetSize(objects);
  row.m_nLeft = left;
  row.m_nRight = right;
  row.m_nTop = top;
  row.m_nBottom = bottom;
}

TEST(GroupExchangeSort, HorizontalSwapsContentsOfARowThatLiesLeft) {
  CCharacterObjGroupArr group;
  CCharacterObjArr row;
  SetRowBox(row, 100, 150, 0, 20, 1);
  group.Add(row);
  SetRowBox(row, 10, 60, 0, 20, 3);
  group.Add(row);
  // Saved so the test can show afterwards that each slot keeps its pointer.
  void* p0 = group.m_ArrPtrCharObjArr[0];
  void* p1 = group.m_ArrPtrCharObjArr[1];

  // The row at left 10 lies wholly left of the row at 100, so their contents, counts and boxes
  // change places.
  SortArrGroupCharObj_Horz_Compare(&group.m_ArrPtrCharObjArr);
  EXPECT_EQ(group.m_ArrPtrCharObjArr[0], p0);  // pointers stay, contents move
  EXPECT_EQ(group.m_ArrPtrCharObjArr[1], p1);
  EXPECT_EQ(group[0].m_nLeft, 10);
  EXPECT_EQ(group[0].m_nRight, 60);
  EXPECT_EQ(group[0].GetSize(), 3);
  EXPECT_EQ(group[1].m_nLeft, 100);
  EXPECT_EQ(group[1].GetSize(), 1);
}

TEST(GroupExchangeSort, HorizontalPutsTheHigherOfOverlappingRowsFirst) {
  CCharacterObjGroupArr group;
  CCharacterObjArr row;
  SetRowBox(row, 20, 80, 30, 50, 1);  // lower
  group.Add(row);
  SetRowBox(row, 10, 90, 0, 20, 2);   // higher, overlapping
  group.Add(row);
  // The rows overlap horizontally (20 to 80 inside 10 to 90), so the one with top 0 comes first.
  SortArrGroupCharObj_Horz_Compare(&group.m_ArrPtrCharObjArr);
  EXPECT_EQ(group[0].m_nTop, 0);
  EXPECT_EQ(group[1].m_nTop, 30);
}

TEST(GroupExchangeSort, VerticalOrdersBandsTopDownAndLeftToRightWithinABand) {
  CCharacterObjGroupArr group;
  CCharacterObjArr row;
  SetRowBox(row, 0, 40, 50, 70, 1);   // lower band
  group.Add(row);
  SetRowBox(row, 60, 90, 2, 22, 2);   // upper band, right
  group.Add(row);
  SetRowBox(row, 10, 40, 0, 20, 3);   // upper band, left
  group.Add(row);
  // Tops 0 and 2 form one band ordered by left (10 before 60), and the row at top 50 follows; the
  // object counts 3, 2, 1 identify the rows.
  SortArrGroupCharObj_Ver_Compare(&group.m_ArrPtrCharObjArr);
  EXPECT_EQ(group[0].GetSize(), 3);
  EXPECT_EQ(group[1].GetSize(), 2);
  EXPECT_EQ(group[2].GetSize(), 1);
}

}  // namespace
