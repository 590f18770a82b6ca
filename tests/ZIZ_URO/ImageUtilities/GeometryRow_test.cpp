// Typical character height, width and gap of a row, robust mean top and
// bottom, row boxes, weighted mean sizes, zooms and the 0/1 image measures.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "GeometryTestUtil.h"

namespace {

using RowTest = GeometryTest;

TEST_F(RowTest, TypicalHeight)
{
    struct Case
    {
        const char* name;
        std::vector<int> heights;
        float expected;
    };
    const Case cases[] = {
        {"band wins", {30, 30, 31, 29, 10}, 30.0f},
        {"low side dominates", {10, 10, 10, 10, 30, 30}, 10.0f},
        {"single object is the mean", {12}, 12.0f},
        {"empty row", {}, 1.0f},
        {"high class on a tie of dominant sides", {10, 10, 10, 30, 30, 30}, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCharacterObjArr row;
        RowOfHeights(row, c.heights);
        EXPECT_FLOAT_EQ(util.Krio_GetHeightChar(row), c.expected);
    }
}

TEST_F(RowTest, HeightMergesCloseClassesOnlyInMergeMode)
{
    // Mean 18, band 20 +- 3.6 holds the three 20s; the 23s are high but
    // within 20 % of the band mean.
    CCharacterObjArr row;
    RowOfHeights(row, {10, 10, 20, 20, 20, 23, 23});
    ASSERT_EQ(util.ModeHeightChar, 0);
    EXPECT_FLOAT_EQ(util.Krio_GetHeightChar(row), 20.0f);
    util.ModeHeightChar = 1;
    EXPECT_FLOAT_EQ(util.Krio_GetHeightChar(row), 106.0f / 5);
}

TEST_F(RowTest, HeightOverKeptObjects)
{
    CCharacterObjArr row;
    CArray<int, int> flags;
    RowOfHeights(row, {12, 40});
    SetInts(flags, {0, 0});
    EXPECT_FLOAT_EQ(util.Krio_GetHeightChar(row, flags), 26.0f);
    // Only the kept object counts, also as n.
    SetInts(flags, {0, 1});
    EXPECT_FLOAT_EQ(util.Krio_GetHeightChar(row, flags), 12.0f);
    SetInts(flags, {1, 1});
    EXPECT_EQ(util.Krio_GetHeightChar(row, flags), 0.0f);
    CCharacterObjArr empty;
    EXPECT_EQ(util.Krio_GetHeightChar(empty, flags), 0.0f);
}

TEST_F(RowTest, HeightOfFlagListShorterThanRowStops)
{
    CCharacterObjArr row;
    CArray<int, int> flags;
    RowOfHeights(row, {12, 40});
    SetInts(flags, {0});
    EXPECT_DEATH(util.Krio_GetHeightChar(row, flags), "nIndex >= 0 && nIndex < m_nSize");
}

TEST_F(RowTest, RectangleListHeightAndWidthCountNoExtraPixel)
{
    CArray<CRect, CRect&> rects;
    auto fill = [&](const std::vector<Box>& boxes) {
        rects.RemoveAll();
        for (const Box& b : boxes) {
            CRect r(b.left, b.top, b.right, b.bottom);
            rects.Add(r);
        }
    };
    EXPECT_EQ(util.Krio_GetHeightChar(rects), 1.0f);
    EXPECT_EQ(util.Krio_GetWidthChar(rects), 1.0f);

    fill({{0, 0, 8, 10}, {10, 0, 18, 10}, {20, 0, 28, 10}});
    EXPECT_FLOAT_EQ(util.Krio_GetHeightChar(rects), 10.0f);
    EXPECT_FLOAT_EQ(util.Krio_GetWidthChar(rects), 8.0f);

    // Heights 10 and 30: neither dominates and the band is empty.
    fill({{0, 0, 8, 10}, {10, 0, 18, 30}});
    EXPECT_EQ(util.Krio_GetHeightChar(rects), 0.0f);

    // Four low and two high heights: the low side dominates.
    fill({{0, 0, 8, 10}, {10, 0, 18, 10}, {20, 0, 28, 10}, {30, 0, 38, 10}, {40, 0, 48, 30}, {50, 0, 58, 30}});
    EXPECT_FLOAT_EQ(util.Krio_GetHeightChar(rects), 10.0f);
}

TEST_F(RowTest, RectangleListWidthPrefersTheClassNearTheHeight)
{
    CArray<CRect, CRect&> rects;
    // Heights all 20; widths 19, 19, 14, 8, 8, 8: the low side (3)
    // dominates, but the band mean 14 is nearer the height than 8.
    int widths[] = {19, 19, 14, 8, 8, 8};
    int x = 0;
    for (int w : widths) {
        CRect r(x, 0, x + w, 20);
        rects.Add(r);
        x += w + 5;
    }
    EXPECT_FLOAT_EQ(util.Krio_GetWidthChar(rects), 14.0f);
}

TEST_F(RowTest, TypicalWidth)
{
    CCharacterObjArr row;
    RowOfWidths(row, {20, 21, 26, 19, 20, 20});
    EXPECT_FLOAT_EQ(util.Krio_GetWidthChar(row), 21.0f);
    row.RemoveAll();
    EXPECT_EQ(util.Krio_GetWidthChar(row), 1.0f);
    // Mean 24.86: the 17s are below the band 20 +- 7.46 but within 20 % of
    // its mean, so they join it before the decision.
    RowOfWidths(row, {20, 20, 20, 20, 17, 17, 60});
    EXPECT_FLOAT_EQ(util.Krio_GetWidthChar(row), 19.0f);
}

TEST_F(RowTest, WidthLeavingOutObjects)
{
    CCharacterObjArr row;
    RowOfWidths(row, {10, 30, 30});
    EXPECT_FLOAT_EQ(util.Krio_GetWidthChar(row), 30.0f);
    EXPECT_FLOAT_EQ(util.Krio_GetWidthChar(row, 7), 30.0f);
    // Without object 1 the mean is (10 + 30) / 2 (divided by the counted
    // objects); the count test still uses all three.
    EXPECT_FLOAT_EQ(util.Krio_GetWidthChar(row, 1), 20.0f);

    CArray<int, int> flags;
    SetInts(flags, {0, 1, 0});
    EXPECT_FLOAT_EQ(util.Krio_GetWidthChar(row, flags), 20.0f);
    SetInts(flags, {1, 1, 1});
    EXPECT_EQ(util.Krio_GetWidthChar(row, flags), 0.0f);
    SetInts(flags, {0, 0});
    EXPECT_EQ(util.Krio_GetWidthChar(row, flags), 1.0f);
}

TEST_F(RowTest, TypicalGapDividesBySizeOfRow)
{
    CCharacterObjArr row;
    // Gaps 8 and 8 over three objects: mean 16 / 3, both gaps high.
    FillRow(row, {{0, 0, 9, 19}, {17, 0, 26, 19}, {34, 0, 43, 19}});
    EXPECT_FLOAT_EQ(util.Krio_GetDisChar(row, 0), 8.0f);

    // Gaps 2, 2, 20, 20: equal sides; mode 0 gives the mean, mode 1 the narrow gaps.
    FillRow(row, {{0, 0, 9, 19}, {11, 0, 20, 19}, {22, 0, 31, 19}, {51, 0, 60, 19}, {80, 0, 89, 19}});
    EXPECT_FLOAT_EQ(util.Krio_GetDisChar(row, 0), 44.0f / 5);
    EXPECT_FLOAT_EQ(util.Krio_GetDisChar(row, 1), 2.0f);

    // Vertical gaps of a column of objects.
    FillRow(row, {{0, 0, 9, 9}, {0, 17, 9, 26}, {0, 34, 9, 43}});
    EXPECT_FLOAT_EQ(util.Krio_GetDisChar_Vertical(row, 0), 8.0f);

    FillRow(row, {{0, 0, 9, 9}});
    EXPECT_EQ(util.Krio_GetDisChar(row, 0), 0.0f);
}

TEST_F(RowTest, RobustMeanTopAndBottom)
{
    CCharacterObjArr row;
    FillRow(row, {{0, 10, 9, 30}, {10, 11, 19, 31}, {20, 10, 29, 30}, {30, 30, 39, 50}});
    row.m_fCharHeight = 20.9f;
    // Tolerance 0.15 x 20 = 3 around 15.25 holds no top.
    EXPECT_EQ(util.Krio_GetAverMiny(row), 15);
    EXPECT_EQ(util.Krio_GetAverMaxy(row), 35);

    CArray<int, int> flags;
    SetInts(flags, {0, 0, 0, 1});
    // 10, 11, 10 around 10.33: (31 / 3 + 0.5) truncated.
    EXPECT_EQ(util.Krio_GetAverMiny(row, flags), 10);
    EXPECT_EQ(util.Krio_GetAverMaxy(row, flags), 30);
    SetInts(flags, {1, 1, 1, 1});
    EXPECT_EQ(util.Krio_GetAverMiny(row, flags), 0);

    FillRow(row, {{0, 10, 9, 30}, {10, 11, 19, 31}, {20, 11, 29, 31}, {30, 12, 39, 31}});
    // All within 3 of 11: 44 / 4 + 0.5 = 11.5.
    EXPECT_EQ(util.Krio_GetAverMiny(row), 11);

    // A mean with a fraction of one half rounds up: tops 10, 11 (10.5) give
    // 11, bottoms 30, 31 give 31, and with flags the same.
    FillRow(row, {{0, 10, 9, 30}, {10, 11, 19, 31}, {20, 40, 29, 70}});
    row.m_fCharHeight = 20.0f;
    SetInts(flags, {0, 0, 1});
    EXPECT_EQ(util.Krio_GetAverMiny(row, flags), 11);
    EXPECT_EQ(util.Krio_GetAverMaxy(row, flags), 31);
    FillRow(row, {{0, 10, 9, 30}, {10, 11, 19, 31}});
    EXPECT_EQ(util.Krio_GetAverMiny(row), 11);
    EXPECT_EQ(util.Krio_GetAverMaxy(row), 31);

    // A top exactly the tolerance (3) away from the mean 11 is kept: 44 / 4.
    FillRow(row, {{0, 10, 9, 30}, {10, 10, 19, 30}, {20, 10, 29, 30}, {30, 14, 39, 34}});
    EXPECT_EQ(util.Krio_GetAverMiny(row), 11);

    CCharacterObjArr empty;
    EXPECT_EQ(util.Krio_GetAverMiny(empty), 0);
    EXPECT_EQ(util.Krio_GetAverMaxy(empty), 0);
}

TEST_F(RowTest, MeanTopBottomWithinThirtyPercentOfTheMean)
{
    CCharacterObjArr row;
    // Tops 100, 100, 110, 10: mean 80, band 24 keeps the two 100s.
    FillRow(row, {{0, 100, 9, 120}, {10, 100, 19, 120}, {20, 110, 29, 130}, {30, 10, 39, 40}});
    int top = -1, bottom = -1;
    EXPECT_TRUE(util.GetyAverTopBottom(row, top, bottom));
    EXPECT_EQ(top, 100);
    // Bottoms 120, 120, 130, 40: mean 102, band 30.6 keeps the first three.
    EXPECT_EQ(bottom, 123);

    int left = -1, right = -1;
    FillRow(row, {{100, 0, 120, 9}, {100, 10, 120, 19}, {110, 20, 130, 29}, {10, 30, 40, 39}});
    EXPECT_TRUE(util.GetyAverLeftRight_Vertical(row, left, right));
    EXPECT_EQ(left, 100);
    EXPECT_EQ(right, 123);

    CCharacterObjArr empty;
    EXPECT_TRUE(util.GetyAverTopBottom(empty, top, bottom));
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 0);
}

TEST_F(RowTest, BoundingBoxes)
{
    CCharacterObjArr row;
    FillRow(row, {{0, 5, 9, 25}, {20, 2, 29, 22}});
    int l = -1, r = -1, t = -1, b = -1;
    util.Krio_GetOverPound(row, l, r, t, b, 0);
    EXPECT_EQ(l, 20);
    EXPECT_EQ(r, 29);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(b, 22);
    util.Krio_GetOverPound(row, l, r, t, b, -1);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 29);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(b, 25);

    // Negative coordinates cannot lower right and bottom below 0 when skipping.
    FillRow(row, {{-20, -20, -10, -10}, {-30, -30, -25, -25}});
    util.Krio_GetOverPound(row, l, r, t, b, 5);
    EXPECT_EQ(l, -30);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 0);

    // Too few objects leave the outputs alone.
    FillRow(row, {{0, 5, 9, 25}});
    l = r = t = b = 77;
    util.Krio_GetOverPound(row, l, r, t, b, 0);
    EXPECT_EQ(l, 77);
    CCharacterObjArr empty;
    util.Krio_GetOverPound(empty, l, r, t, b, -1);
    EXPECT_EQ(b, 77);

    // Zoomed: first left, last right, extreme top and bottom, divided.
    FillRow(row, {{10, 8, 19, 30}, {30, 4, 41, 40}, {50, 6, 59, 35}});
    util.Krio_GetOverPound_Zoom(row, l, r, t, b, 2);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(r, 29);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(b, 20);
    util.Krio_GetOverPound_Zoom(row, l, r, t, b, 0);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(b, 0);
}

TEST_F(RowTest, Extremes)
{
    WordImg line;
    CCharacterObjArr row;
    EXPECT_EQ(util.Krio_maxofminy(line), 0);
    EXPECT_EQ(util.Krio_minofmaxy(line), INT_MAX);
    EXPECT_EQ(util.Krio_maxofminy(row), 0);
    EXPECT_EQ(util.Krio_minofmaxy(row), 0);

    CRect a(0, 5, 9, 30), b(10, 8, 19, 26);
    line.m_arrRect.Add(a);
    line.m_arrRect.Add(b);
    EXPECT_EQ(util.Krio_maxofminy(line), 8);
    EXPECT_EQ(util.Krio_minofmaxy(line), 26);
    FillRow(row, {{0, -5, 9, 30}, {10, -8, 19, 26}});
    EXPECT_EQ(util.Krio_maxofminy(row), 0);
    EXPECT_EQ(util.Krio_minofmaxy(row), 26);
}

TEST_F(RowTest, WeightedMeanSizes)
{
    CCharacterObjArr row;
    RowOfHeights(row, {10, 10, 40});
    // One object: no pair.
    EXPECT_FLOAT_EQ(util.Krio_GetAverageHeightCharObj(&row, 1), 0.5f);
    // Heights 10 and 10 count as 11 each.
    EXPECT_FLOAT_EQ(util.Krio_GetAverageHeightCharObj(&row, 2), 11.5f);
    // The outlier pairs differ by 30 (index 750, capped at 255).
    float w = util.m_fExpWeight[255];
    float num = 0.0f, den = 0.0f;
    num += 1.0f * 11 + 1.0f * 11;
    den += 2 * 1.0f;
    num += w * 11 + w * 41;
    den += 2 * w;
    num += w * 11 + w * 41;
    den += 2 * w;
    EXPECT_FLOAT_EQ(util.Krio_GetAverageHeightCharObj(&row, 3), num / den + 0.5f);
    EXPECT_LT(util.Krio_GetAverageHeightCharObj(&row, 3), 11.6f);

    RowOfWidths(row, {8, 8});
    EXPECT_FLOAT_EQ(util.Krio_GetAverageWidthCharObj(&row, 2), 9.5f);
    CRect rects[2] = {CRect(0, 0, 5, 9), CRect(0, 0, 5, 9)};
    EXPECT_FLOAT_EQ(util.Krio_GetAverageHeight(rects, 2), 10.5f);

    EXPECT_DEATH(util.Krio_GetAverageWidthCharObj(&row, 3), "nIndex >= 0 && nIndex < m_nSize");
}

TEST_F(RowTest, GapMeans)
{
    CCharacterObjArr row;
    // Gaps 5, 15, -2 (overlap), 3.
    FillRow(row, {{0, 0, 9, 19}, {14, 0, 23, 19}, {38, 0, 47, 19}, {45, 0, 54, 19}, {57, 0, 66, 19}});
    // Plausible gaps for width 20: 0 < g < 14, so 5 and 3.
    EXPECT_FLOAT_EQ(util.GetDistanceChar(&row, 20), 4.0f);
    EXPECT_EQ(util.GetDistanceChar(&row, 1), 0.0f);

    // Robust mean of 5, 15, 0, 3 with the band 0.2 .. 5 times the mean.
    CArray<float, float> arr;
    SetFloats(arr, {5, 15, 0, 3});
    EXPECT_FLOAT_EQ(util.GetAverDisArrRect(row), CImageUtility::Krio_GetValueAver(arr, 5.0f, 0.2f));

    FillRow(row, {{0, 0, 9, 19}});
    EXPECT_EQ(util.GetAverDisArrRect(row), 0.0f);
    EXPECT_EQ(util.GetDistanceChar(&row, 20), 0.0f);
}

TEST_F(RowTest, MeanWidthOfCharacterSizedObjects)
{
    CCharacterObjArr row;
    int count = -1;
    EXPECT_EQ(util.GetWidthAvrExactly(&row, 20, count, 5), 20);
    EXPECT_EQ(count, 0);

    // Height 20: widths 12, 14, 16 fit pass 1 (d < 26, d + 1 >= 12); a 40 wide blob does not.
    FillRow(row, {{0, 0, 11, 19}, {20, 0, 33, 19}, {40, 0, 55, 19}, {60, 0, 99, 19}});
    EXPECT_EQ(util.GetWidthAvrExactly(&row, 20, count, 5), 14);
    EXPECT_EQ(count, 3);

    // Too few for the wanted count: pass 2 takes objects of half height too.
    FillRow(row, {{0, 0, 11, 19}, {20, 0, 33, 10}, {40, 0, 55, 10}, {60, 0, 99, 19}});
    EXPECT_EQ(util.GetWidthAvrExactly(&row, 20, count, 6), 14);
    EXPECT_EQ(count, 1);

    // Pass 3 allows widths below 3 H when the row has four or more objects.
    FillRow(row, {{0, 0, 39, 19}, {50, 0, 99, 19}, {110, 0, 159, 5}, {170, 0, 171, 19}});
    EXPECT_EQ(util.GetWidthAvrExactly(&row, 20, count, 3), 45);
    EXPECT_EQ(count, 0);
}

TEST_F(RowTest, ZoomsScaleInPlace)
{
    CRect r(1, 2, 3, 4);
    util.ZoomRect(r, 3);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 9);
    EXPECT_EQ(r.bottom, 12);

    CCharacterObj o = MakeObj(10, 20, 20000, 30, 7);
    util.ZoomRect(o, 2);
    EXPECT_EQ(o.m_nLeft, 20);
    EXPECT_EQ(o.m_nRight, (short)-25536); // low 16 bits of 40000
    EXPECT_EQ(o.m_nPixelCount, 7);

    CCharacterObjArr row;
    AddObj(row, 1, 2, 3, 4, 5);
    row[0].m_nPixelCount2 = 6;
    util.ZoomArrayRect(row, 2);
    EXPECT_EQ(row[0].m_nBottom, 8);
    EXPECT_EQ(row[0].m_nPixelCount, 20);
    EXPECT_EQ(row[0].m_nPixelCount2, 24);
}

TEST(RowImageMeasures, FirstRunAndPercentage)
{
    // 4 x 3 image, 0/1 values.
    unsigned char img[] = {
        0, 1, 1, 0,
        1, 0, 1, 1,
        0, 0, 0, 0,
    };
    // Row runs 2, 1, 0 over three rows.
    EXPECT_FLOAT_EQ(GetDXAver(img, 4, 3, 0, 4, 0, 3), 1.0f);
    // Window clamped to the image.
    EXPECT_FLOAT_EQ(GetDXAver(img, 4, 3, -3, 10, -1, 2), 1.5f);
    EXPECT_FLOAT_EQ(GetDXAver(img, 4, 3, 0, 4, 2, 2), 0.0f);

    // 4 x 2 window with 6 non-zero pixels.
    unsigned char win[] = {1, 1, 0, 1, 1, 1, 1, 0};
    EXPECT_FLOAT_EQ(GetPercentInRect_(win, 4, 2, 0, 4, 0, 2), 75.0f);
    EXPECT_FLOAT_EQ(GetPercentInRect_(win, 4, 2, -2, 9, -2, 9), 75.0f);
    EXPECT_EQ(GetPercentInRect_(win, 4, 2, 0, 4, 1, 1), 0.0f);
}

} // namespace
