// Point geometry and character shape: distances, corners, polygons and cut
// columns, thinning, stroke widths, window counts, thick-stroke cores and
// the split score.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GeometryTestUtil.h"

namespace {

using ShapeTest = GeometryTest;

void SetChain(CArray<CPoint, CPoint>& chain, const std::vector<std::pair<int, int>>& pts)
{
    chain.RemoveAll();
    for (const auto& p : pts)
        chain.Add(CPoint(p.first, p.second));
}

TEST(PointGeometry, DistancesAndSides)
{
    EXPECT_DOUBLE_EQ(CImageUtility::DisTanCe2Pixel(CPoint(0, 0), CPoint(3, 4)), 5.0);
    EXPECT_DOUBLE_EQ(CImageUtility::DisTanCe2Pixel(CPoint(-3, 4), CPoint(0, 0)), 5.0);

    CImageUtility util;
    EXPECT_EQ(util.Krio_OnWhichSide(0, 0, 10, 0, 5, 3), 2);
    EXPECT_EQ(util.Krio_OnWhichSide(0, 0, 10, 0, 5, -3), 1);
    EXPECT_EQ(util.Krio_OnWhichSide(0, 0, 10, 0, 20, 0), 0);

    struct Case
    {
        CPoint p;
        int flag;
        double expected;
    };
    const Case cases[] = {
        {CPoint(5, 3), 1, 3.0},
        {CPoint(5, 3), 0, 3.0},
        {CPoint(5, -3), 1, -3.0},
        {CPoint(5, -3), 0, 3.0},
        {CPoint(5, -3), -1, 3.0},
    };
    for (const Case& c : cases) {
        double d = 0.0;
        CImageUtility::DisTanCe3Pixel(CPoint(0, 0), CPoint(10, 0), c.p, d, c.flag);
        EXPECT_DOUBLE_EQ(d, c.expected);
    }
}

TEST(PointGeometry, ContourDistance)
{
    CArray<CPoint, CPoint> chain;
    SetChain(chain, {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {6, 4}});
    int i = -1, j = -1;
    EXPECT_DOUBLE_EQ(CImageUtility::FindDISMax(chain, 99, 0, 4, i, j), 7.2111025509279782);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 4);
    EXPECT_DEATH(CImageUtility::FindDISMax(chain, 0, 0, 5, i, j), "nIndex >= 0 && nIndex < m_nSize");
}

TEST(CharShape, CornerOfAChainSegment)
{
    CArray<CPoint, CPoint> chain;
    int corner = -7, a = -7, b = -7;

    // Collinear points: best distance 0 fails any positive ratio.
    SetChain(chain, {{0, 0}, {5, 5}, {10, 10}});
    EXPECT_EQ(CImageUtility::FindCorner(chain, nullptr, 0, 0, 2, 5, 0.01f, corner, a, b, 0), 0);
    EXPECT_EQ(corner, -7);
    EXPECT_EQ(a, -7);

    // A point 5 below the chord of length 10.
    SetChain(chain, {{0, 0}, {5, -5}, {10, 0}});
    EXPECT_EQ(CImageUtility::FindCorner(chain, nullptr, 0, 0, 2, 5, 0.1f, corner, a, b, 0), 1);
    EXPECT_EQ(corner, 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
    // Signed: the point is on the negative side, found by the absolute pass.
    corner = -7;
    EXPECT_EQ(CImageUtility::FindCorner(chain, nullptr, 0, 0, 2, 5, 0.1f, corner, a, b, 1), 2);
    EXPECT_EQ(corner, 1);
    // Above the chord the signed pass finds it.
    SetChain(chain, {{0, 0}, {5, 5}, {10, 0}});
    EXPECT_EQ(CImageUtility::FindCorner(chain, nullptr, 0, 0, 2, 5, 0.1f, corner, a, b, 1), 1);
    // Too far from the chord for the ratio.
    EXPECT_EQ(CImageUtility::FindCorner(chain, nullptr, 0, 0, 2, 5, 0.6f, corner, a, b, 1), 0);

    // Horizontal span below the minimum, and a chord shorter than 1.
    EXPECT_EQ(CImageUtility::FindCorner(chain, nullptr, 0, 0, 2, 11, 0.1f, corner, a, b, 0), 0);
    SetChain(chain, {{0, 0}, {0, 0}});
    EXPECT_EQ(CImageUtility::FindCorner(chain, nullptr, 0, 0, 1, 0, -1.0f, corner, a, b, 0), 0);

    // First index after the last: only a very permissive ratio accepts it.
    SetChain(chain, {{0, 0}, {5, 5}, {10, 0}});
    EXPECT_EQ(CImageUtility::FindCorner(chain, nullptr, 0, 2, 0, -20, -20.0f, corner, a, b, 0), 1);
    EXPECT_EQ(corner, 2);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 0);

    EXPECT_DEATH(CImageUtility::FindCorner(chain, nullptr, 0, 0, 3, 0, 0.1f, corner, a, b, 0),
                 "nIndex >= 0 && nIndex < m_nSize");
}

// Peak chain (x, 10 - 2 |x - 5|) for x = 0 .. 10.
void PeakChain(CArray<CPoint, CPoint>& chain)
{
    chain.RemoveAll();
    for (int x = 0; x <= 10; x++)
        chain.Add(CPoint(x, 10 - 2 * (x > 5 ? x - 5 : 5 - x)));
}

TEST_F(ShapeTest, PolygonProposesCutColumns)
{
    CArray<CPoint, CPoint> chain;
    PeakChain(chain);
    unsigned char cols[11];
    memset(cols, 1, sizeof(cols));
    // The peak at x = 5 and its left neighbour (equal heights pick the left).
    EXPECT_EQ(util.GetPolygon(chain, 5, 0.03f, 4, 0, cols, 11, 0), 1);
    for (int x = 0; x < 11; x++)
        EXPECT_EQ(cols[x], (x == 4 || x == 5) ? 1 : 0) << "column " << x;

    // A corner on a column that was not proposed is not accepted.
    memset(cols, 1, sizeof(cols));
    cols[5] = 0;
    EXPECT_EQ(util.GetPolygon(chain, 5, 0.03f, 4, 0, cols, 11, 0), 0);
    for (int x = 0; x < 11; x++)
        EXPECT_EQ(cols[x], 0);

    // Fewer than 6 points: nothing changes.
    SetChain(chain, {{0, 0}, {1, 5}, {2, 9}, {3, 5}, {4, 0}});
    memset(cols, 1, sizeof(cols));
    EXPECT_EQ(util.GetPolygon(chain, 1, 0.03f, 4, 0, cols, 11, 0), 0);
    for (int x = 0; x < 11; x++)
        EXPECT_EQ(cols[x], 1);
}

TEST_F(ShapeTest, PolygonEndsWhenTheCornerIsAnEndOfItsSegment)
{
    // A straight chain with ratio 0: every segment's best point is its first
    // point, which must not queue the same segment again.
    CArray<CPoint, CPoint> chain;
    for (int x = 0; x < 8; x++)
        chain.Add(CPoint(x, 0));
    unsigned char cols[8];
    memset(cols, 1, sizeof(cols));
    EXPECT_EQ(util.GetPolygon(chain, 1, 0.0f, 5, 0, cols, 8, 1), 0);
}

TEST_F(ShapeTest, CutProposalOfAProfile)
{
    unsigned char out[11];
    // Short range: the chain has 2 points, so only the columns above the
    // mean of every second entry remain (mean of 1, 1, 1 over 3).
    int profile[10] = {1, 5, 1, 5, 1, 5, 1, 5, 1, 5};
    memset(out, 7, sizeof(out));
    EXPECT_EQ(util.FindarrPixelneedCut(profile, 10, 0, 4, 0, 6, 4, out, 0), 0);
    for (int x = 0; x < 10; x++)
        EXPECT_EQ(out[x], (x % 2 == 1 && x < 6) ? 1 : 0) << "column " << x;

    // A peaked profile: the polygon keeps the peak column and its neighbour.
    int peak[11];
    for (int x = 0; x <= 10; x++)
        peak[x] = 10 - 2 * (x > 5 ? x - 5 : 5 - x);
    EXPECT_EQ(util.FindarrPixelneedCut(peak, 11, 0, 0, 0, 11, 4, out, 0), 1);
    for (int x = 0; x < 11; x++)
        EXPECT_EQ(out[x], (x == 4 || x == 5) ? 1 : 0) << "column " << x;
}

TEST_F(ShapeTest, ThinningPassOfASolidBlock)
{
    unsigned char box[3 * 4];
    memset(box, 1, 9);
    CRect rect(10, 20, 12, 22);
    EXPECT_EQ(util.Krio_Doskeleton(box, rect), 1);
    EXPECT_EQ(rect.left, 11);
    EXPECT_EQ(rect.right, 11);
    EXPECT_EQ(rect.top, 21);
    EXPECT_EQ(rect.bottom, 21);
    EXPECT_EQ(box[0], 1);

    // A two-pixel bar: the left pixel (code 2) stays, the right one (code 64)
    // has no rule either.
    unsigned char bar[2 * 2] = {1, 1, 0, 0};
    CRect barRect(0, 0, 1, 0);
    EXPECT_EQ(util.Krio_Doskeleton(bar, barRect), 1);
    EXPECT_EQ(barRect.right, 1);
    EXPECT_EQ(bar[0], 1);
    EXPECT_EQ(bar[1], 1);

    std::vector<unsigned char> big(198 * 11, 1);
    CRect wide(0, 0, 197, 9);
    EXPECT_EQ(util.Krio_Doskeleton(big.data(), wide), 0);
    EXPECT_EQ(wide.right, 197);
    EXPECT_EQ(big[0], 1);

    // An empty box is small enough: the pass runs over nothing and succeeds.
    unsigned char untouched = 1;
    CRect none(5, 5, 4, 9);
    EXPECT_EQ(util.Krio_Doskeleton(&untouched, none), 1);
    EXPECT_EQ(none.left, 5);
    EXPECT_EQ(none.right, 4);
    EXPECT_EQ(untouched, 1);
}

TEST_F(ShapeTest, StrokeWidthOfVerticalBars)
{
    // 20 x 20 box with three bars 3 pixels wide (ink 0).
    const int W = 20, H = 20;
    std::vector<unsigned char> img(W * H, 255);
    for (int y = 0; y < H; y++)
        for (int x0 : {2, 9, 15})
            for (int x = x0; x < x0 + 3; x++)
                img[y * W + x] = 0;
    int stroke = -1, percent = -1;
    EXPECT_EQ(util.GetWideOfChar(img.data(), W, H, stroke, percent, 0, W, 0, H), 1);
    EXPECT_EQ(stroke, 3);
    EXPECT_EQ(percent, 100);

    std::vector<unsigned char> blank(W * H, 255);
    EXPECT_EQ(util.GetWideOfChar(blank.data(), W, H, stroke, percent, 0, W, 0, H), 0);
    EXPECT_EQ(stroke, 0);
    EXPECT_EQ(percent, 0);
}

TEST_F(ShapeTest, DominantRunCount)
{
    // Every row: a grey pixel followed by three ink pixels.
    const int W = 10, H = 10;
    std::vector<unsigned char> img(W * H, 255);
    for (int y = 0; y < H; y++) {
        img[y * W] = 128;
        for (int x = 1; x <= 3; x++)
            img[y * W + x] = 0;
    }
    int count = -1, percent = -1;
    EXPECT_NE(util.GetWideOfChar_MAX(img.data(), W, H, count, percent, 0, 9, 0, 10), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(percent, 100);

    std::vector<unsigned char> large(210 * 210, 255);
    EXPECT_EQ(util.GetWideOfChar_MAX(large.data(), 210, 210, count, percent, 0, 205, 0, 205), 0);
}

TEST_F(ShapeTest, IntegralImageAndWindowCounts)
{
    const int W = 4, H = 3;
    unsigned char img[W * H] = {
        0, 255, 0, 0,
        255, 0, 255, 0,
        0, 0, 0, 255,
    };
    int table[W * H];
    util.GetIntergalImage1(img, W, H, table);
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[3], 3);
    EXPECT_EQ(table[1 * W + 1], 2);
    EXPECT_EQ(table[2 * W + 3], 8);

    // Windows of 2: columns x+1 .. x+2 of rows y+1 .. y+2.
    int win[W * H];
    memset(win, -1, sizeof(win));
    util.GetWeightInMask(img, W, H, 2, win);
    EXPECT_EQ(win[0], 3);      // (1,1) (2,1) (1,2) (2,2): 0, 255, 0, 0
    EXPECT_EQ(win[1], 2);
    EXPECT_EQ(win[2], -1);     // x = 2 is not below W - k

    // Rectangle form: windows with their top-left corner at (x, y).
    memset(win, -1, sizeof(win));
    util.GetWeightInMask(img, W, H, 2, win, CRect(0, 0, 4, 3));
    EXPECT_EQ(win[0], 2);      // (0,0) (1,0) (0,1) (1,1)
    EXPECT_EQ(win[1], 2);
    EXPECT_EQ(win[2], 3);
    EXPECT_EQ(win[1 * W + 0], 3);
    EXPECT_EQ(win[3], -1);
    memset(win, -1, sizeof(win));
    util.GetWeightInMask(img, W, H, 2, win, CRect(0, 2, 4, 3)); // top + k > height
    EXPECT_EQ(win[2 * W], -1);
    util.GetWeightInMask(img, W, H, 4, win, CRect(0, 0, 4, 3)); // k not below the width
    EXPECT_EQ(win[0], -1);
}

TEST_F(ShapeTest, ThickStrokeCoreIsCleared)
{
    const int W = 10, H = 10;
    std::vector<unsigned char> bin(W * H, 255), value(W * H, 100);
    for (int y = 2; y < 8; y++)
        for (int x = 2; x < 8; x++)
            bin[y * W + x] = 0;
    for (int y = 4; y < 6; y++)
        for (int x = 4; x < 6; x++)
            value[y * W + x] = 200;
    util.GetBoneChar(value.data(), bin.data(), W, H, 0, 0, W, 0, H);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            bool inner = x >= 4 && x < 6 && y >= 4 && y < 6;
            bool ink = x >= 2 && x < 8 && y >= 2 && y < 8;
            EXPECT_EQ(bin[y * W + x], (ink && !inner) ? 0 : 255) << x << "," << y;
        }
    }

    // A one-pixel line has stroke width 1: nothing changes.
    std::vector<unsigned char> line(W * H, 255);
    for (int x = 0; x < W; x++)
        line[5 * W + x] = 0;
    std::vector<unsigned char> before(line);
    util.GetBoneChar(value.data(), line.data(), W, H, 0, 0, W, 0, H);
    EXPECT_EQ(line, before);
}

TEST_F(ShapeTest, SplitScore)
{
    struct Case
    {
        const char* name;
        std::vector<int> gaps;
        int x, a, b;
        int weights[5];
        int expected;
    };
    // Values {0.5, 0.5} (mean 0.5), f = 50.
    const Case cases[] = {
        {"plain", {10, 10}, 10, 10, 10, {1, 1, 1, 1, 1}, 54},
        {"x above 5 g is divided by 3", {10, 10}, 60, 10, 10, {1, 1, 1, 1, 1}, 56},
        {"x between 2 g and 5 g loses the spread", {5, 15}, 30, 10, 10, {1, 1, 1, 1, 1}, 56},
        {"large mean gap is halved", {40, 40}, 5, 10, 10, {1, 1, 1, 1, 1}, 55},
        {"size difference", {10, 10}, 10, 15, 10, {1, 1, 1, 1, 1}, 44},
        {"weights add to 0", {10, 10}, 10, 10, 10, {1, -1, 0, 0, 0}, 0},
        {"no gaps: x above 5 x 0", {}, 10, 10, 10, {0, 0, 0, 1, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<int, int> gaps;
        CArray<float, float> values;
        SetInts(gaps, c.gaps);
        SetFloats(values, {0.5f, 0.5f});
        const int* w = c.weights;
        EXPECT_EQ(util.AS(gaps, values, 50.0f, c.x, c.a, c.b, w[0], w[1], w[2], w[3], w[4]), c.expected);
    }
}

} // namespace
