// Ratio enhancement: the enhancement table, rectangle integral images and
// box means, and both forms of the enhancement.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ImageFilter.h"

namespace {

// Holds a 256 x 256 byte table in one row-major vector, plus the row-pointer array that the
// library functions take in place of a flat buffer.
struct Table {
    std::vector<unsigned char> cells = std::vector<unsigned char>(256 * 256);
    // Pointers into cells, one per row; CalculateExitValue and DS_8Bit_Enhance read and write the
    // table only through these.
    unsigned char* rows[256];
    Table()
    {
        // Row i starts 256 * i bytes into cells, so rows[i][j] and at(i, j) address the same byte.
        for (int i = 0; i < 256; i++) rows[i] = cells.data() + 256 * i;
    }
    // Reads cells directly rather than through rows, so checks do not depend on the row pointers.
    unsigned char at(int i, int j) const { return cells[(size_t)i * 256 + j]; }
};

// Builds a table with gain k and power p; the defaults 255 and 10 are the ones whose entries
// WorkedEntries checks.
Table Enhancement(int k = 255, int p = 10)
{
    Table t;
    CalculateExitValue(t.rows, k, p);
    return t;
}

// A table whose every entry tells its row and column apart.
Table Probe()
{
    // Each entry is (i * 7 + j * 13) wrapped to a byte: (1, 2) holds 33 but (2, 1) holds 27, so
    // swapped indices give a different value.
    Table t;
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) t.cells[(size_t)i * 256 + j] = (unsigned char)(i * 7 + j * 13);
    return t;
}

// Gives the same image for the same seed, keeping only the low 8 bits of each draw.
std::vector<unsigned char> Random(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> v((size_t)w * h);
    for (auto& p : v) p = (unsigned char)(gen() & 255);
    return v;
}

// A half-open area: top and left are inside, bottom and right are one past the end. The field
// order matches the argument order of the rectangle functions.
struct Rect4 {
    int top, bottom, left, right;
};

// Brute-force box mean of radius r with the window clipped to the area.
int Mean(const std::vector<unsigned char>& img, int w, Rect4 a, int r, int x, int y)
{
    // Clips the window to the area and divides with truncation. For example, r = 1 at a corner of
    // the whole image averages only 4 pixels. n is at least 1 whenever (x, y) lies inside the
    // area.
    int sum = 0, n = 0;
    for (int yy = std::max(a.top, y - r); yy <= std::min(a.bottom - 1, y + r); yy++)
        for (int xx = std::max(a.left, x - r); xx <= std::min(a.right - 1, x + r); xx++) {
            sum += img[(size_t)yy * w + xx];
            n++;
        }
    return sum / n;
}

// The window of side 2r + 1 must be strictly smaller than the area in both directions. For a
// 3-wide area, r = 1 fails because 3 < 3 is false. For a 10-wide area, r = 4 fits (9 < 10) but r =
// 8 does not (17 < 10 is false).
bool Fits(Rect4 a, int r)
{
    return r >= 0 && 2 * r + 1 < a.right - a.left && 2 * r + 1 < a.bottom - a.top;
}

TEST(EnhanceTable, WorkedEntries)
{
    Table t = Enhancement();
    struct Case {
        int i, j, v;
    } cases[] = {
        {1, 1, 228}, {10, 10, 252}, {90, 100, 79}, {95, 100, 144}, {128, 150, 44}, {200, 100, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(t.at(c.i, c.j), c.v) << c.i << "," << c.j;
    // With the default gain and power, every diagonal entry from 28 up is 254.
    for (int i = 28; i < 256; i++) EXPECT_EQ(t.at(i, i), 254) << i;
    for (int j = 0; j < 256; j++) EXPECT_EQ(t.at(0, j), 0) << j;
    // Row 0 is all 0, while column 0 is 255 in every row except row 0.
    for (int i = 1; i < 256; i++) EXPECT_EQ(t.at(i, 0), 255) << i;
}

TEST(EnhanceTable, PowerZeroAndNegativeGain)
{
    Table plain = Enhancement(100, 0);
    EXPECT_EQ(plain.at(1, 1), 99);    // 100 * 0.990099
    EXPECT_EQ(plain.at(100, 50), 199); // 100 * 1.9996
    EXPECT_EQ(plain.at(200, 50), 255);
    Table negative = Enhancement(-5, 3);
    // A negative gain zeroes every one of the 65536 cells.
    for (unsigned char v : negative.cells) ASSERT_EQ(v, 0);
}

// Sums start at the rectangle's own top-left corner, not at the image origin. The -1 fill shows
// which cells the call leaves unwritten.
TEST(EnhanceIntegral, RectangleFormSumsFromItsOwnCorner)
{
    const int w = 9, h = 7;
    std::vector<unsigned char> img = Random(w, h, 3);
    std::vector<int> I((size_t)w * h, -1);
    Rect4 a{2, 6, 3, 8};
    GetIntergalImage_Rect(img.data(), w, h, I.data(), a.top, a.bottom, a.left, a.right);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int expected = -1;  // cells outside the rectangle are untouched
            if (y >= a.top && y < a.bottom && x >= a.left && x < a.right) {
                expected = 0;
                for (int yy = a.top; yy <= y; yy++)
                    for (int xx = a.left; xx <= x; xx++) expected += img[(size_t)yy * w + xx];
            }
            EXPECT_EQ(I[(size_t)y * w + x], expected) << x << "," << y;
        }
    // The corner cell holds only its own pixel.
    EXPECT_EQ(I[(size_t)a.top * w + a.left], img[(size_t)a.top * w + a.left]);
}

TEST(EnhanceBoxMeans, RectangleFormMatchesClippedMeans)
{
    const int w = 23, h = 17;
    std::vector<unsigned char> img = Random(w, h, 11);
    Rect4 areas[] = {{0, h, 0, w}, {3, 14, 5, 20}, {1, 6, 2, 19}};
    for (const Rect4& a : areas)
        for (int r : {0, 1, 2, 4, 7}) {
            std::vector<int> I((size_t)w * h);
            GetIntergalImage_Rect(img.data(), w, h, I.data(), a.top, a.bottom, a.left, a.right);
            std::vector<unsigned char> out((size_t)w * h, 77);
            // The image pointer is null, so the means can come only from the integral. Pixels
            // outside the area, or whose radius does not fit, keep the 77 fill.
            DS_8Bit_AverRadiusCol(nullptr, I.data(), w, h, a.top, a.bottom, a.left, a.right, r, out.data());
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    bool inside = y >= a.top && y < a.bottom && x >= a.left && x < a.right;
                    int expected = inside && Fits(a, r) ? Mean(img, w, a, r, x, y) : 77;
                    ASSERT_EQ(out[(size_t)y * w + x], expected)
                        << "area " << a.top << "," << a.left << " r " << r << " at " << x << "," << y;
                }
        }
}

TEST(EnhanceBoxMeans, WholeImageFormEqualsTheBoxMean)
{
    for (auto size : {std::pair<int, int>{31, 12}, {12, 31}, {5, 5}}) {
        const int w = size.first, h = size.second;
        std::vector<unsigned char> img = Random(w, h, 5);
        std::vector<int> I((size_t)w * h);
        GetIntergalImage_(img.data(), w, h, I.data());
        for (int r : {0, 1, 2, 3, 5}) {
            std::vector<unsigned char> out((size_t)w * h), ref((size_t)w * h);
            // Compares the integral-based overload with DS_8Bit_AverRadius byte for byte,
            // including radii too large for a 5 x 5 image.
            DS_8Bit_AverRadiusCol(img.data(), I.data(), w, h, r, out.data());
            DS_8Bit_AverRadius(img.data(), w, h, r, ref.data());
            EXPECT_EQ(out, ref) << w << "x" << h << " r " << r;
        }
    }
}

// Rectangle form with the fallbacks: a scale whose window does not fit takes
// the 3 x 3 mean, and a rectangle too small for that keeps the input.
std::vector<unsigned char> EnhanceRectRef(const std::vector<unsigned char>& img, int w, int h, int R, Rect4 a,
                                          const Table& t, unsigned char outside)
{
    // Pixels outside the area keep the given outside value.
    std::vector<unsigned char> out((size_t)w * h, outside);
    for (int y = a.top; y < a.bottom; y++)
        for (int x = a.left; x < a.right; x++) {
            // Uses the 3 x 3 mean, or the pixel itself when even that window does not fit the
            // area.
            int m3 = Fits(a, 1) ? Mean(img, w, a, 1, x, y) : img[(size_t)y * w + x];
            // The copy flag forces the 3 x 3 mean, as does a radius that does not fit.
            auto scale = [&](int r, bool copy) { return !copy && Fits(a, r) ? Mean(img, w, a, r, x, y) : m3; };
            int mR = scale(R, R == 1);
            // Quarter scale of radius R / 4 + 1. It falls back when R is 1 or below 4. For R = 40
            // on a 50-high area, its radius is 11 (23 < 50, so it fits), while radius 40 itself
            // (81 < 50 is false) does not.
            int mQ = scale(R / 4 + 1, R == 1 || R / 4 == 0);
            // Twentieth scale of radius R / 20 + 1; below R = 20 it is the 3 x 3 mean.
            int mT = scale(R / 20 + 1, R / 20 == 0);
            // The row is the rounded-down average of the 3 x 3 and twentieth-scale means. The
            // column is the larger of the R and quarter-scale means.
            out[(size_t)y * w + x] = t.at((m3 + mT) >> 1, std::max(mR, mQ));
        }
    return out;
}

TEST(EnhanceRect, MatchesTheScaleRules)
{
    Table probe = Probe();
    const int w = 90, h = 50;
    std::vector<unsigned char> img = Random(w, h, 21);
    struct Case {
        int R;
        Rect4 a;
    } cases[] = {
        {1, {0, h, 0, w}},   {3, {0, h, 0, w}},   {5, {4, 45, 7, 80}}, {8, {0, h, 0, w}},
        {20, {0, h, 0, w}},  {40, {0, h, 0, w}},  // meanR of radius 40 does not fit: the 3 x 3 mean
        {8, {10, 40, 30, 40}},                    // 10 wide: meanR falls back
        {5, {10, 40, 30, 33}},                    // 3 wide: every scale is the input
        {0, {0, h, 0, w}},
    };
    for (const Case& c : cases) {
        // Prefilled with 9 so that pixels outside the area must match the reference's outside
        // value.
        std::vector<unsigned char> out((size_t)w * h, 9);
        DS_8Bit_Enhance(img.data(), w, h, c.R, 255, 32, c.a.top, c.a.bottom, c.a.left, c.a.right, out.data(),
                        probe.rows);
        EXPECT_EQ(out, EnhanceRectRef(img, w, h, c.R, c.a, probe, 9)) << "R " << c.R << " left " << c.a.left;
    }
}

TEST(EnhanceRect, FlatImagesMapToTheDiagonal)
{
    Table t = Enhancement();
    struct Case {
        unsigned char v, expected;
    } cases[] = {{0, 0}, {10, 252}, {28, 254}, {200, 254}};
    for (const Case& c : cases) {
        const int w = 40, h = 25;
        // Bright frame outside the rectangle must not reach its means.
        std::vector<unsigned char> img((size_t)w * h, 255);
        for (int y = 5; y < 20; y++)
            for (int x = 6; x < 34; x++) img[(size_t)y * w + x] = c.v;
        std::vector<unsigned char> out((size_t)w * h, 1);
        // In a flat area every mean equals v, so each pixel reads t(v, v): 252 for 10 and 254 from
        // 28 on, as WorkedEntries shows.
        DS_8Bit_Enhance(img.data(), w, h, 5, 255, 32, 5, 20, 6, 34, out.data(), t.rows);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                bool inside = y >= 5 && y < 20 && x >= 6 && x < 34;
                ASSERT_EQ(out[(size_t)y * w + x], inside ? c.expected : 1) << (int)c.v << " at " << x << "," << y;
            }
    }
}

TEST(EnhanceRect, RectangleIsClampedToTheImage)
{
    Table probe = Probe();
    const int w = 30, h = 20;
    std::vector<unsigned char> img = Random(w, h, 8);
    std::vector<unsigned char> out((size_t)w * h), ref((size_t)w * h);
    // Bounds past every image edge must give the same output as the exact image rectangle.
    DS_8Bit_Enhance(img.data(), w, h, 5, 0, 0, -4, h + 9, -2, w + 3, out.data(), probe.rows);
    DS_8Bit_Enhance(img.data(), w, h, 5, 0, 0, 0, h, 0, w, ref.data(), probe.rows);
    EXPECT_EQ(out, ref);
}

TEST(EnhanceWhole, MatchesTheScaleRules)
{
    Table probe = Probe();
    for (auto size : {std::pair<int, int>{60, 30}, {3, 9}, {10, 10}})
        for (int R : {1, 3, 8, 20, 40}) {
            const int w = size.first, h = size.second;
            std::vector<unsigned char> img = Random(w, h, 17);
            std::vector<unsigned char> out((size_t)w * h);
            // The whole-image overload uses a different rule. The quarter scale has radius R / 4
            // without the +1, and nothing forces the 3 x 3 mean. For example, R = 1 gives a
            // quarter radius of 0, which is the pixel itself.
            DS_8Bit_Enhance(img.data(), w, h, R, 0, 0, out.data(), probe.rows);
            Rect4 a{0, h, 0, w};
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    // On the 3 x 9 image, Fits(a, 1) fails on the width, so m3 is the pixel.
                    int m3 = Fits(a, 1) ? Mean(img, w, a, 1, x, y) : img[(size_t)y * w + x];
                    auto scale = [&](int r) { return Fits(a, r) ? Mean(img, w, a, r, x, y) : m3; };
                    int expected = probe.at((m3 + scale(R / 20 + 1)) >> 1, std::max(scale(R), scale(R / 4)));
                    ASSERT_EQ(out[(size_t)y * w + x], expected) << w << "x" << h << " R " << R << " at " << x
                                                                << "," << y;
                }
        }
}

TEST(EnhancePlate, StretchBelowTheSmallestMean)
{
    // Flat 128 with one black pixel: its means of radius 2, 3 and 5 are
    // 122, 125 and 126 (r = 1).
    struct Case {
        int offset;
        int expected;
    } cases[] = {
        {0, 10},     // 255 - 122 * 253 / 126.01
        {200, 203},  // never darker than |126 - 128| + 200
        {300, 255},  // 255 - 302 < 0: darker pixels become white as well
    };
    for (const Case& c : cases) {
        const int w = 21, h = 21;
        std::vector<unsigned char> img((size_t)w * h, 128), out((size_t)w * h, 0);
        img[(size_t)10 * w + 10] = 0;
        DS_8Bit_Enhance_Plate(img.data(), w, h, 0, 1, c.offset, 0, 0, 0, out.data());
        // Only the black pixel takes the offset-dependent value; every other pixel of the flat
        // field becomes 255.
        for (int i = 0; i < w * h; i++) ASSERT_EQ(out[i], i == 10 * w + 10 ? c.expected : 255) << i;
    }
}

} // namespace
