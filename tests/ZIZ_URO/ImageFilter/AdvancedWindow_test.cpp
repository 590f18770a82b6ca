// Windowed brightness filters, local means with clipped and pinned windows,
// and the brightness filters limited to a rectangle or a mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "ImageFilter.h"

namespace {

// Builds a w x h byte image from a Mersenne Twister seeded with seed, keeping the low 8 bits of
// each draw; the same seed always gives the same image, so a failing case can be reproduced.
std::vector<unsigned char> Random(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> v((size_t)w * h);
    for (auto& p : v) p = (unsigned char)(gen() & 255);
    return v;
}

// Half-open rectangle for the reference means, filled from a CRect's left, top, right and bottom
// fields.
struct Area {
    int left, top, right, bottom;  // right and bottom exclusive
};

// Window rows or columns of centre c with radius r in [lo, hi): clipped, or
// pinned (moved whole inside the range).
void Span(int c, int r, int lo, int hi, bool pinned, int& a, int& b)
{
    if (pinned) {
        int cc = std::min(std::max(c, lo + r), hi - r - 1);
        a = cc - r;
        b = cc + r;
    } else {
        // Clipped: the window shrinks at the edges; c = 0, r = 3 gives rows 0 .. 3, four instead
        // of seven.
        a = std::max(lo, c - r);
        b = std::min(hi - 1, c + r);
    }
}

// Brute-force window mean; with a mask only marked pixels count (divisor at least 1).
int WindowMean(const std::vector<unsigned char>& img, const std::vector<unsigned char>* mask, int w, Area ar,
               int rx, int ry, bool vPinned, bool hPinned, int x, int y)
{
    // Rows and columns are spanned separately, so a filter may pin one direction and clip the
    // other.
    int y1, y2, x1, x2;
    Span(y, ry, ar.top, ar.bottom, vPinned, y1, y2);
    Span(x, rx, ar.left, ar.right, hPinned, x1, x2);
    int sum = 0, n = 0;
    for (int yy = y1; yy <= y2; yy++)
        for (int xx = x1; xx <= x2; xx++) {
            size_t i = (size_t)yy * w + xx;
            // Unmarked pixels add nothing to either the sum or the count n.
            if (mask && (*mask)[i] == 0) continue;
            sum += img[i];
            n++;
        }
    // Integer division truncates, matching the filters' integer means; max(n, 1) turns a window
    // with no marked pixels into mean 0 instead of a division by zero.
    return sum / std::max(n, 1);
}

// Saturates an int to 0 .. 255.
unsigned char Clamp(int v)
{
    return (unsigned char)std::min(255, std::max(0, v));
}

// Odd sizes, so no window radius divides the image evenly.
const int kW = 23, kH = 17;

// On a flat image every window mean equals the pixel, so p - m = 0 and each filter must return 93.
// The in-place filters run in sequence on img, each starting from the previous one's flat result.
TEST(WindowFilters, FlatImagesStayFlat)
{
    for (int r : {0, 1, 3}) {
        std::vector<unsigned char> flat((size_t)kW * kH, 93), out((size_t)kW * kH, 0);
        CRect rc(2, 1, 20, 15);
        std::vector<unsigned char> img = flat;
        Krio_FilterShowChar(img.data(), kW, kH, r);
        EXPECT_EQ(img, flat) << r;
        Krio_FilterBrightness(img.data(), kW, kH, r);
        EXPECT_EQ(img, flat) << r;
        FilterBrightness(img.data(), kW, kH, r);
        EXPECT_EQ(img, flat) << r;
        // The out-of-place filters read flat and write a separate out buffer.
        Krio_AverGrayRadius_Min(flat.data(), kW, kH, r, out.data());
        EXPECT_EQ(out, flat) << r;
        Krio_AverGrayNoKeepEdge(flat.data(), kW, kH, r, out.data());
        EXPECT_EQ(out, flat) << r;
        Krio_AverGrayNoKeepEdge2(flat.data(), kW, kH, rc, r, out.data());
        EXPECT_EQ(out, flat) << r;
        Krio_AverGrayNoKeepEdge4Rect(flat.data(), kW, kH, rc, r, out.data());
        EXPECT_EQ(out, flat) << r;
        FilterBrightness_InRect(img.data(), kW, kH, r, rc, -1);
        EXPECT_EQ(img, flat) << r;
    }
}

TEST(WindowFilters, InPlaceFiltersUseMeansOfTheInput)
{
    // Flat 100 around one centre pixel of a 9 x 9 image.
    struct Case {
        // centre is the middle pixel's value, r the radius, showChar picks Krio_FilterShowChar
        // over Krio_FilterBrightness; the expectations are for the centre and its left neighbour.
        int centre, r;
        bool showChar;
        int expectedCentre, expectedNeighbour;
    } cases[] = {
        {102, 1, true, 102 + 2 * (28 / 1 + 1), 100},   // mean 902 / 9 = 100
        {102, 2, true, 102 + 2 * (28 / 2 + 1), 100},   // mean 2502 / 25 = 100
        {120, 1, true, 255, 46},                       // mean 102: 120 + 18 * 27; 100 - 2 * 27
        {102, 1, false, 106, 100},
        {200, 1, false, 255, 78},                      // mean 1000 / 9 = 111
        {50, 1, false, 0, 100 + 2 * (100 - 94)},       // mean 850 / 9 = 94
    };
    // Worked ShowChar case: centre 120, r = 1, mean 920 / 9 = 102, gain |102 - 128| / 1 + 1 = 27,
    // so 120 + 18 * 27 saturates at 255.
    for (const Case& c : cases) {
        std::vector<unsigned char> img(81, 100);
        // Index 40 is row 4, column 4: the centre of the 9 x 9 image.
        img[40] = (unsigned char)c.centre;
        if (c.showChar)
            Krio_FilterShowChar(img.data(), 9, 9, c.r);
        else
            Krio_FilterBrightness(img.data(), 9, 9, c.r);
        // Brightness case 200: mean 1000 / 9 = 111, 200 + 2 * 89 = 378 saturates at 255; case 50:
        // mean 94, 50 - 88 clamps to 0.
        EXPECT_EQ(img[40], c.expectedCentre) << c.centre << " r " << c.r;
        // The neighbour's window holds the original centre: for centre 120 it gets 100 - 2 * 27 =
        // 46, not a value from the filtered 255, which shows the means are taken from the input.
        EXPECT_EQ(img[39], c.expectedNeighbour) << c.centre << " r " << c.r;
    }
}

struct Op {
    const char* name;
    // hPinnedMiddle holds for rows at least r inside the area, hPinnedEdge for its first and last
    // r rows.
    bool vPinned, hPinnedMiddle, hPinnedEdge;  // horizontal rule in the middle rows and in the first/last r rows
    bool rect;
    std::function<void(std::vector<unsigned char>&, CRect, int, std::vector<unsigned char>&)> run;
    std::function<int(int p, int m)> combine;
};

// Min clips both ways and keeps min(p, m); NoKeepEdge and NoKeepEdge2 pin both ways;
// NoKeepEdge4Rect clips rows and pins columns only in the middle rows.
const Op kOps[] = {
    {"Min", false, false, false, false,
     [](std::vector<unsigned char>& img, CRect, int r, std::vector<unsigned char>& out) {
         Krio_AverGrayRadius_Min(img.data(), kW, kH, r, out.data());
     },
     [](int p, int m) { return std::min(p, m); }},
    {"NoKeepEdge", true, true, true, false,
     [](std::vector<unsigned char>& img, CRect, int r, std::vector<unsigned char>& out) {
         Krio_AverGrayNoKeepEdge(img.data(), kW, kH, r, out.data());
     },
     [](int, int m) { return m; }},
    {"NoKeepEdge2", true, true, true, true,
     [](std::vector<unsigned char>& img, CRect rc, int r, std::vector<unsigned char>& out) {
         Krio_AverGrayNoKeepEdge2(img.data(), kW, kH, rc, r, out.data());
     },
     [](int, int m) { return m; }},
    {"NoKeepEdge4Rect", false, true, false, true,
     [](std::vector<unsigned char>& img, CRect rc, int r, std::vector<unsigned char>& out) {
         Krio_AverGrayNoKeepEdge4Rect(img.data(), kW, kH, rc, r, out.data());
     },
     [](int, int m) { return m; }},
    {"ShowChar", false, false, false, false,
     [](std::vector<unsigned char>& img, CRect, int r, std::vector<unsigned char>& out) {
         // ShowChar and Brightness work in place, so out gets a copy first and img stays the
         // reference input.
         out = img;
         Krio_FilterShowChar(out.data(), kW, kH, r);
     },
     nullptr},
    {"Brightness", false, false, false, false,
     [](std::vector<unsigned char>& img, CRect, int r, std::vector<unsigned char>& out) {
         out = img;
         Krio_FilterBrightness(out.data(), kW, kH, r);
     },
     [](int p, int m) { return (int)Clamp(p + 2 * (p - m)); }},
};

TEST(WindowFilters, MatchBruteForceWindows)
{
    // Fixed seed 31 keeps the random image the same on every run.
    std::vector<unsigned char> img = Random(kW, kH, 31);
    // The whole image, an inner rectangle, and a 7 x 7 one that holds a radius-3 window exactly.
    const CRect rects[] = {CRect(0, 0, kW, kH), CRect(3, 2, 19, 15), CRect(5, 4, 12, 11)};
    for (const Op& op : kOps)
        for (const CRect& rc : rects)
            for (int r : {0, 1, 2, 3}) {
                // Filters without a rectangle parameter are checked only against the whole image,
                // the one entry with left 0.
                if (!op.rect && rc.left != 0) continue;
                // Combinations whose window does not fit the area are skipped; that case is
                // covered by WindowThatDoesNotFit.
                if (rc.right - rc.left < 2 * r + 1 || rc.bottom - rc.top < 2 * r + 1) continue;
                std::vector<unsigned char> out((size_t)kW * kH, 0);
                op.run(img, rc, r, out);
                Area ar{rc.left, rc.top, rc.right, rc.bottom};
                for (int y = 0; y < kH; y++)
                    for (int x = 0; x < kW; x++) {
                        size_t i = (size_t)y * kW + x;
                        int p = img[i];
                        // Pixels outside the area must come out equal to the input, though out
                        // starts at 0, so each filter has to copy them.
                        bool inside = x >= ar.left && x < ar.right && y >= ar.top && y < ar.bottom;
                        int expected = p;
                        if (inside) {
                            // Middle rows lie at least r rows from both the top and the bottom of
                            // the area.
                            bool middle = y >= ar.top + r && y <= ar.bottom - r - 1;
                            int m = WindowMean(img, nullptr, kW, ar, r, r, op.vPinned,
                                               middle ? op.hPinnedMiddle : op.hPinnedEdge, x, y);
                            if (op.combine)
                                expected = op.combine(p, m);
                            else
                                expected = Clamp(p + (p - m) * (std::abs(m - 128) / (r == 0 ? 1 : r) + 1));
                        }
                        // ASSERT stops at the first mismatching pixel instead of reporting every
                        // one.
                        ASSERT_EQ(out[i], expected) << op.name << " rect " << rc.left << "," << rc.top << " r "
                                                    << r << " at " << x << "," << y;
                    }
            }
}

// The Min filter's output must equal the element-wise minimum of the pixel and
// DS_8Bit_AverRadius's mean.
TEST(WindowFilters, ClippedMeanIsTheBoxMean)
{
    // Krio_AverGrayRadius_Min against the unit's box mean.
    std::vector<unsigned char> img = Random(kW, kH, 2);
    for (int r : {1, 4, 7}) {
        std::vector<unsigned char> out((size_t)kW * kH), mean((size_t)kW * kH);
        Krio_AverGrayRadius_Min(img.data(), kW, kH, r, out.data());
        DS_8Bit_AverRadius(img.data(), kW, kH, r, mean.data());
        for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], std::min(img[i], mean[i])) << r << " " << i;
    }
}

// A pinned window near the left border is the window over columns 0 .. 2r, whose ramp mean is 10 *
// r = 30; at the right it covers columns 13 .. 19 with mean 10 * 16 = 160.
TEST(WindowFilters, PinnedRampRepeatsTheNearestWholeWindow)
{
    // Horizontal ramp: the first r + 1 columns share the window centred at r.
    const int w = 20, h = 9, r = 3;
    std::vector<unsigned char> ramp((size_t)w * h), out((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) ramp[(size_t)y * w + x] = (unsigned char)(10 * x);
    Krio_AverGrayNoKeepEdge(ramp.data(), w, h, r, out.data());
    for (int y = 0; y < h; y++) {
        for (int x = 0; x <= r; x++) EXPECT_EQ(out[(size_t)y * w + x], 10 * r) << x;
        for (int x = w - r - 1; x < w; x++) EXPECT_EQ(out[(size_t)y * w + x], 10 * (w - r - 1)) << x;
    }
}

// NoKeepEdge4Rect clips the corner window to 3 x 3 (90 / 9 = 10), while NoKeepEdge2 pins it to a
// full 5 x 5 (90 / 25 = 3).
TEST(WindowFilters, ClippedCornerOfTheRectangleAveragesRPlusOneSquared)
{
    // The first r rows of the rectangle clip both ways: its top-left corner
    // averages the (r + 1) x (r + 1) pixels from the corner.
    const int r = 2;
    std::vector<unsigned char> img((size_t)kW * kH, 0), out((size_t)kW * kH);
    CRect rc(4, 3, 18, 14);
    img[(size_t)3 * kW + 4] = 90;  // only the corner is lit: 90 / 9
    Krio_AverGrayNoKeepEdge4Rect(img.data(), kW, kH, rc, r, out.data());
    EXPECT_EQ(out[(size_t)3 * kW + 4], 10);
    Krio_AverGrayNoKeepEdge2(img.data(), kW, kH, rc, r, out.data());
    EXPECT_EQ(out[(size_t)3 * kW + 4], 90 / 25);
}

// Here 2r + 1 equals the width and height, and every filter treats that as too small. img is still
// the untouched random image when the out-of-place filters read it, because the in-place ones left
// it.
TEST(WindowFilters, WindowThatDoesNotFit)
{
    // 9 x 9 with r = 4: the in-place filters leave it, the others copy it.
    std::vector<unsigned char> img = Random(9, 9, 6);
    std::vector<unsigned char> keep = img, out(81, 0);
    Krio_FilterShowChar(img.data(), 9, 9, 4);
    Krio_FilterBrightness(img.data(), 9, 9, 4);
    EXPECT_EQ(img, keep);
    Krio_AverGrayRadius_Min(img.data(), 9, 9, 4, out.data());
    EXPECT_EQ(out, keep);
    // out is zeroed between calls, so an equal result must have been copied by the call itself.
    std::fill(out.begin(), out.end(), 0);
    Krio_AverGrayNoKeepEdge(img.data(), 9, 9, 4, out.data());
    EXPECT_EQ(out, keep);
    // Rectangle forms: too low for the top (h < 2r + 1 + top), or a
    // rectangle narrower than the window, or a negative radius.
    std::vector<unsigned char> big = Random(kW, kH, 7), bout((size_t)kW * kH, 0);
    // Top 13 + 2 * 2 + 1 = 18 exceeds the height 17.
    Krio_AverGrayNoKeepEdge2(big.data(), kW, kH, CRect(0, 13, kW, kH), 2, bout.data());
    EXPECT_EQ(bout, big);
    std::fill(bout.begin(), bout.end(), 0);
    // A rectangle 3 columns wide against a 5-column window.
    Krio_AverGrayNoKeepEdge4Rect(big.data(), kW, kH, CRect(5, 2, 8, 15), 2, bout.data());
    EXPECT_EQ(bout, big);
    std::fill(bout.begin(), bout.end(), 0);
    Krio_AverGrayNoKeepEdge(big.data(), kW, kH, -1, bout.data());
    EXPECT_EQ(bout, big);
}

// Rectangle corners beyond the image must give the same output as the whole-image rectangle.
TEST(WindowFilters, RectangleReachingOutsideIsClamped)
{
    std::vector<unsigned char> img = Random(kW, kH, 12), out((size_t)kW * kH), ref((size_t)kW * kH);
    Krio_AverGrayNoKeepEdge2(img.data(), kW, kH, CRect(-5, 0, kW + 7, kH + 3), 2, out.data());
    Krio_AverGrayNoKeepEdge2(img.data(), kW, kH, CRect(0, 0, kW, kH), 2, ref.data());
    EXPECT_EQ(out, ref);
    Krio_AverGrayNoKeepEdge4Rect(img.data(), kW, kH, CRect(-5, 0, kW + 7, kH + 3), 2, out.data());
    Krio_AverGrayNoKeepEdge4Rect(img.data(), kW, kH, CRect(0, 0, kW, kH), 2, ref.data());
    EXPECT_EQ(out, ref);
}

// Reference of the rectangle brightness filters: vertically pinned windows,
// horizontally clipped in the middle band and pinned in the outer bands.
std::vector<unsigned char> InRectRef(const std::vector<unsigned char>& img, const std::vector<unsigned char>* mask,
                                     int w, int h, int rx, int ry, CRect rc)
{
    // Starts from a copy so pixels outside the rectangle stay as they are.
    std::vector<unsigned char> out = img;
    Area ar{rc.left, rc.top, rc.right, rc.bottom};
    for (int y = ar.top; y < ar.bottom; y++)
        for (int x = ar.left; x < ar.right; x++) {
            bool middle = y >= ar.top + ry && y <= ar.bottom - ry - 1;
            // Rows are always pinned; columns are clipped in the middle band and pinned in the
            // outer bands.
            int m = WindowMean(img, mask, w, ar, rx, ry, true, !middle, x, y);
            int p = img[(size_t)y * w + x];
            int v = p + 2 * (p - m);
            // Clamps v to 0 .. 255.
            out[(size_t)y * w + x] = (unsigned char)(v < 0 ? 0 : (v > 254 ? 255 : v));
        }
    (void)h;
    return out;
}

// Image with extreme values outside the rectangle, so that a mean reading
// past the rectangle shows.
std::vector<unsigned char> Framed(CRect rc, unsigned seed)
{
    // A 0/255 checkerboard outside the rectangle makes any mean that reads past it differ from the
    // reference.
    std::vector<unsigned char> img = Random(kW, kH, seed);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom)
                img[(size_t)y * kW + x] = (unsigned char)((x + y) % 2 ? 255 : 0);
    return img;
}

TEST(BrightnessInRect, MatchesBruteForceBands)
{
    struct Case {
        CRect rc;
        // With ry = 0 the middle band covers every row, so no outer band uses pinned columns.
        int rx, ry;
    } cases[] = {
        {CRect(3, 2, 19, 15), 2, 1}, {CRect(3, 2, 19, 15), 1, 3}, {CRect(3, 2, 19, 15), 0, 0},
        {CRect(0, 0, kW, kH), 3, 3}, {CRect(6, 5, 11, 12), 2, 3},  // exactly one window wide
        {CRect(3, 2, 19, 15), 2, 0},                               // one-row windows, no outer bands
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> img = Framed(c.rc, 41);
        std::vector<unsigned char> expected = InRectRef(img, nullptr, kW, kH, c.rx, c.ry, c.rc);
        FilterBrightness_InRect(img.data(), kW, kH, c.rx, c.rc, c.ry);
        EXPECT_EQ(img, expected) << c.rc.left << "," << c.rc.top << " rx " << c.rx << " ry " << c.ry;
    }
}

// ry = -1 must behave like ry = rx; EXPECT_NE checks that filtering took place, so the equality is
// not trivial.
TEST(BrightnessInRect, NegativeVerticalRadiusTakesTheHorizontal)
{
    CRect rc(2, 2, 20, 16);
    std::vector<unsigned char> a = Framed(rc, 5), b = a;
    FilterBrightness_InRect(a.data(), kW, kH, 2, rc, -1);
    FilterBrightness_InRect(b.data(), kW, kH, 2, rc, 2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Framed(rc, 5));
}

// Filtering needs width above 2rx + 1, top + 2ry + 1 no more than the height, height above 2ry +
// 1, a rectangle at least one window wide, and a non-negative rx.
TEST(BrightnessInRect, FitLimits)
{
    struct Case {
        int w, h, rx, ry;
        CRect rc;
        bool filters;
    } cases[] = {
        {9, 12, 4, 1, CRect(0, 0, 9, 12), false},   // 2rx + 1 = width
        {10, 12, 4, 1, CRect(0, 0, 9, 12), true},   // one less than the width
        {20, 12, 1, 2, CRect(0, 8, 20, 12), false}, // top + 5 = height + 1
        {20, 12, 1, 2, CRect(0, 7, 20, 12), true},  // top + 5 = height
        {20, 5, 1, 2, CRect(0, 0, 20, 5), false},   // height <= 2ry + 1
        {20, 12, 3, 1, CRect(0, 0, 6, 12), false},  // rectangle narrower than the window
        {20, 12, -2, 1, CRect(0, 0, 20, 12), false},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> img = Random(c.w, c.h, 77), keep = img;
        FilterBrightness_InRect(img.data(), c.w, c.h, c.rx, c.rc, c.ry);
        // Filtering is detected by any change to the random image.
        EXPECT_EQ(img != keep, c.filters) << c.w << "x" << c.h << " rx " << c.rx << " ry " << c.ry;
    }
}

TEST(BrightnessInRect, RectangleOutsideTheImageIsClamped)
{
    std::vector<unsigned char> a = Random(kW, kH, 3), b = a;
    FilterBrightness_InRect(a.data(), kW, kH, 2, CRect(-4, 0, kW + 6, kH + 2), 1);
    FilterBrightness_InRect(b.data(), kW, kH, 2, CRect(0, 0, kW, kH), 1);
    EXPECT_EQ(a, b);
}

TEST(BrightnessMask, MarkedPixelsOnlyEnterTheMeans)
{
    CRect rc(3, 2, 20, 15);
    std::vector<unsigned char> mask = Random(kW, kH, 99);
    for (auto& m : mask) m = m < 100 ? 0 : m;
    for (int r : {1, 2}) {
        std::vector<unsigned char> img = Framed(rc, 8);
        std::vector<unsigned char> expected = InRectRef(img, &mask, kW, kH, r, r, rc);
        FilterBrightness_RemoveMask(img.data(), mask.data(), kW, kH, r, rc);
        EXPECT_EQ(img, expected) << r;
    }
}

// An empty mask gives every window mean 0, so each pixel inside becomes p + 2p, saturated:
// min(255, 3p).
TEST(BrightnessMask, EmptyAndFullMasks)
{
    CRect rc(3, 2, 20, 15);
    std::vector<unsigned char> none((size_t)kW * kH, 0), all((size_t)kW * kH, 1);
    std::vector<unsigned char> img = Framed(rc, 4), keep = img;
    FilterBrightness_RemoveMask(img.data(), none.data(), kW, kH, 2, rc);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            size_t i = (size_t)y * kW + x;
            bool inside = x >= 3 && x < 20 && y >= 2 && y < 15;
            ASSERT_EQ(img[i], inside ? std::min(255, 3 * keep[i]) : keep[i]) << x << "," << y;
        }
    // A full mask must give the same result as the rectangle filter with ry equal to r.
    std::vector<unsigned char> a = keep, b = keep;
    FilterBrightness_RemoveMask(a.data(), all.data(), kW, kH, 2, rc);
    FilterBrightness_InRect(b.data(), kW, kH, 2, rc, 2);
    EXPECT_EQ(a, b);
}

TEST(BrightnessMask, FitLimits)
{
    // 200 entries cover every case's image, the largest being 20 x 10.
    std::vector<unsigned char> mask(200, 1);
    struct Case {
        int w, h, r;
        CRect rc;
        bool filters;
    } cases[] = {
        {5, 20, 2, CRect(0, 0, 5, 20), false},   // 2r + 1 = width
        {20, 5, 2, CRect(0, 0, 20, 5), false},   // 2r + 1 = height
        {20, 10, 2, CRect(0, 6, 20, 10), false}, // top + 5 > height
        {20, 10, 2, CRect(0, 5, 20, 10), true},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> img = Random(c.w, c.h, 13), keep = img;
        FilterBrightness_RemoveMask(img.data(), mask.data(), c.w, c.h, c.r, c.rc);
        EXPECT_EQ(img != keep, c.filters) << c.w << "x" << c.h << " top " << c.rc.top;
    }
}

} // namespace
