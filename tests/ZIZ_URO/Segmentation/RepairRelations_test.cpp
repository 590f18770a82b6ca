// Rectangle relations of the character repairs: overlap tests, list
// searches, expected character boxes, rectangle containers, row bounds.
#include <gtest/gtest.h>

#include "RepairTestUtil.h"

using repairtest::Box;
using segtest::Obj;

namespace {

class RelationsTest : public repairtest::RepairTest {};

struct OverlapCase {
  const char* name;
  CCharacterObj a, b;
  bool same;   // TheSameRect(a, b)
  bool merge;  // IsMergeRect(a, b)
};

TEST_F(RelationsTest, OverlapTestsMeasureExclusiveExtentsAgainstTheSecondBox) {
  // b is 10 x 10 in exclusive extents (area 100).
  const CCharacterObj b = Obj(0, 0, 10, 10);
  const OverlapCase cases[] = {
      {"touching along one column", Obj(10, 0, 20, 10), b, false, false},
      {"touching along one row", Obj(0, 10, 10, 20), b, false, false},
      {"exactly half", Obj(0, 0, 5, 10), b, false, false},
      {"just over half", Obj(0, 0, 6, 10), b, false, true},
      {"exactly three quarters", Obj(1, 0, 10, 10), Obj(0, 0, 4, 10), false, true},
      {"three quarters not reached", Obj(0, 0, 7, 10), b, false, true},
      {"over three quarters", Obj(0, 0, 8, 10), b, true, true},
      {"large covers small", Obj(0, 0, 20, 20), Obj(5, 5, 12, 12), true, true},
      {"small inside large", Obj(5, 5, 12, 12), Obj(0, 0, 20, 20), false, false},
  };
  for (const OverlapCase& c : cases) {
    CCharacterObj a = c.a, bb = c.b;
    EXPECT_EQ(c.same, seg.TheSameRect(a, bb)) << c.name;
    EXPECT_EQ(c.merge, seg.IsMergeRect(a, bb)) << c.name;
  }
}

TEST_F(RelationsTest, ListSearchesStopAtTheFirstMatchInTheirOwnDirection) {
  CCharacterObjArr list;
  segtest::MakeRow(list, {Obj(100, 0, 110, 10), Obj(0, 0, 20, 20, 7), Obj(1, 1, 19, 19, 9)});
  CCharacterObj small = Obj(5, 5, 12, 12, 3);
  CCharacterObj large = Obj(-5, -5, 30, 30);

  // An element covering the object.
  EXPECT_EQ(1, seg.IfHaveRectTheSameRect(small, list));
  EXPECT_EQ(1, seg.IfHaveRectNotDistanceRect(small, list));
  EXPECT_EQ(0, seg.IfHaveRectTheSameRect(large, list));
  EXPECT_EQ(0, seg.IfHaveRectNotDistanceRect(large, list));
  // The object covering an element: the first such element's index.
  EXPECT_EQ(1, seg.GetIDRectTheSameInArray(large, list));
  EXPECT_EQ(-1, seg.GetIDRectTheSameInArray(small, list));

  // Only the first matching element takes the object's box, nothing else.
  EXPECT_EQ(1, seg.IfHaveRectMergeRect(small, list));
  EXPECT_EQ((std::vector<int>{5, 5, 12, 12}), Box(list[1]));
  EXPECT_EQ(7, list[1].m_nPixelCount);
  EXPECT_EQ((std::vector<int>{1, 1, 19, 19}), Box(list[2]));
  EXPECT_EQ((std::vector<int>{100, 0, 110, 10}), Box(list[0]));
  EXPECT_EQ(0, seg.IfHaveRectMergeRect(large, list));
}

struct ExternCase {
  const char* name;
  int hightBreakChar;
  int match;  // the seed is the first (1), the last (2) or none (0) of the standard characters
  int A, X;
  std::vector<int> box;  // expected E, {left, top, right, bottom}
};

TEST_F(RelationsTest, ExternRectReachAndHeightFollowTheSettingAndTheMatch) {
  seg.m_ptTopLine = CPoint(0, 20);
  seg.m_dLineAngle = 0.0;
  // Seed at columns 50..55, rows 30..40, under a flat top line at row 20.
  // X = 42: offset 42 / 7 = 6 and height 8 * 42 / 7 = 48, or 42 / 6 = 7 and 7 * 42 / 6 = 49.
  const ExternCase cases[] = {
      {"setting 0, first, X 21 A 11", 0, 1, 11, 21, {50, 17, 62, 41}},  // reach 12, offset 3, height 24
      {"setting 0, first", 0, 1, 36, 42, {50, 14, 89, 62}},             // reach 12 * 36 / 11 = 39
      {"setting 0, last", 0, 2, 36, 42, {50, 14, 89, 62}},
      {"setting 0, none", 0, 0, 36, 42, {50, 13, 90, 62}},              // reach 10 * 36 / 9 = 40
      {"setting 1, first", 1, 1, 80, 42, {50, 13, 138, 62}},            // reach 10 * 80 / 9 = 88
      {"setting 1, none", 1, 0, 80, 42, {50, 13, 140, 62}},             // reach 9 * 80 / 8 = 90
  };
  for (const ExternCase& c : cases) {
    util->HightBreakChar = c.hightBreakChar;
    CCharacterObj seed = Obj(50, 30, 55, 40);
    CCharacterObjArr std;
  segtest::MakeRow(std, {Obj(100, 30, 110, 40), Obj(200, 30, 210, 40)});
    if (c.match == 1) std[0] = seed;
    if (c.match == 2) std[1] = seed;
    CCharacterObj E;
    EXPECT_TRUE(seg.ExternRect(0, 0, seed, E, c.A, c.X, std)) << c.name;
    EXPECT_EQ(c.box, Box(E)) << c.name;
  }
}

TEST_F(RelationsTest, ExternRectFollowsTheTopLineAndKeepsAHigherSeedTop) {
  CCharacterObjArr std;
  segtest::MakeRow(std, {Obj(300, 30, 310, 40)});
  CCharacterObj E;
  // Line through (0, 10) with slope 0.25: at the seed centre x = 10, 10 + 2.5 + 0.5 -> 13.
  seg.m_ptTopLine = CPoint(0, 10);
  seg.m_dLineAngle = 0.25;
  EXPECT_TRUE(seg.ExternRect(0, 0, Obj(8, 14, 12, 24), E, 9, 12, std));
  EXPECT_EQ((std::vector<int>{8, 11, 18, 25}), Box(E));  // top 13 - 12 / 6, height 7 * 12 / 6

  // A seed reaching above the expected top keeps its own top; the box moves up with it.
  EXPECT_TRUE(seg.ExternRect(0, 0, Obj(8, 5, 30, 15), E, 9, 12, std));
  EXPECT_EQ((std::vector<int>{8, 5, 30, 19}), Box(E));
  EXPECT_FALSE(seg.ExternRect(0, 0, Obj(8, 5, 30, 40), E, 9, 12, std));  // taller than the box

  // The top never goes above row 1.
  seg.m_ptTopLine = CPoint(0, 0);
  seg.m_dLineAngle = 0.0;
  EXPECT_TRUE(seg.ExternRect(0, 0, Obj(8, 2, 12, 9), E, 9, 12, std));
  EXPECT_EQ(1, E.m_nTop);
  EXPECT_EQ(15, E.m_nBottom);
}

TEST_F(RelationsTest, ExternRectOfRectUsesTheTallerFixedBox) {
  seg.m_ptTopLine = CPoint(0, 20);
  seg.m_dLineAngle = 0.0;
  CCharacterObj E;
  // reach 10 * 18 / 9 = 20, offset 24 / 6 = 4, height 9 * 24 / 6 = 36
  EXPECT_TRUE(seg.ExternRectOfRect(0, 0, Obj(40, 22, 45, 40), E, 18, 24));
  EXPECT_EQ((std::vector<int>{40, 16, 60, 52}), Box(E));
  // A wide seed keeps its right edge; a seed below the box fails.
  EXPECT_TRUE(seg.ExternRectOfRect(0, 0, Obj(40, 22, 70, 40), E, 18, 24));
  EXPECT_EQ(70, E.m_nRight);
  EXPECT_FALSE(seg.ExternRectOfRect(0, 0, Obj(40, 22, 45, 60), E, 18, 24));
  seg.m_ptTopLine = CPoint(0, -10);
  EXPECT_TRUE(seg.ExternRectOfRect(0, 0, Obj(40, 3, 45, 20), E, 18, 24));
  EXPECT_EQ(1, E.m_nTop);
}

TEST_F(RelationsTest, CharContainerInRectMarksInkAndGivesUpOnLargeRectangles) {
  segtest::Image img(300, 50, 255);
  img.FillRect(2, 1, 3, 2, 0);
  img.FillRect(250, 10, 250, 10, 0);
  std::vector<unsigned char> dst(CSegmentation::kContainerSlotSize, 7);

  seg.GetCharContainerInRect(img.data(), img.w, img.h, dst.data(), CRect(1, 0, 4, 3));
  const std::vector<unsigned char> expected = {0, 0, 0, 0,  //
                                               0, 1, 1, 0,  //
                                               0, 1, 1, 0,  //
                                               0, 0, 0, 0};
  EXPECT_EQ(expected, std::vector<unsigned char>(dst.begin(), dst.begin() + 16));
  EXPECT_EQ(7, dst[16]);  // nothing beyond the container

  // 191 columns: cleared and left empty although ink lies inside.
  seg.GetCharContainerInRect(img.data(), img.w, img.h, dst.data(), CRect(100, 0, 290, 20));
  for (int i = 0; i < 191 * 21; i++) ASSERT_EQ(0, dst[i]) << i;
  // 190 columns are read.
  seg.GetCharContainerInRect(img.data(), img.w, img.h, dst.data(), CRect(100, 0, 289, 20));
  EXPECT_EQ(1, dst[10 * 190 + 150]);

  // Pixels outside the image read as background.
  std::fill(dst.begin(), dst.end(), 7);
  seg.GetCharContainerInRect(img.data(), img.w, img.h, dst.data(), CRect(-2, -1, 3, 2));
  EXPECT_EQ(0, dst[0]);
  EXPECT_EQ(1, dst[2 * 6 + 4]);  // image (2, 1)
  EXPECT_EQ(4, std::count(dst.begin(), dst.begin() + 24, 1));
}

TEST_F(RelationsTest, RectBoundOfARow) {
  int pixels = -1;
  CCharacterObjArr empty;
  CRect r = GetRectBound_(&empty, pixels);
  EXPECT_EQ(0, pixels);
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), (std::vector<int>{r.left, r.top, r.right, r.bottom}));

  CCharacterObjArr row;
  segtest::MakeRow(row, {Obj(10, 5, 20, 30, 40), Obj(30, 2, 35, 25, 11), Obj(3, 8, 6, 31, 5)});
  r = GetRectBound_(&row, pixels);
  EXPECT_EQ(56, pixels);
  EXPECT_EQ((std::vector<int>{3, 2, 35, 31}), (std::vector<int>{r.left, r.top, r.right, r.bottom}));
}

}  // namespace
