// Integral image, box means (three entry points) and the grey lookup.
#include <gtest/gtest.h>

#include <numeric>

#include "BasicTestUtil.h"

using namespace filtertest;

namespace {

// Pixel (x, y) holds 4y + x, so the image reads 0..15 row by row and every box mean can be worked
// by hand.
Image Ramp4x4()
{
    Image img(16);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) img[y * 4 + x] = static_cast<unsigned char>(4 * y + x);
    return img;
}

// The three ways of taking a box mean, each returning a fresh result.
Image ViaAverGrayRadius(const Image& src, int w, int h, int r)
{
    // The output starts as 0xAB, so any pixel an entry point fails to write shows as a mismatch;
    // the input is a copy so the check below can confirm the call leaves it unchanged.
    Image in = src, out(src.size(), 0xAB);
    CArray<DATAAVERGRAY*, DATAAVERGRAY*> memo;
    Krio_AverGrayRadius(in.data(), w, h, r, out.data(), memo);
    // A plain box mean is expected to add no record to the memo array it is given.
    EXPECT_EQ(memo.GetSize(), 0);
    EXPECT_EQ(in, src);
    return out;
}

Image ViaAverGrayRadiusInPlace(const Image& src, int w, int h, int r)
{
    Image img = src;
    CArray<DATAAVERGRAY*, DATAAVERGRAY*> memo;
    // The same buffer is passed as source and destination, so the result must not depend on
    // reading pixels the call has already overwritten.
    Krio_AverGrayRadius(img.data(), w, h, r, img.data(), memo);
    return img;
}

Image ViaSmoothImage(const Image& src, int w, int h, int r)
{
    Image img = src;
    // This entry point has no output argument and writes its result back into the buffer it was
    // given.
    Krio_SmoothImage(img.data(), w, h, r);
    return img;
}

Image ViaAverRadius(const Image& src, int w, int h, int r)
{
    Image in = src, out(src.size(), 0xAB);
    DS_8Bit_AverRadius(in.data(), w, h, r, out.data());
    return out;
}

using BoxFn = Image (*)(const Image&, int, int, int);
// Both tables are indexed together by f in 0..3, so their order must match.
const BoxFn kBoxMeans[] = {ViaAverGrayRadius, ViaAverGrayRadiusInPlace, ViaSmoothImage, ViaAverRadius};
const char* const kBoxNames[] = {"AverGrayRadius", "AverGrayRadius in place", "SmoothImage", "AverRadius"};

} // namespace

TEST(BoxMean, RampExampleGivesWorkedRows)
{
    // Radius 1 clips at the border: (0, 0) averages 0, 1, 4, 5 to 10 / 4 = 2; (1, 1) averages nine
    // values summing to 45, giving 5; (3, 0) averages 2, 3, 6, 7 to 18 / 4 = 4.
    const Image expected = {2, 3, 4, 4, 4, 5, 6, 6, 8, 9, 10, 10, 10, 11, 12, 12};
    for (int f = 0; f < 4; f++) EXPECT_EQ(kBoxMeans[f](Ramp4x4(), 4, 4, 1), expected) << kBoxNames[f];
}

TEST(BoxMean, AllEntryPointsMatchBruteForceOnRandomImages)
{
    struct Case {
        int w, h, r;
    };
    // Radii from 0 to windows that just fit, and windows that do not fit
    // (equal to or larger than a side), on square, wide and tall images.
    const Case cases[] = {{1, 1, 0},  {7, 5, 0},   {7, 5, 1},  {8, 6, 2},  {6, 8, 2},   {5, 5, 2},
                          {6, 5, 2},  {5, 6, 2},   {31, 9, 3}, {9, 31, 3}, {40, 25, 5}, {40, 25, 11},
                          {40, 25, 12}, {64, 64, 7}, {3, 40, 1}, {40, 3, 1}};
    // Each case gets the next seed, so every image differs but repeats from run to run.
    unsigned seed = 1;
    for (const Case& c : cases) {
        const Image src = RandomImage(c.w, c.h, seed++);
        // The reference returns the source when 2r + 1 reaches a side: {5, 5, 2} and {40, 25, 12}
        // expect a copy, while {40, 25, 11} (23 < 25) is filtered.
        const Image expected = BruteBoxMean(src, c.w, c.h, c.r);
        for (int f = 0; f < 4; f++)
            EXPECT_EQ(kBoxMeans[f](src, c.w, c.h, c.r), expected)
                << kBoxNames[f] << " w=" << c.w << " h=" << c.h << " r=" << c.r;
    }
}

TEST(BoxMean, UniformImageStaysUniformAtEveryRadius)
{
    const Image src = Uniform(20, 14, 173);
    // On 20 x 14, radii up to 6 (window 13) are filtered and radii 7 and 8 take the copy path;
    // both must give 173 everywhere.
    for (int r = 0; r <= 8; r++)
        for (int f = 0; f < 4; f++) EXPECT_EQ(kBoxMeans[f](src, 20, 14, r), src) << kBoxNames[f] << " r=" << r;
}

TEST(BoxMean, NegativeRadiusLeavesACopy)
{
    const Image src = RandomImage(9, 7, 99);
    // A negative radius must take the same copy path as the reference's r < 0 branch.
    for (int f = 0; f < 4; f++) EXPECT_EQ(kBoxMeans[f](src, 9, 7, -2), src) << kBoxNames[f];
}

TEST(IntegralImage, MatchesDirectSums)
{
    const int w = 13, h = 9;
    Image src = RandomImage(w, h, 5);
    // Both results start at -1, so any entry the calls leave unwritten fails the comparison.
    std::vector<int> a(w * h, -1), b(w * h, -1);
    GetIntergalImage(src.data(), w, h, a.data());
    GetIntergalImage_(src.data(), w, h, b.data());
    EXPECT_EQ(a, b);
    // Entry (x, y) must be the inclusive sum over columns 0..x and rows 0..y.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int s = 0;
            for (int yy = 0; yy <= y; yy++)
                for (int xx = 0; xx <= x; xx++) s += src[yy * w + xx];
            ASSERT_EQ(a[y * w + x], s) << x << "," << y;
        }
}

TEST(ConvertImageFuzzy, AppliesTheTable)
{
    const int w = 16, h = 16;
    Image src(w * h);
    // 16 x 16 pixels filled 0..255 reach each table entry exactly once.
    std::iota(src.begin(), src.end(), 0);
    unsigned char identity[256], inverse[256];
    for (int i = 0; i < 256; i++) {
        identity[i] = static_cast<unsigned char>(i);
        inverse[i] = static_cast<unsigned char>(255 - i);
    }
    // The output starts at 7 so the identity pass proves every pixel was written.
    Image out(w * h, 7);
    Krio_ConvertImageFuzzy(src.data(), w, h, identity, out.data());
    EXPECT_EQ(out, src);
    Krio_ConvertImageFuzzy(src.data(), w, h, inverse, out.data());
    for (int i = 0; i < w * h; i++) EXPECT_EQ(out[i], 255 - src[i]);

    // An empty image writes nothing.
    Image untouched(4, 9);
    Krio_ConvertImageFuzzy(src.data(), 0, 5, identity, untouched.data());
    EXPECT_EQ(untouched, Image(4, 9));
}
