// Skew lines of rectangle and character rows, border-point slopes and the
// robust means.
#include <gtest/gtest.h>

#include <vector>

#include "GeometryTestUtil.h"

namespace {

using SkewTest = GeometryTest;

std::vector<CRect> RectsFrom(const std::vector<Box>& boxes)
{
    std::vector<CRect> rects;
    for (const Box& b : boxes)
        rects.push_back(CRect(b.left, b.top, b.right, b.bottom));
    return rects;
}

TEST_F(SkewTest, RectangleLinesFollowTheWorkedCases)
{
    struct Case
    {
        const char* name;
        std::vector<Box> boxes;
        bool top;
        float slope;
        int ax, ay;
    };
    const Case cases[] = {
        // 8 pixels wide, lefts 0, 10, 20, bottoms 10, 12, 14.
        {"three bottoms", {{0, 0, 7, 10}, {10, 2, 17, 12}, {20, 4, 27, 14}}, false, 0.2f, 14, 12},
        {"three tops", {{0, 0, 7, 10}, {10, 2, 17, 12}, {20, 4, 27, 14}}, true, 0.2f, 14, 2},
        {"one rectangle", {{3, 5, 8, 20}}, false, 0.0f, 5, 20},
        {"two rectangles", {{0, 5, 9, 20}, {20, 5, 29, 26}}, false, 0.3f, 4, 20},
        {"two equal lefts divide by 1", {{4, 5, 9, 20}, {4, 5, 9, 23}}, false, 3.0f, 6, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CRect> rects = RectsFrom(c.boxes);
        float slope = 99.0f;
        CPoint anchor(-1, -1);
        int r = c.top ? util.Krio_CalcuAngle_Top(slope, anchor, rects.data(), (int)rects.size())
                      : util.Krio_CalcuAngle_Bottom(slope, anchor, rects.data(), (int)rects.size());
        EXPECT_EQ(r, 1);
        EXPECT_FLOAT_EQ(slope, c.slope);
        EXPECT_EQ(anchor.x, c.ax);
        EXPECT_EQ(anchor.y, c.ay);
    }
}

TEST_F(SkewTest, EmptyRectangleListResetsOutputsAndFails)
{
    float slope = 5.0f;
    CPoint anchor(7, 7);
    EXPECT_EQ(util.Krio_CalcuAngle_Bottom(slope, anchor, nullptr, 0), 0);
    EXPECT_EQ(slope, 0.0f);
    EXPECT_EQ(anchor.x, 0);
    EXPECT_EQ(anchor.y, 0);
}

TEST_F(SkewTest, DivergingSlopesGetTheCappedWeight)
{
    // Consecutive slopes 0, 0, 5: the second pair differs by 5 (index 500,
    // capped at 255) and barely counts.
    std::vector<CRect> rects = RectsFrom({{0, 0, 0, 10}, {1, 0, 1, 10}, {2, 0, 2, 10}, {3, 0, 3, 15}});
    float slope = 0.0f;
    CPoint anchor;
    ASSERT_EQ(util.Krio_CalcuAngle_Bottom(slope, anchor, rects.data(), 4), 1);
    float w = util.m_fExpWeight[255];
    float num = 1.0f * (0.0f + 0.0f) + w * (0.0f + 5.0f);
    float den = 2 * 1.0f + 2 * w;
    EXPECT_FLOAT_EQ(slope, num / den);
    EXPECT_LT(slope, 0.01f);
}

TEST_F(SkewTest, CharacterRowLines)
{
    CCharacterObjArr row;
    // Tops rise by 2 every 10 pixels; 8 pixels wide.
    FillRow(row, {{0, 10, 7, 30}, {10, 12, 17, 32}, {20, 14, 27, 34}, {30, 16, 37, 36}});
    float slope = 0.0f;
    CPoint anchor;
    ASSERT_EQ(util.Krio_CalcuAngle_Top(slope, anchor, row, 0, -1), 1);
    EXPECT_FLOAT_EQ(slope, 0.2f);
    // Centres 3.5, 13.5, 23.5, 33.5: pairs (0, 2) and (1, 3) give 74 / 4.
    EXPECT_EQ(anchor.x, 19);
    // Robust mean of the tops 10, 12, 14, 16.
    EXPECT_EQ(anchor.y, 13);

    // One level pair: pair slopes 0, 0.3, 0.6. The zero is no level
    // majority (1 <= 2) and stays in the list: the robust mean of all three
    // (0.3, band 0.24 .. 0.36) keeps 0.3.
    FillRow(row, {{0, 10, 7, 30}, {10, 10, 17, 30}, {20, 16, 27, 36}});
    ASSERT_EQ(util.Krio_CalcuAngle_Top(slope, anchor, row, 0, -1), 1);
    EXPECT_FLOAT_EQ(slope, 0.3f);
    // Mirrored, negative slopes in the majority: the zero stays as well.
    FillRow(row, {{0, 16, 7, 36}, {10, 16, 17, 36}, {20, 10, 27, 30}});
    ASSERT_EQ(util.Krio_CalcuAngle_Top(slope, anchor, row, 0, -1), 1);
    EXPECT_FLOAT_EQ(slope, -0.3f);

    // Equal tops: all six pair slopes are 0 and outnumber max(6 / 3.5, 2).
    FillRow(row, {{0, 10, 7, 30}, {10, 10, 17, 32}, {20, 10, 27, 28}, {30, 10, 37, 36}});
    slope = 1.0f;
    ASSERT_EQ(util.Krio_CalcuAngle_Top(slope, anchor, row, 0, -1), 1);
    EXPECT_EQ(slope, 0.0f);
    EXPECT_EQ(anchor.y, 10);
}

TEST_F(SkewTest, CharacterRowWithASkippedIndexIsTheRowWithoutIt)
{
    const std::vector<Box> boxes = {{0, 3, 7, 31},   {10, 11, 17, 36}, {20, 6, 27, 29},
                                    {30, 20, 37, 44}, {40, 9, 47, 33},  {50, 15, 57, 40}};
    const int skips[] = {-1, 0, 2, 5, 6};
    for (int skip : skips) {
        std::vector<Box> kept;
        for (int i = 0; i < (int)boxes.size(); i++)
            if (i != skip) kept.push_back(boxes[i]);
        CCharacterObjArr row, without;
        FillRow(row, boxes);
        FillRow(without, kept);
        for (bool top : {true, false}) {
            float slope = 9.0f, expected = 9.0f;
            CPoint anchor, expectedAnchor;
            if (top) {
                util.Krio_CalcuAngle_Top(slope, anchor, row, 0, skip);
                util.Krio_CalcuAngle_Top(expected, expectedAnchor, without, 0, -1);
            } else {
                util.Krio_CalcuAngle_Bottom(slope, anchor, row, 0, skip);
                util.Krio_CalcuAngle_Bottom(expected, expectedAnchor, without, 0, -1);
            }
            EXPECT_EQ(slope, expected) << skip << (top ? " top" : " bottom");
            EXPECT_EQ(anchor.x, expectedAnchor.x) << skip;
            EXPECT_EQ(anchor.y, expectedAnchor.y) << skip;
        }
    }
}

TEST_F(SkewTest, CharacterRowSkipsTheGivenIndex)
{
    CCharacterObjArr row;
    FillRow(row, {{0, 10, 7, 30}, {10, 10, 17, 30}, {20, 0, 27, 50}, {30, 10, 37, 30}, {40, 10, 47, 30}});
    float slope = 1.0f;
    CPoint anchor;
    // Without the tall object 2 every bottom is 30.
    ASSERT_EQ(util.Krio_CalcuAngle_Bottom(slope, anchor, row, 0, 2), 1);
    EXPECT_EQ(slope, 0.0f);
    EXPECT_EQ(anchor.y, 30);

    // Two objects: the horizontal distance is the lefts' difference in both variants.
    FillRow(row, {{0, 10, 7, 30}, {10, 14, 17, 34}});
    ASSERT_EQ(util.Krio_CalcuAngle_Bottom(slope, anchor, row, 0, 5), 1);
    EXPECT_FLOAT_EQ(slope, 0.4f);
    EXPECT_EQ(anchor.x, 3);
    EXPECT_EQ(anchor.y, 30);

    // Skipping the only object leaves nothing.
    FillRow(row, {{0, 10, 7, 30}});
    slope = 1.0f;
    anchor = CPoint(3, 3);
    EXPECT_EQ(util.Krio_CalcuAngle_Top(slope, anchor, row, 0, 0), 0);
    EXPECT_EQ(slope, 0.0f);
    EXPECT_EQ(anchor.x, 0);
    EXPECT_EQ(anchor.y, 0);
}

TEST_F(SkewTest, BottomLineMeasuresFromTheLeftToTheOtherRight)
{
    // Bottoms fall by 3 per object; lefts 10 apart, each object 10 wide.
    // Top-line distances would be 10, 20; bottom-line distances are
    // right_j - left_i = 19 and 29.
    CCharacterObjArr row;
    FillRow(row, {{0, 0, 9, 10}, {10, 0, 19, 13}, {20, 0, 29, 16}});
    float slope = 0.0f;
    CPoint anchor;
    ASSERT_EQ(util.Krio_CalcuAngle_Bottom(slope, anchor, row, 0, -1), 1);
    // All-pairs slopes 3/19, 6/29, 3/19 (robust mean of those three).
    CArray<float, float> arr;
    SetFloats(arr, {3.0f / 19, 6.0f / 29, 3.0f / 19});
    EXPECT_FLOAT_EQ(slope, CImageUtility::Krio_GetValueAver(arr, 1.2f, 0.8f));
    EXPECT_LT(slope, 0.25f);
}

TEST(SkewMeans, RobustMean)
{
    struct Case
    {
        const char* name;
        std::vector<float> values;
        float up, low;
        float expected;
        int sizeAfter;
    };
    const Case cases[] = {
        {"empty", {}, 3.0f, 0.2f, 0.0f, 0},
        {"two values: plain mean", {2.0f, 5.0f}, 1.2f, 0.8f, 3.5f, 2},
        {"minority sign removed", {1.0f, 1.1f, 0.9f, -5.0f}, 3.0f, 0.2f, 1.0f, 3},
        {"far values outnumber the near ones", {1, 1, 1, 2, 4, 4, 4}, 3.0f, 0.2f, 2.5f, 7},
        {"negative mean keeps no near value", {-1.0f, -1.1f, -0.9f}, 3.0f, 0.2f, -1.0f, 3},
        {"band removes small magnitudes", {10, 10, 10, 0.5f}, 3.0f, 0.2f, 10.0f, 3},
        // The sign vote removes the minority only above a third of the count:
        // 1 of 5 does not, and the band then empties the array.
        {"vote of one in five", {2, 2, 2, -2, -2}, 3.0f, 0.2f, 0.0f, 0},
        {"vote of two in six", {2, 2, 2, 2, -2, -2}, 3.0f, 0.2f, 2.0f / 3.0f, 6},
        {"vote of three in seven", {2, 2, 2, 2, 2, -2, -2}, 3.0f, 0.2f, 2.0f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<float, float> arr;
        SetFloats(arr, c.values);
        EXPECT_NEAR(CImageUtility::Krio_GetValueAver(arr, c.up, c.low), c.expected, 1e-5);
        EXPECT_EQ(arr.GetSize(), c.sizeAfter);
    }
}

TEST(SkewMeans, AngleMeanVotesAgainstSizeOverMode)
{
    CArray<float, float> arr;
    // Mode 0: a balanced vote gives 0 and leaves the array alone.
    SetFloats(arr, {0.1f, -0.1f});
    EXPECT_EQ(CImageUtility::Krio_GetValueAver_Angle(arr, 1.2f, 0.8f, 0), 0.0f);
    EXPECT_EQ(arr.GetSize(), 2);

    // Mode -1 never stops at the vote: the positives go, -0.1 remains.
    SetFloats(arr, {0.1f, -0.1f});
    EXPECT_FLOAT_EQ(CImageUtility::Krio_GetValueAver_Angle(arr, 1.2f, 0.8f, -1), -0.1f);
    EXPECT_EQ(arr.GetSize(), 1);

    // No plain-mean shortcut for small arrays: two equal values pass the band.
    SetFloats(arr, {0.2f, 0.2f});
    EXPECT_FLOAT_EQ(CImageUtility::Krio_GetValueAver_Angle(arr, 1.2f, 0.8f, 3), 0.2f);

    // Mode 3 with six values: a vote of 2 is not above 6 / 3.
    SetFloats(arr, {0.1f, 0.1f, 0.1f, 0.1f, -0.1f, -0.1f});
    EXPECT_EQ(CImageUtility::Krio_GetValueAver_Angle(arr, 1.2f, 0.8f, 3), 0.0f);
    EXPECT_EQ(arr.GetSize(), 6);

    SetFloats(arr, {});
    EXPECT_EQ(CImageUtility::Krio_GetValueAver_Angle(arr, 1.2f, 0.8f, -1), 0.0f);
}

std::vector<BorderPoint> SpanPoints(int upperLeft, int upperRight, int upperRow, int lowerLeft, int lowerRight,
                                    int lowerRow)
{
    return {{upperLeft, upperRow}, {upperRight, upperRow}, {lowerLeft, lowerRow}, {lowerRight, lowerRow}};
}

TEST_F(SkewTest, BorderPointSlopeFromWidestSpans)
{
    CRect rect(0, 0, 29, 40);
    float slope = 7.0f;

    // Upper span 20 (centre 10) at row 0, lower span 21 (centre 14) at row 40.
    std::vector<BorderPoint> pts = SpanPoints(0, 20, 0, 4, 25, 40);
    EXPECT_TRUE(util.Krio_TinhGocNghieng(slope, pts.data(), (int)pts.size(), rect, 0, 0));
    EXPECT_FLOAT_EQ(slope, 0.1f);

    // Ratio 30 / 20 = 1.5 is outside the accepted widths.
    pts = SpanPoints(0, 20, 0, 0, 30, 40);
    EXPECT_FALSE(util.Krio_TinhGocNghieng(slope, pts.data(), (int)pts.size(), CRect(0, 0, 39, 40), 0, 0));

    // Centred spans give a slope of 0: false.
    pts = SpanPoints(0, 20, 0, 0, 21, 40);
    EXPECT_FALSE(util.Krio_TinhGocNghieng(slope, pts.data(), (int)pts.size(), rect, 0, 0));

    // A lower band without any positive span.
    pts = SpanPoints(0, 20, 0, 5, 5, 40);
    EXPECT_FALSE(util.Krio_TinhGocNghieng(slope, pts.data(), (int)pts.size(), rect, 0, 0));

    // Fewer than 4 rows: no bands.
    pts = SpanPoints(0, 20, 0, 4, 25, 3);
    EXPECT_FALSE(util.Krio_TinhGocNghieng(slope, pts.data(), (int)pts.size(), CRect(0, 0, 29, 3), 0, 0));
}

TEST_F(SkewTest, BorderPointOutsideTheBoxStops)
{
    std::vector<BorderPoint> pts = SpanPoints(0, 20, 0, 4, 25, 41);
    float slope = 0.0f;
    EXPECT_DEATH(util.Krio_TinhGocNghieng(slope, pts.data(), (int)pts.size(), CRect(0, 0, 29, 40), 0, 0),
                 "pos>=0 && pos < sizeRect");
}

TEST_F(SkewTest, BorderPointsOfAnInvertedBoxStop)
{
    // A box with its bottom above its top has no cell for any point.
    BorderPoint pt = {5, 5};
    float slope = 7.0f;
    EXPECT_DEATH(util.Krio_TinhGocNghieng(slope, &pt, 1, CRect(0, 10, 29, 8), 0, 0), "pos>=0 && pos < sizeRect");
    EXPECT_DEATH(util.Krio_TinhGocNghieng(slope, &pt, 1, CRect(10, 0, 8, 40), 0, 0), "pos>=0 && pos < sizeRect");
    // Without points there is nothing to check and no slope.
    EXPECT_FALSE(util.Krio_TinhGocNghieng(slope, nullptr, 0, CRect(10, 0, 8, 40), 0, 0));
    EXPECT_EQ(slope, 7.0f);
}

} // namespace
