// Overlap, union, sameness and containment of rectangles, regions and rows;
// typical gaps and the merge of overlapping neighbours.
#include <gtest/gtest.h>

#include "FindConnectedRegion.h"
#include "GeometryTestUtil.h"

namespace {

using RectTest = GeometryTest;

TEST_F(RectTest, OverlapAreasByConvention)
{
    struct Case
    {
        const char* name;
        CRect a, b;
        int inclusive, exclusive, scaled; // scale 100
    };
    const Case cases[] = {
        {"equal 10x10", {0, 0, 9, 9}, {0, 0, 9, 9}, 100, 81, 100},
        {"share one column", {0, 0, 9, 9}, {9, 0, 19, 9}, 10, 0, 0},
        {"A contains B", {0, 0, 19, 19}, {5, 5, 9, 9}, 400, 361, 100},
        {"B contains A", {5, 5, 9, 9}, {0, 0, 19, 19}, 25, 16, 4},
        {"half overlap", {0, 0, 10, 10}, {5, 0, 15, 10}, 66, 50, 25},
        {"disjoint", {0, 0, 9, 9}, {11, 0, 19, 9}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRect a = c.a, b = c.b;
        EXPECT_EQ(util.Krio_GetPointRect(a, b), c.inclusive);
        EXPECT_EQ(util.GetPointRect(a, b), c.exclusive);
        EXPECT_EQ(util.Krio_GetPointRect(a, b, 100), c.scaled);
    }
}

TEST_F(RectTest, UnionAreaAndHalfAreaOverlap)
{
    CRect u = util.Krio_MergeRect(CRect(5, 0, 10, 20), CRect(0, 3, 8, 25));
    EXPECT_EQ(u.left, 0);
    EXPECT_EQ(u.top, 0);
    EXPECT_EQ(u.right, 10);
    EXPECT_EQ(u.bottom, 25);
    CRect out(1, 1, 1, 1);
    util.GetBoundRect(CRect(5, 0, 10, 20), CRect(0, 3, 8, 25), out);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.bottom, 25);
    EXPECT_EQ(util.GetEreaRect(CRect(0, 0, 9, 4)), 50);

    // Overlap 50 of a 100-pixel box against a 60-pixel box: above half of B.
    EXPECT_EQ(util.Krio_GetAreaRect(CRect(0, 0, 9, 9), CRect(5, 0, 10, 9)), 50);
    // Overlap 10: not above half of either.
    EXPECT_EQ(util.Krio_GetAreaRect(CRect(0, 0, 9, 9), CRect(9, 0, 18, 9)), 0);
}

TEST_F(RectTest, TolerantSameness)
{
    CRect a(0, 0, 9, 9), b(0, 0, 9, 10);
    // Areas 100 and 110: within 20 %.
    EXPECT_TRUE(util.Krio_isTheSameArea(&a, &b, 0.2f));
    EXPECT_FALSE(util.Krio_isTheSameArea(&a, &b, 0.05f));
    // The overlap is taken exclusively (9 x 9 = 81), so 100 / 81 misses 20 %.
    EXPECT_FALSE(util.Krio_IsSameRect(&a, &b, 0.2f));
    EXPECT_TRUE(util.Krio_IsSameRect(&a, &b, 0.3f));

    // Boxes that share a column only do not overlap strictly.
    CRect c(0, 0, 9, 9), d(9, 0, 19, 9);
    EXPECT_FALSE(util.Krio_IsSameRect(&c, &d, 10.0f));
    EXPECT_FALSE(util.Krio_IsSameRect(&c, &d, 10, 10));

    // Character-sized B at least 5 % larger than A.
    CRect e(0, 0, 9, 19), big(0, 0, 10, 20), near(0, 0, 9, 20);
    EXPECT_TRUE(util.Krio_IsSameRect(&e, &big, 10, 20));
    EXPECT_FALSE(util.Krio_IsSameRect(&e, &near, 10, 20));   // 200 > 0.95 x 210
    EXPECT_FALSE(util.Krio_IsSameRect(&e, &big, 10, 30));    // height 21 is not within 30 % of 30
    EXPECT_FALSE(util.Krio_IsSameRect(&e, &big, 50, 20));    // width 11 is 39 off, limit 0.75 x 50
}

TEST_F(RectTest, RectangleArrayTests)
{
    CRect list[3] = {CRect(0, 0, 9, 9), CRect(20, 0, 29, 9), CRect(40, 0, 49, 9)};
    int idx = 77;
    // Overlap 50 of the second element: above half of its exclusive area 81.
    EXPECT_TRUE(util.Krio_isRectInterArrayRect(CRect(25, 0, 34, 9), list, 3, idx));
    EXPECT_EQ(idx, 1);
    idx = 77;
    EXPECT_FALSE(util.Krio_isRectInterArrayRect(CRect(10, 0, 19, 9), list, 3, idx));
    EXPECT_EQ(idx, 77);
    EXPECT_TRUE(util.Krio_isRectInterArrayRect(CRect(44, 0, 49, 9), list, 3));
    EXPECT_FALSE(util.Krio_isRectInterArrayRect(CRect(0, 0, 9, 9), list, 0));
}

TEST_F(RectTest, RowTestsRefreshTheCachedBoxes)
{
    CCharacterObjArr row;
    FillRow(row, {{0, 0, 9, 9}, {20, 0, 29, 9}});
    AddObj(row, 32767, 32767, -32768, -32768); // empty box
    for (int i = 0; i < row.GetSize(); i++)
        row[i].m_rcBox = CRect(-5, -5, -5, -5);

    int idx = 5;
    EXPECT_TRUE(util.Krio_isRectInterArrayRect(CRect(22, 0, 31, 9), row, idx));
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(row[1].m_rcBox.left, 20);
    EXPECT_EQ(row[1].m_rcBox.bottom, 9);

    // Nothing near: index -1; every box refreshed, the empty one to zero.
    EXPECT_FALSE(util.Krio_isRectInterArrayRect(CRect(100, 100, 110, 110), row, idx));
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(row[2].m_rcBox.left, 0);
    EXPECT_EQ(row[2].m_rcBox.top, 0);
    EXPECT_EQ(row[2].m_rcBox.right, 0);
    EXPECT_EQ(row[2].m_rcBox.bottom, 0);

    // The zero box overlaps a rectangle that contains the origin.
    CCharacterObjArr empty;
    AddObj(empty, 32767, 32767, -32768, -32768);
    EXPECT_EQ(util.Krio_isRectInterArrayRect(CRect(-5, -5, 5, 5), empty), 1);
    EXPECT_EQ(util.Krio_isRectInterArrayRect(CRect(10, 10, 20, 20), empty), 0);
}

TEST_F(RectTest, BestOverlapInRow)
{
    CCharacterObjArr row;
    // Both overlap the probe by 80 pixels; the earlier one is reported.
    FillRow(row, {{0, 0, 9, 9}, {12, 0, 21, 9}, {40, 0, 49, 9}});
    EXPECT_EQ(util.Krio_isRectInterArrayRect(CRect(2, 0, 19, 9), row), 1);
    // Best overlap 10 pixels: above neither half.
    EXPECT_EQ(util.Krio_isRectInterArrayRect(CRect(49, 0, 60, 9), row), 0);
    EXPECT_EQ(util.Krio_isRectInterArrayRect(CRect(100, 0, 110, 9), row), 0);
}

TEST_F(RectTest, RegionListTest)
{
    RegionObjArr regions;
    regions.SetSize(3);
    regions[0].m_nLeft = 0;
    regions[0].m_nRight = 9;
    regions[0].m_nTop = 0;
    regions[0].m_nBottom = 9;
    // regions[1] keeps the empty box.
    regions[2].m_nLeft = 20;
    regions[2].m_nRight = 29;
    regions[2].m_nTop = 0;
    regions[2].m_nBottom = 9;
    for (int i = 0; i < 3; i++)
        regions[i].m_rcBox = CRect(9, 9, 9, 9);

    RegionObj probe;
    probe.m_nLeft = 22;
    probe.m_nRight = 31;
    probe.m_nTop = 0;
    probe.m_nBottom = 9;
    EXPECT_EQ(util.Krio_isRectInterArrayRect(probe, regions), 3);
    EXPECT_EQ(regions[1].m_rcBox.right, 0);
    EXPECT_EQ(regions[2].m_rcBox.left, 20);

    probe.m_nLeft = 100;
    probe.m_nRight = 110;
    EXPECT_EQ(util.Krio_isRectInterArrayRect(probe, regions), 0);
}

TEST_F(RectTest, CutTests)
{
    CCharacterObjArr row;
    // Second object: 13 x 10 = 130 pixels, 30 % larger than the probe's 100.
    FillRow(row, {{0, 0, 9, 9}, {20, 0, 32, 9}});
    int idx = 9;
    EXPECT_EQ(util.Krio_isRectInterArrayRect_forCut(CRect(20, 0, 29, 9), row, idx), 2);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(util.Krio_isRectInterArrayRect_forCut(CRect(0, 0, 9, 9), row, idx), 1);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(util.Krio_isRectInterArrayRect_forCut(CRect(60, 0, 69, 9), row, idx), 0);
    EXPECT_EQ(idx, -1);

    WordImg line;
    idx = 9;
    EXPECT_EQ(util.Krio_isRectInterArrayRect_forCut(CRect(0, 0, 9, 9), line, idx), 0);
    EXPECT_EQ(idx, 9);
    CRect first(0, 0, 9, 9), wide(20, 0, 32, 9);
    line.m_arrRect.Add(first);
    line.m_arrRect.Add(wide);
    EXPECT_EQ(util.Krio_isRectInterArrayRect_forCut(CRect(20, 0, 29, 9), line, idx), 2);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(util.Krio_isRectInterArrayRect_forCut(CRect(60, 0, 69, 9), line, idx), 0);
    EXPECT_EQ(idx, -1);
}

TEST_F(RectTest, DuplicateBoxSearchSkipsTheGivenIndex)
{
    CCharacterObjArr row;
    FillRow(row, {{0, 0, 9, 9}, {30, 0, 39, 9}, {0, 0, 9, 10}});
    int idx = 5;
    // Object 0 is the exact duplicate but skipped; object 2 is within 20 %.
    EXPECT_TRUE(util.Krio_isTheSameRect(CRect(0, 0, 9, 9), row, 0, idx));
    EXPECT_EQ(idx, 2);
    EXPECT_TRUE(util.Krio_isTheSameRect(CRect(0, 0, 9, 9), row, 2, idx));
    EXPECT_EQ(idx, 0);

    CCharacterObjArr only;
    FillRow(only, {{0, 0, 9, 9}});
    EXPECT_FALSE(util.Krio_isTheSameRect(CRect(0, 0, 9, 9), only, 0, idx));
    EXPECT_EQ(idx, -1);
    // A box of twice the area is no duplicate.
    FillRow(only, {{0, 0, 19, 9}});
    EXPECT_FALSE(util.Krio_isTheSameRect(CRect(0, 0, 9, 9), only, -1, idx));
    // 11 x 11 around the 10 x 10 box: the overlap (100) is within 20 % of
    // both areas, but the area ratio 121 / 100 is not.
    FillRow(only, {{0, 0, 10, 10}});
    EXPECT_FALSE(util.Krio_isTheSameRect(CRect(0, 0, 9, 9), only, -1, idx));
    EXPECT_EQ(idx, -1);
    FillRow(only, {{0, 0, 10, 9}});
    EXPECT_TRUE(util.Krio_isTheSameRect(CRect(0, 0, 9, 9), only, -1, idx));
    EXPECT_EQ(idx, 0);
}

TEST_F(RectTest, LargestCoveredShare)
{
    CCharacterObjArr row;
    FillRow(row, {{5, 0, 14, 9}, {0, 0, 9, 9}});
    int idx = 7;
    EXPECT_FLOAT_EQ(util.Krio_GetAreaInterset(CRect(0, 0, 9, 9), row, 1, idx), 0.5f);
    EXPECT_EQ(idx, 0);
    EXPECT_FLOAT_EQ(util.Krio_GetAreaInterset(CRect(0, 0, 9, 9), row, -1, idx), 1.0f);
    EXPECT_EQ(idx, 1);
    // A box inside the probe counts as the probe's whole area.
    FillRow(row, {{2, 2, 3, 3}});
    EXPECT_FLOAT_EQ(util.Krio_GetAreaInterset(CRect(0, 0, 9, 9), row, -1, idx), 1.0f);
    EXPECT_EQ(idx, 0);
    CCharacterObjArr empty;
    EXPECT_EQ(util.Krio_GetAreaInterset(CRect(0, 0, 9, 9), empty, -1, idx), 0.0f);
    EXPECT_EQ(idx, -1);
}

TEST_F(RectTest, TypicalGapDropsWideGaps)
{
    struct Case
    {
        const char* name;
        std::vector<Box> boxes;
        int expected;
    };
    const Case cases[] = {
        {"gaps 10, 10, 40", {{0, 0, 9, 9}, {19, 0, 28, 9}, {38, 0, 47, 9}, {87, 0, 96, 9}}, 10},
        {"touching and overlapping", {{0, 0, 9, 9}, {9, 0, 18, 9}, {15, 0, 24, 9}}, 0},
        {"one object", {{0, 0, 9, 9}}, 0},
        {"gaps 12, 14", {{0, 0, 9, 9}, {21, 0, 30, 9}, {44, 0, 53, 9}}, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCharacterObjArr row;
        FillRow(row, c.boxes);
        EXPECT_EQ(util.Krio_DisTanceArRect(row), c.expected);
    }
}

TEST_F(RectTest, NeighbourMergeChainsIntoOne)
{
    CCharacterObjArr row;
    AddObj(row, 0, 0, 9, 9, 30);
    AddObj(row, 3, 0, 12, 9, 40);   // overlaps the first by 6 x 9 = 54 > 100 / 2
    AddObj(row, 5, 0, 16, 9, 50);   // overlaps the merged 0..12 box by 7 x 9 = 63 > 120 / 2
    int count = row.GetSize();
    EXPECT_EQ(util.PLCheckRectIntersect(row, count), 1);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(row.GetSize(), 1);
    EXPECT_EQ(row[0].m_nLeft, 0);
    EXPECT_EQ(row[0].m_nRight, 16);
    EXPECT_EQ(row[0].m_nPixelCount, 120);

    // Separate characters stay; a merge happens only between neighbours.
    FillRow(row, {{0, 0, 9, 9}, {20, 0, 29, 9}, {22, 0, 31, 9}, {50, 0, 59, 9}});
    count = row.GetSize();
    util.PLCheckRectIntersect(row, count);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(row.GetSize(), 3);
    EXPECT_EQ(row[1].m_nLeft, 20);
    EXPECT_EQ(row[1].m_nRight, 31);
    EXPECT_EQ(row[2].m_nLeft, 50);

    // A count of 1 returns at once.
    count = 1;
    EXPECT_EQ(util.PLCheckRectIntersect(row, count), 1);
    EXPECT_EQ(row.GetSize(), 3);
}

} // namespace
