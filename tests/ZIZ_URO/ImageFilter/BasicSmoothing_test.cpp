// Weighted smoothing and the median filter.
#include <gtest/gtest.h>

#include <algorithm>

#include "BasicTestUtil.h"

using namespace filtertest;

namespace {

Image Gau(const Image& src, int w, int h, int rx, int ry)
{
    Image in = src, out(src.size(), 0xCD);
    EXPECT_EQ(SmoothImageByGau(in.data(), w, h, rx, ry, out.data()), 1);
    EXPECT_EQ(in, src);
    return out;
}

Image Median(const Image& src, int w, int h, int rx, int ry)
{
    Image in = src, out(src.size(), 0xCD);
    FilterTrungVi_SegMen(in.data(), w, h, rx, ry, out.data());
    EXPECT_EQ(in, src);
    return out;
}

} // namespace

TEST(SmoothingFilters, UniformImagesAndZeroRadiiAreReturnedUnchanged)
{
    const Image flat = Uniform(12, 9, 77);
    EXPECT_EQ(Gau(flat, 12, 9, 2, 1), flat);
    EXPECT_EQ(Median(flat, 12, 9, 1, 2), flat);
    const Image noise = RandomImage(12, 9, 21);
    EXPECT_EQ(Gau(noise, 12, 9, 0, 0), noise);
    EXPECT_EQ(Median(noise, 12, 9, 0, 0), noise);
    // Negative radii filter nothing.
    EXPECT_EQ(Gau(noise, 12, 9, -1, 1), noise);
    EXPECT_EQ(Median(noise, 12, 9, 1, -1), noise);
}

TEST(SmoothingFilters, TooLowImageIsCopied)
{
    const Image src = RandomImage(10, 3, 22);
    EXPECT_EQ(Gau(src, 10, 3, 1, 1), src);
    EXPECT_EQ(Median(src, 10, 3, 1, 1), src);
}

TEST(SmoothImageByGau, WeightedMeanIsTruncated)
{
    // 4 x 4 image: only (1, 1) is filtered. Centre 0 with eight neighbours of
    // 200: weights 4 (centre), 1 + 3/200 (edge neighbours), 0.5 + 3/200
    // (corners); 200 * 6.12 / 10.12 = 120.95, truncated to 120.
    Image src = Uniform(4, 4, 200);
    src[1 * 4 + 1] = 0;
    Image expected = src;
    expected[1 * 4 + 1] = 120;
    EXPECT_EQ(Gau(src, 4, 4, 1, 1), expected);

    // Similar neighbours weigh more: a bright edge neighbour of 250 weighs
    // 1 + 3/150 against 30 for the rest, (3000 + 255) / 31.02 = 104.9 -> 104
    // (the plain mean would be 116).
    Image spot = Uniform(4, 4, 100);
    spot[1 * 4 + 2] = 250;
    EXPECT_EQ(Gau(spot, 4, 4, 1, 1)[1 * 4 + 1], 104);
}

TEST(FilterTrungViSegMen, MedianOfTheWindow)
{
    // The 3 x 3 window around (1, 1) holds four 0s and five 255s.
    Image src = {0, 0, 0, 9, 0, 255, 255, 9, 255, 255, 255, 9, 9, 9, 9, 9};
    Image out = Median(src, 4, 4, 1, 1);
    EXPECT_EQ(out[1 * 4 + 1], 255);

    // An isolated bright pixel disappears.
    Image spot = Uniform(9, 9, 100);
    spot[4 * 9 + 4] = 250;
    EXPECT_EQ(Median(spot, 9, 9, 1, 1), Uniform(9, 9, 100));
}

TEST(SmoothingFilters, OnlyTheFilteredAreaChanges)
{
    // 10 x 8 with radius 1: rows 1..5 and columns 1..7 are filtered; the
    // last row and column where the window would still fit are not.
    const int w = 10, h = 8;
    const Image src = RandomImage(w, h, 23);
    const Image med = Median(src, w, h, 1, 1);
    const Image gau = Gau(src, w, h, 1, 1);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int i = y * w + x;
            if (y >= 1 && y <= 5 && x >= 1 && x <= 7) {
                unsigned char win[9];
                int n = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) win[n++] = src[(y + dy) * w + x + dx];
                std::nth_element(win, win + 4, win + 9);
                EXPECT_EQ(med[i], win[4]) << x << "," << y;
            } else {
                EXPECT_EQ(med[i], src[i]) << x << "," << y;
                EXPECT_EQ(gau[i], src[i]) << x << "," << y;
            }
        }
}

TEST(FilterTrungViSegMen, SeparateRadii)
{
    // A horizontal radius of 2 and vertical radius 0 is a 5-pixel row median.
    const int w = 9, h = 3;
    const Image src = RandomImage(w, h, 24);
    const Image out = Median(src, w, h, 2, 0);
    for (int y = 0; y <= 1; y++)
        for (int x = 2; x <= 5; x++) {
            unsigned char win[5];
            for (int k = 0; k < 5; k++) win[k] = src[y * w + x - 2 + k];
            std::nth_element(win, win + 2, win + 5);
            EXPECT_EQ(out[y * w + x], win[2]) << x << "," << y;
        }
    EXPECT_EQ(out[2 * w + 4], src[2 * w + 4]);  // last row: not filtered
    EXPECT_EQ(out[0 * w + 6], src[0 * w + 6]);
}
