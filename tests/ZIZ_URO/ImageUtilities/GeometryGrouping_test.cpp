// Two-row plate tests and scores, same-group test, keeping listed objects,
// missing-character searches and the gathering of a row into text lines.
#include <gtest/gtest.h>

#include <vector>

#include "FindConnectedRegion.h"
#include "GeometryTestUtil.h"

namespace {

using GroupingTest = GeometryTest;

// A row of n objects 10 wide, 12 apart, from x0, between top and bottom;
// the row fields are set from them and the given typical height.
void MakeRow(CCharacterObjArr& row, int n, int x0, int top, int bottom, float charHeight)
{
    row.Empty();
    for (int i = 0; i < n; i++)
        AddObj(row, x0 + 12 * i, top, x0 + 12 * i + 9, bottom);
    row.m_fCharHeight = charHeight;
    row.m_fCharWidth = 10.0f;
    SetRowBox(row, x0, top, x0 + 12 * (n - 1) + 9, bottom);
}

TEST_F(GroupingTest, TwoRowPlateHeightRatio)
{
    struct Case
    {
        const char* name;
        float upperHeight; // m_fCharHeight, the test adds 1
        bool expected;
    };
    // Lower row height 19 + 1 = 20.
    const Case cases[] = {
        {"r = 0.5", 9.0f, true},
        {"r = 0.2", 15.0f, false},
        {"r = 0.75 exactly", 4.0f, true},
        {"r = 0.8", 3.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCharacterObjArr U, L;
        MakeRow(U, 3, 0, 0, 9, c.upperHeight);
        MakeRow(L, 4, 0, 12, 35, 19.0f);
        EXPECT_EQ(util.Krio_isOnePlate(U, L, 3, 7, 3, 8, 0.4f, 1.25f, 1), c.expected);
    }
}

TEST_F(GroupingTest, TwoRowPlateGapsCountsAndOverlap)
{
    CCharacterObjArr U, L;
    // hU = 10, hL = 20, m = 15; gap factor 1.0 allows a gap of 15.
    MakeRow(U, 3, 0, 0, 9, 9.0f);
    MakeRow(L, 4, 0, 24, 40, 19.0f);
    EXPECT_TRUE(util.Krio_isOnePlate(U, L, 3, 7, 3, 8, 0.4f, 1.0f, 1));
    L.m_nTop = 25;
    EXPECT_FALSE(util.Krio_isOnePlate(U, L, 3, 7, 3, 8, 0.4f, 1.0f, 1));

    // Together less than 1.5 m = 22.5 tall.
    MakeRow(L, 4, 0, 10, 21, 19.0f);
    EXPECT_FALSE(util.Krio_isOnePlate(U, L, 3, 7, 3, 8, 0.4f, 1.0f, 1));
    MakeRow(L, 4, 0, 10, 23, 19.0f);
    EXPECT_TRUE(util.Krio_isOnePlate(U, L, 3, 7, 3, 8, 0.4f, 1.0f, 1));

    // Count ranges are inclusive.
    EXPECT_TRUE(util.Krio_isOnePlate(U, L, 3, 3, 4, 4, 0.4f, 1.0f, 1));
    EXPECT_FALSE(util.Krio_isOnePlate(U, L, 4, 7, 3, 8, 0.4f, 1.0f, 1));
    EXPECT_FALSE(util.Krio_isOnePlate(U, L, 3, 7, 5, 8, 0.4f, 1.0f, 1));

    // Row boxes that do not overlap horizontally.
    MakeRow(L, 4, 100, 10, 30, 19.0f);
    EXPECT_FALSE(util.Krio_isOnePlate(U, L, 3, 7, 3, 8, 0.4f, 1.25f, 1));
    MakeRow(L, 4, -100, 10, 30, 19.0f);
    EXPECT_FALSE(util.Krio_isOnePlate(U, L, 3, 7, 3, 8, 0.4f, 1.25f, 1));

    // Mode 0 compares |r| with the tolerance.
    MakeRow(U, 3, 0, 0, 9, 17.0f);
    MakeRow(L, 4, 0, 10, 40, 19.0f);
    EXPECT_TRUE(util.Krio_isOnePlate(U, L, 3, 7, 3, 8, 0.15f, 2.0f, 0));
    EXPECT_FALSE(util.Krio_isOnePlate(U, L, 3, 7, 3, 8, 0.05f, 2.0f, 0));
}

TEST_F(GroupingTest, PairScore)
{
    CCharacterObjArr A, B;
    ASSERT_EQ(util.NumCharMajarity, 6);
    // Equal heights and slopes, B starting above A's bottom, equal centres, 3 + 3 = N.
    MakeRow(A, 3, 0, 0, 19, 20.0f);
    MakeRow(B, 3, 0, 10, 29, 20.0f);
    for (int i = 0; i < 3; i++)
        A[i].m_rcBox = CRect(-1, -1, -1, -1);
    EXPECT_FLOAT_EQ(util.Krio_GetError2Group(A, B), 0.0f);
    EXPECT_EQ(A[2].m_rcBox.left, 24);
    EXPECT_EQ(A[2].m_rcBox.bottom, 19);

    struct Case
    {
        const char* name;
        int nA, nB;
        int bTop;
        int bLeft;
        float expected;
    };
    const Case cases[] = {
        {"2 + 3 characters", 2, 3, 10, 0, 3.0f},
        {"2 + 4 characters", 2, 4, 10, 0, 0.0f},
        // Gap 13 / (1 + 0.5 x (20 + 1 + 3)): the lower row's count, not its height.
        {"vertical gap", 3, 3, 32, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRow(A, c.nA, 0, 0, 19, 20.0f);
        MakeRow(B, c.nB, c.bLeft, c.bTop, c.bTop + 19, 20.0f);
        // Same row boxes so the centres agree.
        SetRowBox(A, 0, 0, 33, 19);
        SetRowBox(B, 0, c.bTop, 33, c.bTop + 19);
        EXPECT_FLOAT_EQ(util.Krio_GetError2Group(A, B), c.expected);
    }

    // Centres 24 and 12: misalignment 12 / 24.
    MakeRow(A, 3, 0, 0, 19, 20.0f);
    MakeRow(B, 3, 0, 10, 29, 20.0f);
    SetRowBox(A, 0, 0, 48, 19);
    SetRowBox(B, 0, 10, 24, 29);
    EXPECT_FLOAT_EQ(util.Krio_GetError2Group(A, B), 0.5f);

    // Both centres 0: the centre term is 0, not a NaN.
    SetRowBox(A, 0, 0, 0, 19);
    SetRowBox(B, 0, 10, 0, 29);
    EXPECT_FLOAT_EQ(util.Krio_GetError2Group(A, B), 0.0f);

    // Unequal heights and slopes add their terms.
    MakeRow(A, 3, 0, 0, 19, 20.0f);
    MakeRow(B, 3, 0, 10, 29, 41.0f);
    EXPECT_FLOAT_EQ(util.Krio_GetError2Group(A, B), 5.0f);
    B[2].m_nBottom = 35; // B's bottom line now slopes
    EXPECT_GT(util.Krio_GetError2Group(A, B), 5.0f);
}

TEST_F(GroupingTest, SameGroup)
{
    CCharacterObjArr A, B;
    int which = 7;
    MakeRow(A, 3, 0, 0, 19, 20.0f);
    MakeRow(B, 3, 2, 0, 19, 20.0f);
    EXPECT_TRUE(util.Krio_isSameGroup(A, B, which));
    EXPECT_EQ(which, 1);

    // Two of A's three objects lie on B's two objects.
    MakeRow(B, 2, 2, 0, 19, 20.0f);
    which = 7;
    EXPECT_TRUE(util.Krio_isSameGroup(A, B, which));
    EXPECT_EQ(which, 0);

    // B holds a third object elsewhere: more objects than the two that meet.
    AddObj(B, 200, 0, 209, 19);
    which = 7;
    EXPECT_FALSE(util.Krio_isSameGroup(A, B, which));
    EXPECT_EQ(which, 7);

    CCharacterObjArr empty;
    EXPECT_TRUE(util.Krio_isSameGroup(empty, B, which));
    EXPECT_EQ(which, 1);
}

TEST_F(GroupingTest, KeepListedObjects)
{
    CCharacterObjArr row;
    MakeRow(row, 4, 0, 0, 19, 20.0f);
    for (int i = 0; i < 4; i++)
        row[i].m_nPixelCount = i;
    CArray<int, int> keep;
    SetInts(keep, {2, 0});
    util.Krio_RemoveObjectNotUse(row, keep);
    ASSERT_EQ(row.GetSize(), 2);
    EXPECT_EQ(row[0].m_nPixelCount, 0);
    EXPECT_EQ(row[1].m_nPixelCount, 2);
    EXPECT_EQ(row[0].m_nType, 2);
    EXPECT_EQ(row[1].m_nType, 2);

    // An object already of type 2 stays without being listed.
    MakeRow(row, 3, 0, 0, 19, 20.0f);
    row[1].m_nType = 2;
    SetInts(keep, {0});
    util.Krio_RemoveObjectNotUse(row, keep);
    EXPECT_EQ(row.GetSize(), 2);

    SetInts(keep, {5});
    EXPECT_DEATH(util.Krio_RemoveObjectNotUse(row, keep), "nIndex >= 0 && nIndex < m_nSize");
}

TEST_F(GroupingTest, KeepObjectsOfTextLines)
{
    CCharacterObjArr row;
    MakeRow(row, 5, 0, 0, 19, 20.0f);
    for (int i = 0; i < 5; i++)
        row[i].m_nPixelCount = i;
    WordImgArr lines;
    lines.SetSize(3);
    lines[0].m_arrID.Add(3);
    lines[0].m_arrID.Add(1);
    // lines[1] holds no id.
    lines[2].m_arrID.Add(4);
    EXPECT_EQ(util.Krio_RemoveObjectNotUse(row, lines), 3);
    ASSERT_EQ(row.GetSize(), 3);
    EXPECT_EQ(row[0].m_nPixelCount, 1);
    EXPECT_EQ(row[1].m_nPixelCount, 3);
    EXPECT_EQ(row[2].m_nPixelCount, 4);
    EXPECT_EQ(row[0].m_nType, 0);

    lines[2].m_arrID.Add(9);
    EXPECT_DEATH(util.Krio_RemoveObjectNotUse(row, lines), "nIndex >= 0 && nIndex < m_nSize");
}

TEST_F(GroupingTest, FindObjectJoinsPiecesInTheWindow)
{
    CCharacterObjArr row;
    AddObj(row, 0, 0, 3, 20, 30);    // alone too narrow for w = 20
    AddObj(row, 5, 0, 20, 20, 70);   // with the first: 20 wide, 21 high
    AddObj(row, 22, 0, 25, 20, 11);  // also inside the window, not reached
    AddObj(row, 100, 0, 109, 20, 5); // outside
    CCharacterObj out;
    out.m_nMeanGray = 77;
    EXPECT_TRUE(util.Krio_FindObject(row, 0, 30, 0, 30, 20, 21, out));
    EXPECT_EQ(out.m_nLeft, 0);
    EXPECT_EQ(out.m_nRight, 20);
    EXPECT_EQ(out.m_nTop, 0);
    EXPECT_EQ(out.m_nBottom, 20);
    EXPECT_EQ(out.m_nPixelCount, 100);
    EXPECT_EQ(out.m_nPixelCount2, 100);
    EXPECT_EQ(out.m_nType, 3);
    EXPECT_EQ(out.m_nMeanGray, 77);
    EXPECT_EQ(row[0].m_nType, 1);
    EXPECT_EQ(row[1].m_nType, 1);
    EXPECT_EQ(row[2].m_nType, 0);
    EXPECT_EQ(row[3].m_nType, 0);

    // The pieces are taken now: a second search finds only the third one,
    // which does not fit, and marks it too.
    CCharacterObj out2;
    EXPECT_FALSE(util.Krio_FindObject(row, 0, 30, 0, 30, 20, 21, out2));
    EXPECT_EQ(row[2].m_nType, 1);
    CCharacterObjArr empty;
    EXPECT_FALSE(util.Krio_FindObject(empty, 0, 30, 0, 30, 20, 21, out2));
}

TEST_F(GroupingTest, FindObjectPieceLimit)
{
    CCharacterObjArr row;
    AddObj(row, 0, 0, 3, 20, 30);
    AddObj(row, 5, 0, 20, 20, 70);
    util.MaxCountFindObject = 2;
    CCharacterObj out;
    // Two pieces would be needed; joining stops below the limit and no
    // single object stands on the expected lines.
    EXPECT_FALSE(util.Krio_FindObject(row, 0, 30, 0, 30, 20, 21, out));
    EXPECT_EQ(row[0].m_nType, 1);
    EXPECT_EQ(row[1].m_nType, 1);
}

TEST_F(GroupingTest, FindObjectByHeightAnywhereInTheRow)
{
    CCharacterObjArr row;
    AddObj(row, 100, 10, 109, 29, 44);
    row[0].m_nMeanGray = 9;
    CCharacterObj out;
    // Nothing in the window; object 0 is 20 high on rows 10 .. 29.
    EXPECT_TRUE(util.Krio_FindObject(row, 0, 50, 10, 29, 10, 20, out));
    EXPECT_EQ(out.m_nLeft, 100);
    EXPECT_EQ(out.m_nPixelCount, 44);
    EXPECT_EQ(out.m_nMeanGray, 9);
    EXPECT_EQ(out.m_nType, 3);
    EXPECT_EQ(row[0].m_nType, 0);
    // Its bottom 29 is 4 rows from 25, beyond 0.15 x 20.
    EXPECT_FALSE(util.Krio_FindObject(row, 0, 50, 10, 25, 10, 20, out));
}

TEST_F(GroupingTest, FindObjectInRegions)
{
    RegionObjArr regions;
    regions.SetSize(3);
    auto set = [&](int i, int l, int t, int r, int b, int pixels) {
        regions[i].m_nLeft = (short)l;
        regions[i].m_nTop = (short)t;
        regions[i].m_nRight = (short)r;
        regions[i].m_nBottom = (short)b;
        regions[i].m_nPixelCount = pixels;
    };
    set(0, 0, 1, 8, 20, 10);   // touches the window's left edge: not strictly inside
    set(1, 1, 1, 8, 20, 20);   // 7 wide: |7 - 10| < 5
    set(2, 12, 1, 18, 20, 30);
    CCharacterObj out;
    EXPECT_TRUE(util.Krio_FindObject(regions, 0, 30, 0, 30, 10, 20, out));
    EXPECT_EQ(out.m_nLeft, 1);
    EXPECT_EQ(out.m_nRight, 8);
    EXPECT_EQ(out.m_nPixelCount, 20);
    EXPECT_EQ(out.m_nType, 3);
    EXPECT_EQ(regions[0].m_nMark, 0);
    EXPECT_EQ(regions[1].m_nMark, 1);
    EXPECT_EQ(regions[2].m_nMark, 0);
}

TEST_F(GroupingTest, FindObjectAlongTheRowLines)
{
    CCharacterObjArr row;
    // Two halves of a character 12 wide and 20 high on the lines y = 10 and y = 29.
    AddObj(row, 50, 10, 54, 29, 15);
    AddObj(row, 56, 10, 61, 29, 25);
    AddObj(row, 80, 0, 85, 5, 1);
    CCharacterObj out;
    EXPECT_TRUE(util.Krio_FindObject2(row, 0, 60, CPoint(0, 10), 0.0f, CPoint(0, 29), 0.0f, 12, 20, 0, out));
    EXPECT_EQ(out.m_nLeft, 50);
    EXPECT_EQ(out.m_nRight, 61);
    EXPECT_EQ(out.m_nPixelCount, 40);
    EXPECT_EQ(out.m_nType, 3);

    // A piece of type 1 is not paired as the earlier object.
    row[0].m_nType = 1;
    EXPECT_FALSE(util.Krio_FindObject2(row, 0, 60, CPoint(0, 10), 0.0f, CPoint(0, 29), 0.0f, 12, 20, 0, out));

    // Left of X - 2.5 h - m.
    row[0].m_nType = 0;
    EXPECT_FALSE(util.Krio_FindObject2(row, 0, 120, CPoint(0, 10), 0.0f, CPoint(0, 29), 0.0f, 12, 20, 0, out));

    // One object tests itself.
    CCharacterObjArr one;
    AddObj(one, 50, 10, 61, 29, 8);
    EXPECT_TRUE(util.Krio_FindObject2(one, 0, 60, CPoint(0, 10), 0.0f, CPoint(0, 29), 0.0f, 12, 20, 0, out));
    EXPECT_EQ(out.m_nPixelCount, 8);
    EXPECT_EQ(one[0].m_rcBox.right, 61);
}

TEST_F(GroupingTest, OlderOnePlateTests)
{
    WordImg a, b;
    auto setLine = [](WordImg& line, int n, float h, int l, int t, int r, int btm) {
        line.m_arrID.RemoveAll();
        for (int i = 0; i < n; i++)
            line.m_arrID.Add((DWORD)i);
        line.m_fCharHeight = h;
        line.m_nLeft = l;
        line.m_nTop = t;
        line.m_nRight = r;
        line.m_nBottom = btm;
    };
    setLine(a, 3, 19.0f, 0, 0, 50, 19);
    setLine(b, 4, 19.0f, 0, 24, 50, 43);
    // Strict count bounds; gap 5 within 0.25 x 20.
    EXPECT_TRUE(util.Krio_isOnePlate(a, b, 2, 4, 3, 5));
    EXPECT_FALSE(util.Krio_isOnePlate(a, b, 3, 4, 3, 5));
    EXPECT_TRUE(util.Krio_isOnePlate_RAW(a, b));
    b.m_nTop = 25;
    EXPECT_FALSE(util.Krio_isOnePlate_RAW(a, b));
    b.m_nTop = 24;
    b.m_fCharHeight = 23.0f; // 1 - 20 / 24 = 0.17
    EXPECT_FALSE(util.Krio_isOnePlate(a, b, 2, 4, 3, 5));

    CCharacterObjArr A, B;
    MakeRow(A, 7, 0, 0, 19, 19.0f);
    MakeRow(B, 4, 0, 24, 43, 19.0f);
    // A's count 7 must lie strictly between 2 and 7: its worse end object
    // (error above 5) is dropped first.
    A[0].m_fError = 6.0f;
    A[6].m_fError = 9.0f;
    EXPECT_TRUE(util.Krio_isOnePlate_SURE(A, B, 2, 3, 7, 6));
    EXPECT_EQ(A.GetSize(), 6);
    EXPECT_EQ(A[5].m_nLeft, 60);
    // B's middle must lie within A's box.
    SetRowBox(B, 200, 24, 260, 43);
    EXPECT_FALSE(util.Krio_isOnePlate_SURE(A, B, 2, 3, 7, 6));

    MakeRow(A, 7, 0, 0, 19, 19.0f);
    MakeRow(B, 3, 0, 22, 43, 19.0f);
    A[0].m_fError = 5.0f; // not above 5: nothing is dropped
    A[6].m_fError = 5.0f;
    EXPECT_FALSE(util.Krio_isOnePlate_SURE(A, B, 2, 3, 7, 6));
    EXPECT_EQ(A.GetSize(), 7);

    // Without bounds: stacked rows of similar height.
    MakeRow(A, 7, 0, 0, 19, 19.0f);
    MakeRow(B, 4, 0, 24, 43, 19.0f);
    EXPECT_TRUE(util.Krio_isOnePlate(A, B));
    AddObj(A, 100, 0, 109, 19);
    EXPECT_FALSE(util.Krio_isOnePlate(A, B));
    util.UseEightCharPlate = 1;
    EXPECT_TRUE(util.Krio_isOnePlate(A, B));
    // A lower row a third taller fails; an upper row 24 % smaller passes
    // only for eight-character plates.
    B.m_fCharHeight = 14.2f;
    EXPECT_FALSE(util.Krio_isOnePlate(A, B));
    A.m_fCharHeight = 14.2f;
    B.m_fCharHeight = 19.0f;
    EXPECT_TRUE(util.Krio_isOnePlate(A, B));
    util.UseEightCharPlate = 0;
    A.RemoveAt(7);
    EXPECT_FALSE(util.Krio_isOnePlate(A, B));
}

TEST_F(GroupingTest, ErrorOfRegionAgainstTheRowLines)
{
    CCharacterObjArr row;
    MakeRow(row, 3, 0, 0, 20, 19.0f);
    row.m_fCharWidth = 10.0f;
    RegionObj region;
    region.m_nLeft = 0;
    region.m_nRight = 10;
    region.m_nTop = 0;
    region.m_nBottom = 20;
    // Height matches; the +0.5 of each line puts the edges 0.5 off.
    float base = util.Krio_GetErrorObjectNewWithGroup(row, 0.0f, CPoint(5, 20), 0.0f, CPoint(5, 0), region);
    EXPECT_FLOAT_EQ(base, 8.0f / 19.0f);

    // A region outside the row box, 10 right of it, adds 0.5 x 10 / 10.
    region.m_nLeft = 43;
    region.m_nRight = 53;
    EXPECT_FLOAT_EQ(util.Krio_GetErrorObjectNewWithGroup(row, 0.0f, CPoint(5, 20), 0.0f, CPoint(5, 0), region),
                    base + 0.5f);

    // A one-column region adds 1, an inverted one 1 + (l - r).
    region.m_nLeft = 5;
    region.m_nRight = 5;
    EXPECT_FLOAT_EQ(util.Krio_GetErrorObjectNewWithGroup(row, 0.0f, CPoint(5, 20), 0.0f, CPoint(5, 0), region),
                    base + 1.0f);
    region.m_nLeft = 8;
    region.m_nRight = 6;
    float inverted = util.Krio_GetErrorObjectNewWithGroup(row, 0.0f, CPoint(7, 20), 0.0f, CPoint(7, 0), region);
    EXPECT_FLOAT_EQ(inverted, base + 3.0f);
}

TEST_F(GroupingTest, GatherRowIntoTextLines)
{
    CCharacterObjArr row;
    // Out of order on purpose; five characters and a blob far below.
    AddObj(row, 48, 0, 57, 19, 5);
    AddObj(row, 0, 0, 9, 19, 1);
    AddObj(row, 24, 0, 33, 19, 3);
    AddObj(row, 12, 0, 21, 19, 2);
    AddObj(row, 36, 0, 45, 19, 4);
    AddObj(row, 200, 60, 205, 64, 9);
    CCharacterObjGroupArr groups;
    groups.Add(row); // emptied by the call
    EXPECT_EQ(util.FindGroupCharHaveAllInfor_Angle(row, 1.0f, 3, 10, groups), 1);
    ASSERT_EQ(groups.m_ArrPtrCharObjArr.GetSize(), 1);
    CCharacterObjArr& g = groups[0];
    ASSERT_EQ(g.GetSize(), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(g[i].m_nPixelCount, i + 1);
    EXPECT_FLOAT_EQ(g.m_fCharHeight, 20.0f);
    EXPECT_FLOAT_EQ(g.m_fCharWidth, 10.0f);
    EXPECT_EQ(g.m_nLeft, 0);
    EXPECT_EQ(g.m_nRight, 57);
    EXPECT_EQ(g.m_nTop, 0);
    EXPECT_EQ(g.m_nBottom, 19);
    EXPECT_EQ(g.m_fRowExtra, 0.0f);
    EXPECT_EQ(g.m_nRowExtra1, 0);
    // The row keeps only the grouped objects, retyped 2, in left order.
    ASSERT_EQ(row.GetSize(), 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(row[i].m_nPixelCount, i + 1);
        EXPECT_EQ(row[i].m_nType, 2);
    }
}

TEST_F(GroupingTest, GatherReplacesAMemberByABetterOverlappingObject)
{
    CCharacterObjArr row;
    AddObj(row, 0, 0, 9, 19, 1);
    AddObj(row, 12, 0, 21, 19, 2);
    AddObj(row, 24, 0, 33, 19, 3);
    AddObj(row, 36, 0, 55, 19, 4); // twice as wide: joins, fits worse
    AddObj(row, 38, 0, 47, 19, 5); // inside it, of the row's size
    CCharacterObjGroupArr groups;
    EXPECT_EQ(util.FindGroupCharHaveAllInfor_Angle(row, 1.0f, 3, 10, groups), 1);
    CCharacterObjArr& g = groups[0];
    ASSERT_EQ(g.GetSize(), 4);
    EXPECT_EQ(g[3].m_nPixelCount, 5);
    EXPECT_FLOAT_EQ(g.m_fCharWidth, 10.0f);
    // The line's box only grows.
    EXPECT_EQ(g.m_nRight, 55);
    ASSERT_EQ(row.GetSize(), 4);
    EXPECT_EQ(row[3].m_nPixelCount, 5);
}

TEST_F(GroupingTest, GatherDropsShortLines)
{
    CCharacterObjArr row;
    AddObj(row, 0, 0, 9, 19, 1);
    AddObj(row, 12, 0, 21, 19, 2);
    AddObj(row, 300, 0, 309, 19, 3);
    CCharacterObjGroupArr groups;
    EXPECT_EQ(util.FindGroupCharHaveAllInfor_Angle(row, 1.0f, 3, 10, groups), 0);
    // With no line kept the row is left as it is.
    EXPECT_EQ(row.GetSize(), 3);
    EXPECT_EQ(row[0].m_nType, 0);
}

} // namespace
