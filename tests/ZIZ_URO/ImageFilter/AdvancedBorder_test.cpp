// Border following and straight-piece skew detection.
#include <gtest/gtest.h>

#include <vector>

#include "ImageFilter.h"

namespace {

struct Plane {
    int w, h;
    std::vector<unsigned char> image, mark;
    std::vector<CPoint> border;
    Plane(int w_, int h_) : w(w_), h(h_), image((size_t)w_ * h_, 0), mark((size_t)w_ * h_, 0),
                            border((size_t)w_ * h_ + 1) {}
    void Fill(int x0, int y0, int x1, int y1, unsigned char v)
    {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) image[(size_t)y * w + x] = v;
    }
    // Both traces from p, as the border collection runs them.
    int TraceBoth(CPoint p, unsigned char value, int* afterClockwise = nullptr)
    {
        mark[(size_t)p.y * w + p.x] = 1;
        border[0] = p;
        int count = 1;
        Krio_ds_spread(image.data(), mark.data(), w, h, p, Krio_PixBoundIndex[1], value, Krio_PixBoundV3, 8, 2,
                       Krio_PixBoundIndex, 3, border.data(), count);
        if (afterClockwise) *afterClockwise = count;
        Krio_ds_spread(image.data(), mark.data(), w, h, p, Krio_PixBoundIndex_[1], value, Krio_PixBoundV3_, 8,
                       2, Krio_PixBoundIndex_, 3, border.data(), count);
        return count;
    }
};

TEST(BorderTables, IndexGridsInvertTheDirectionTables)
{
    const signed char* dirs[] = {Krio_PixBoundV3, Krio_PixBoundV3_};
    const signed char* grids[] = {Krio_PixBoundIndex, Krio_PixBoundIndex_};
    for (int t = 0; t < 2; t++)
        for (int d = 0; d < 8; d++) {
            int dx = dirs[t][2 * d], dy = dirs[t][2 * d + 1];
            EXPECT_EQ(grids[t][(dy + 1) * 3 + dx + 1], d) << "table " << t << " dir " << d;
        }
    EXPECT_EQ(Krio_PixBoundIndex[1], 1);
    EXPECT_EQ(Krio_PixBoundIndex_[1], 7);
}

TEST(BorderFollow, IsolatedPixelAddsNothing)
{
    Plane pl(7, 7);
    pl.Fill(3, 3, 3, 3, 9);
    EXPECT_EQ(pl.TraceBoth(CPoint(3, 3), 9), 1);
}

TEST(BorderFollow, SquareTracesOuterRingThenInterior)
{
    // 5 x 5 square at (2, 2) .. (6, 6), seeded at its top-left corner.
    Plane pl(10, 10);
    pl.Fill(2, 2, 6, 6, 9);
    int clockwise = 0;
    int count = pl.TraceBoth(CPoint(2, 2), 9, &clockwise);
    EXPECT_EQ(clockwise, 16);
    EXPECT_EQ(count, 25);
    struct Expect {
        int index, x, y;
    } order[] = {
        {0, 2, 2},   // the seed
        {1, 3, 2},   // along the top edge first
        {5, 6, 3},   // then down the right edge
        {15, 2, 3},  // the last outer pixel, below the seed
        {16, 3, 3},  // the counter-clockwise trace steps into the interior
    };
    for (const Expect& e : order) {
        EXPECT_EQ(pl.border[e.index].x, e.x) << e.index;
        EXPECT_EQ(pl.border[e.index].y, e.y) << e.index;
    }
    for (int y = 2; y <= 6; y++)
        for (int x = 2; x <= 6; x++) EXPECT_EQ(pl.mark[(size_t)y * 10 + x], 1) << x << "," << y;
}

TEST(BorderFollow, RegionTouchingTheImageEdgeIsNeverReadOutside)
{
    // The square fills the whole image: every outward probe is off the image.
    Plane pl(5, 5);
    pl.Fill(0, 0, 4, 4, 9);
    EXPECT_EQ(pl.TraceBoth(CPoint(0, 0), 9), 25);
    Plane corner(5, 5);
    corner.Fill(4, 4, 4, 4, 9);
    EXPECT_EQ(corner.TraceBoth(CPoint(4, 4), 9), 1);
}

std::vector<CPoint> PointRun(int n, int x0, int y0, int dx, int dy)
{
    std::vector<CPoint> pts;
    for (int i = 0; i < n; i++) pts.emplace_back(x0 + dx * i, y0 + dy * i);
    return pts;
}

TEST(BorderDetect, StraightRunsStoreSlopeAndLengthWithinTheLimit)
{
    struct Case {
        const char* name;
        std::vector<CPoint> pts;
        double limit;
        double slope;       // point form, horizontal
        int best;
        double imageSlope;  // image form
    } cases[] = {
        {"horizontal", PointRun(40, 0, 5, 1, 0), 1.0, 0.0, 40, 0.0},
        {"diagonal beyond the limit", PointRun(40, 0, 0, 1, 1), 0.5, 1.0, 0, 1.0},
        {"vertical", PointRun(40, 5, 0, 0, 1), 20.0, 10.0, 40, 0.0},
        {"vertical beyond the limit", PointRun(40, 5, 0, 0, 1), 5.0, 10.0, 0, 0.0},
    };
    for (Case& c : cases) {
        int best = 0;
        double slope = -100.0;
        Krio_Detect(c.pts.data(), 0, 39, 3, 10, 1, 10, best, slope, c.limit, true);
        EXPECT_DOUBLE_EQ(slope, c.slope) << c.name;
        EXPECT_EQ(best, c.best) << c.name;

        best = 0;
        slope = -100.0;
        CRect rc(0, 0, 1, 1);
        Krio_Detect(nullptr, 0, 0, rc, 0, c.pts.data(), 0, 39, 3, 10, 1, 10, 0, best, slope, c.limit);
        EXPECT_DOUBLE_EQ(slope, c.imageSlope) << c.name;
    }
}

TEST(BorderDetect, VerticalFormMeasuresColumnsPerRow)
{
    std::vector<CPoint> pts = PointRun(40, 0, 0, 1, 2);
    int best = 0;
    double slope = -100.0;
    Krio_Detect(pts.data(), 0, 39, 3, 10, 1, 10, best, slope, 1.0, false);
    EXPECT_DOUBLE_EQ(slope, 0.5);
    EXPECT_EQ(best, 40);
    pts = PointRun(40, 0, 5, 1, 0);
    Krio_Detect(pts.data(), 0, 39, 3, 10, 1, 10, best, slope, 1.0, false);
    EXPECT_DOUBLE_EQ(slope, 10.0);
}

TEST(BorderDetect, PiecesShorterThanTheBestAreSkipped)
{
    std::vector<CPoint> pts = PointRun(40, 0, 5, 1, 0);
    int best = 41;
    double slope = -100.0;
    Krio_Detect(pts.data(), 0, 39, 3, 10, 1, 10, best, slope, 1.0, true);
    EXPECT_EQ(slope, -100.0);
    EXPECT_EQ(best, 41);
}

TEST(BorderDetect, CornerSplitsIntoTwoStraightPieces)
{
    // 30 points along a row, then 45 down a column: the split at the sampled
    // point farthest from the chord, (29, 1), leaves a nearly flat piece of 31
    // points (the best length) and a vertical one whose slope 10.0 lies
    // beyond the limit; the slope returned is the last one stored.
    std::vector<CPoint> pts = PointRun(30, 0, 0, 1, 0);
    for (int y = 1; y <= 45; y++) pts.emplace_back(29, y);
    int best = 0;
    double slope = -100.0;
    Krio_Detect(pts.data(), 0, (int)pts.size() - 1, 3, 10, 1, 100, best, slope, 1.0, true);
    EXPECT_EQ(best, 31);
    EXPECT_DOUBLE_EQ(slope, 10.0);
}

TEST(BorderDetect, SearchWithoutProgressStops)
{
    // Mean percent 0: a straight piece never passes and every split would
    // hand the same piece on again.
    std::vector<CPoint> pts = PointRun(40, 0, 5, 1, 0);
    int best = 0;
    double slope = -100.0;
    Krio_Detect(pts.data(), 0, 39, 3, 10, 1, 0, best, slope, 1.0, true);
    EXPECT_EQ(slope, -100.0);
    EXPECT_EQ(best, 0);

    // Repeated points: a zero chord.
    std::vector<CPoint> same(12, CPoint(4, 4));
    Krio_Detect(same.data(), 0, 11, 3, 1, 1, 10, best, slope, 1.0, true);
    CRect rc(0, 0, 1, 1);
    Krio_Detect(nullptr, 0, 0, rc, 0, same.data(), 0, 11, 3, 1, 1, 10, 0, best, slope, 1.0);
    EXPECT_EQ(slope, -100.0);
}

// A one-pixel line y = 5 + x / 10, x = 0 .. 99, in a 120 x 30 image.
Plane DigitalLine()
{
    Plane pl(120, 30);
    for (int x = 0; x < 100; x++) pl.image[(size_t)(5 + x / 10) * 120 + x] = 1;
    return pl;
}

TEST(BorderCollect, LongStraightBorderGivesItsSlope)
{
    struct Case {
        bool horizontal;
        int lengthPercent;
        double expected;
    } cases[] = {
        {true, 50, 9.0 / 99.0},   // minimum length max(30, 10, 60) = 60 < 100 points
        {true, 100, -100.0},      // minimum length 120: the border is too short
        {false, 50, 99.0 / 9.0},  // 30 * 50 > 1099: length 15; columns per row
        {false, 30, 99.0 / 9.0},  // 900: length 10
    };
    for (const Case& c : cases) {
        Plane pl = DigitalLine();
        CPoint seed(0, 5);
        CRect rc(0, 0, 120, 30);
        double slope = GetD(&seed, 1, pl.image.data(), pl.w, pl.h, rc, 1, c.lengthPercent, 1, 100, 1.0,
                            c.horizontal, pl.mark.data(), pl.border.data());
        EXPECT_DOUBLE_EQ(slope, c.expected) << c.horizontal << " " << c.lengthPercent;
    }
}

TEST(BorderCollect, SeedsOffTheImageOrOffTheValueAreSkipped)
{
    Plane pl = DigitalLine();
    CRect rc(0, 0, 120, 30);
    CPoint seeds[] = {CPoint(-1, 5), CPoint(120, 5), CPoint(3, 30), CPoint(3, -7), CPoint(50, 20)};
    double slope = GetD(seeds, 5, pl.image.data(), pl.w, pl.h, rc, 1, 50, 1, 100, 1.0, true, pl.mark.data(),
                        pl.border.data());
    EXPECT_EQ(slope, -100.0);
    EXPECT_EQ(GetD(seeds, 0, pl.image.data(), pl.w, pl.h, rc, 1, 50, 1, 100, 1.0, true, pl.mark.data(),
                   pl.border.data()),
              -100.0);

    // A second seed on an already traced border adds nothing.
    CPoint twice[] = {CPoint(0, 5), CPoint(50, 10)};
    Plane fresh = DigitalLine();
    EXPECT_DOUBLE_EQ(GetD(twice, 2, fresh.image.data(), fresh.w, fresh.h, rc, 1, 50, 1, 100, 1.0, true,
                          fresh.mark.data(), fresh.border.data()),
                     9.0 / 99.0);
}

} // namespace
