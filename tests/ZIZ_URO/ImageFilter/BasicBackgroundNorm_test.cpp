// Background normalisation, the masked local mean and the contrast measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "BasicTestUtil.h"

using namespace filtertest;

namespace {

// Masked mean computed pixel by pixel: vertical windows shifted inside the
// rectangle, horizontal windows clipped in the middle band and held at full
// width in the first and last r rows; a window without a counted pixel
// keeps the pixel.
Image BruteMaskedMean(const Image& src, const Image& mask, int w, int r, CRect rc)
{
    Image out = src;
    const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
    for (int y = T; y < B; y++) {
        const bool band = y < T + r || y > B - r - 1;
        int y0 = y - r, y1 = y + r;
        if (y < T + r) y0 = T, y1 = T + 2 * r;
        if (y > B - r - 1) y0 = B - 2 * r - 1, y1 = B - 1;
        for (int x = L; x < R; x++) {
            int x0, x1;
            if (band) {
                int c = std::min(std::max(x, L + r), R - r - 1);
                x0 = c - r, x1 = c + r;
            } else {
                x0 = std::max(L, x - r), x1 = std::min(R - 1, x + r);
            }
            int sum = 0, cnt = 0;
            for (int yy = y0; yy <= y1; yy++)
                for (int xx = x0; xx <= x1; xx++)
                    if (mask[yy * w + xx] != 0) {
                        sum += src[yy * w + xx];
                        cnt++;
                    }
            if (cnt > 0) out[y * w + x] = static_cast<unsigned char>(sum / cnt);
        }
    }
    return out;
}

Image NormaliseBy(const Image& src, const Image& mean)
{
    Image out(src.size());
    for (size_t i = 0; i < src.size(); i++) {
        int m = mean[i] <= 1 ? 1 : mean[i];
        out[i] = static_cast<unsigned char>(std::min(255, src[i] * 128 / m));
    }
    return out;
}

struct FilterResult {
    Image out;
    Image mean;
};

FilterResult FilterStandard(Image src, int w, int h, int charHeight)
{
    FilterResult res;
    res.out.assign(src.size(), 0);
    CArray<DATAAVERGRAY*, DATAAVERGRAY*> memo;
    unsigned char* mean = new unsigned char[3];  // replaced by the call
    Krio_FilterStandardImage(src.data(), w, h, charHeight, CRect(0, 0, w, h), res.out.data(), mean, memo);
    res.mean.assign(mean, mean + src.size());
    delete[] mean;
    return res;
}

} // namespace

TEST(FilterStandardImage, MeanRadiusFollowsCharacterHeight)
{
    struct Case {
        int w, h, charHeight, radius;
    };
    // Half the character height within 15..32, kept below half the height.
    const Case cases[] = {{200, 100, 20, 15}, {200, 100, 40, 20}, {200, 100, 70, 32}, {200, 30, 20, 13}};
    for (const Case& c : cases) {
        const Image src = RandomImage(c.w, c.h, 11 + c.charHeight, 20, 240);
        FilterResult res = FilterStandard(src, c.w, c.h, c.charHeight);
        const Image expectedMean = BruteBoxMean(src, c.w, c.h, c.radius);
        EXPECT_EQ(res.mean, expectedMean) << c.w << "x" << c.h << " height " << c.charHeight;
        EXPECT_EQ(res.out, NormaliseBy(src, expectedMean));
    }
}

TEST(FilterStandardImage, WorkedOutputs)
{
    // Uniform background normalises to 128; a pixel twice as bright saturates.
    Image src = Uniform(60, 50, 100);
    src[25 * 60 + 30] = 200;
    FilterResult res = FilterStandard(src, 60, 50, 20);
    EXPECT_EQ(res.out[25 * 60 + 30], 255);
    EXPECT_EQ(res.out[3 * 60 + 3], 128);

    // Narrower than the window: the mean is the source, so 0 stays 0 and
    // everything else becomes 128.
    Image narrow = RandomImage(20, 100, 3);
    narrow[0] = 0;
    narrow[1] = 1;
    res = FilterStandard(narrow, 20, 100, 40);
    EXPECT_EQ(res.mean, narrow);
    for (size_t i = 0; i < narrow.size(); i++) EXPECT_EQ(res.out[i], narrow[i] == 0 ? 0 : 128) << i;
}

TEST(AverGrayRemoveMask, MatchesPixelwiseReferenceOnRandomMasks)
{
    struct Case {
        int w, h, r;
        CRect rc;
    };
    const Case cases[] = {{30, 20, 2, CRect(0, 0, 30, 20)},  {30, 20, 2, CRect(3, 4, 25, 17)},
                          {30, 20, 0, CRect(1, 1, 29, 19)},  {40, 30, 4, CRect(5, 2, 35, 28)},
                          {40, 30, 3, CRect(10, 5, 17, 12)}, {40, 30, 1, CRect(0, 0, 40, 30)}};
    unsigned seed = 40;
    for (const Case& c : cases) {
        const Image src = RandomImage(c.w, c.h, seed++);
        Image mask = RandomImage(c.w, c.h, seed++);
        for (auto& m : mask) m = m < 90 ? 0 : 255;  // about a third left out
        Image img = src;
        AverGray_RemoveMask(img.data(), mask.data(), c.w, c.h, c.r, c.rc);
        EXPECT_EQ(img, BruteMaskedMean(src, mask, c.w, c.r, c.rc))
            << c.w << "x" << c.h << " r=" << c.r << " rect " << c.rc.left << "," << c.rc.top << ","
            << c.rc.right << "," << c.rc.bottom;
    }
}

TEST(AverGrayRemoveMask, MaskExtremes)
{
    const int w = 30, h = 20, r = 2;
    const Image src = RandomImage(w, h, 77);

    // Nothing counted: nothing changes.
    Image img = src;
    Image zero(w * h, 0);
    AverGray_RemoveMask(img.data(), zero.data(), w, h, r, CRect(0, 0, w, h));
    EXPECT_EQ(img, src);

    // Everything counted: the middle rows are the plain box mean.
    img = src;
    Image all(w * h, 255);
    AverGray_RemoveMask(img.data(), all.data(), w, h, r, CRect(0, 0, w, h));
    const Image box = BruteBoxMean(src, w, h, r);
    for (int y = r; y <= h - r - 1; y++)
        for (int x = 0; x < w; x++) ASSERT_EQ(img[y * w + x], box[y * w + x]) << x << "," << y;
}

TEST(AverGrayRemoveMask, RectangleIsClampedAndTooSmallOnesAreLeftAlone)
{
    const int w = 30, h = 20, r = 2;
    const Image src = RandomImage(w, h, 78);
    Image mask(w * h, 255);

    // A rectangle reaching past the image acts as the whole image.
    Image whole = src, clamped = src;
    AverGray_RemoveMask(whole.data(), mask.data(), w, h, r, CRect(0, 0, w, h));
    AverGray_RemoveMask(clamped.data(), mask.data(), w, h, r, CRect(-7, -3, w + 9, h + 4));
    EXPECT_EQ(clamped, whole);

    // Rectangles narrower or lower than the window, at the right and bottom
    // edges, would reach past the image: they are left unchanged.
    const CRect tooSmall[] = {CRect(w - 3, 0, w, h), CRect(0, h - 4, w, h), CRect(10, 5, 10, 15),
                              CRect(12, 8, 4, 2)};
    for (const CRect& rc : tooSmall) {
        Image img = src;
        AverGray_RemoveMask(img.data(), mask.data(), w, h, r, rc);
        EXPECT_EQ(img, src) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    }

    // Pixels outside the rectangle are never written.
    Image img = src;
    AverGray_RemoveMask(img.data(), mask.data(), w, h, r, CRect(6, 4, 20, 15));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (x < 6 || x >= 20 || y < 4 || y >= 15) {
                ASSERT_EQ(img[y * w + x], src[y * w + x]);
            }
}

TEST(FilterStandardImageRemoveMask, BorderWidthFollowsTheLargeRadius)
{
    struct Case {
        int w, h, charHeight, border;
    };
    // On a uniform image the sharpened value equals the source, so the
    // border columns keep 100 and the rest normalise to 128. The border is
    // the large radius (25..40, under half the height and width), or the
    // character radius when that is pinned at half the height minus one.
    const Case cases[] = {{200, 100, 30, 30}, {200, 100, 60, 40}, {200, 100, 10, 25},
                          {200, 30, 20, 13},  {50, 100, 60, 24}};
    for (const Case& c : cases) {
        Image src = Uniform(c.w, c.h, 100);
        Image mask = RandomImage(c.w, c.h, 5);  // any mask gives the same
        Image out(src.size(), 0);
        CArray<DATAAVERGRAY*, DATAAVERGRAY*> memo;
        EXPECT_EQ(Krio_FilterStandardImage_RemoveMask(src.data(), mask.data(), c.w, c.h, c.charHeight,
                                                      CRect(0, 0, 0, 0), out.data(), memo),
                  1);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                bool border = x < c.border || x >= c.w - c.border;
                ASSERT_EQ(out[y * c.w + x], border ? 100 : 128)
                    << c.w << "x" << c.h << " height " << c.charHeight << " at " << x << "," << y;
            }
        EXPECT_EQ(src, Uniform(c.w, c.h, 100));
    }
}

TEST(FilterStandardImageRemoveMask, DarkInkIsSharpenedAgainstBackground)
{
    // Ink left out of the masked mean sharpens to 0; the background around
    // it is divided by the larger of the two box means.
    const int w = 120, h = 60;
    Image src = Uniform(w, h, 150);
    Image mask(w * h, 255);
    for (int y = 25; y < 35; y++)
        for (int x = 55; x < 62; x++) {
            src[y * w + x] = 40;
            mask[y * w + x] = 0;
        }
    Image out(w * h, 0);
    CArray<DATAAVERGRAY*, DATAAVERGRAY*> memo;
    Krio_FilterStandardImage_RemoveMask(src.data(), mask.data(), w, h, 20, CRect(), out.data(), memo);
    EXPECT_EQ(out[30 * w + 58], 0);   // 2 * 40 - 150 < 0
    EXPECT_EQ(out[20 * w + 58], 131);  // near the ink both box means fall: 150 * 128 / 146
    EXPECT_EQ(out[5 * w + 70], 128);   // the small box mean misses the ink: divisor 150
    EXPECT_EQ(out[5 * w + 100], 150);  // border column, sharpened value equals the source
}

TEST(FilterStandardImageRemoveMask1, TableLookupWithIdentityRowsReproducesSource)
{
    const int w = 50, h = 40;
    const Image src = RandomImage(w, h, 8);
    Image mask = RandomImage(w, h, 9);
    std::vector<unsigned char> table(256 * 256);
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) table[i * 256 + j] = static_cast<unsigned char>(i);
    Image in = src, out(w * h, 0);
    auto* rows = reinterpret_cast<unsigned char(*)[256]>(table.data());
    EXPECT_EQ(Krio_FilterStandardImage_RemoveMask_1(in.data(), mask.data(), w, h, 20, CRect(), rows, out.data()), 1);
    EXPECT_EQ(out, src);

    // A table reading the column gives the masked mean itself (radius 15 on a 50 x 40 image).
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) table[i * 256 + j] = static_cast<unsigned char>(j);
    Krio_FilterStandardImage_RemoveMask_1(in.data(), mask.data(), w, h, 20, CRect(), rows, out.data());
    Image expected = src;
    AverGray_RemoveMask(expected.data(), mask.data(), w, h, 15, CRect(0, 0, w, h));
    EXPECT_EQ(out, expected);
}

TEST(FilterStandardImageThrought, UnmarkedImageUsesTheTenToThirtyTwoRadius)
{
    struct Case {
        int charHeight, radius;
    };
    const Case cases[] = {{12, 10}, {4, 10}, {30, 15}, {80, 32}};
    const int w = 200, h = 100;
    for (const Case& c : cases) {
        const Image src = RandomImage(w, h, 60 + c.charHeight, 10, 250);
        Image marks(w * h, 0), in = src, out(w * h, 0);
        CArray<DATAAVERGRAY*, DATAAVERGRAY*> memo;
        EXPECT_EQ(Krio_FilterStandardImage_Throught(in.data(), nullptr, nullptr, w, h, c.charHeight,
                                                    CRect(0, 0, w, h), marks.data(), out.data(), memo),
                  1);
        EXPECT_EQ(out, NormaliseBy(src, BruteBoxMean(src, w, h, c.radius))) << "height " << c.charHeight;
    }
}

TEST(FilterStandardImageThrought, MarkedPixelsUseTheSofterDivisor)
{
    // Radius 10 on 30 rows: rows 0..9 and 21..29 also look r rows up and down for a mark of 1.
    const int w = 12, h = 30, r = 10;
    Image src = Uniform(w, h, 90), mean = Uniform(w, h, 120), marks(w * h, 0), out(w * h, 0);
    marks[0 * w + 5] = 1;   // seen from rows 0..10 of column 5 (row r looks at row 0 only through itself)
    marks[15 * w + 7] = 2;  // a non-zero mark counts only where it lies
    marks[0 * w + 9] = 2;   // a mark other than 1 is not seen from other rows
    CArray<DATAAVERGRAY*, DATAAVERGRAY*> memo;
    Krio_FilterStandardImage_Throught(src.data(), nullptr, mean.data(), w, h, 12, CRect(0, 0, w, h),
                                      marks.data(), out.data(), memo);
    const unsigned char plain = 90 * 128 / 120;          // 96
    const unsigned char ink = 90 * 128 / ((2 * 90 + 120) / 3);  // 115
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            bool isInk = (x == 5 && y < r) || (x == 7 && y == 15) || (x == 9 && y == 0);
            ASSERT_EQ(out[y * w + x], isInk ? ink : plain) << x << "," << y;
        }
    EXPECT_EQ(mean, Uniform(w, h, 120));  // the caller's mean image is only read
}

TEST(GetConTrassImage, MeanAbsoluteDeviationInsideRectangle)
{
    const int w = 80, h = 50;
    CArray<DATAAVERGRAY*, DATAAVERGRAY*> memo;
    Image flat = Uniform(w, h, 90);
    EXPECT_EQ(Krio_GetConTrassImage(flat.data(), w, h, 20, CRect(0, 0, w, h), memo), 0);

    const Image src = RandomImage(w, h, 31);
    Image img = src;
    // Radius 15 (height 20); the rectangle is clamped to the image first.
    const Image mean = BruteBoxMean(src, w, h, 15);
    int sum = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 10; x < w; x++) sum += std::abs(src[y * w + x] - mean[y * w + x]);
    EXPECT_EQ(Krio_GetConTrassImage(img.data(), w, h, 20, CRect(10, -5, 500, 30), memo), sum / ((w - 10) * 30));

    // Empty after clamping: top not above bottom, or no column.
    EXPECT_EQ(Krio_GetConTrassImage(img.data(), w, h, 20, CRect(0, 60, w, 70), memo), 0);
    EXPECT_EQ(Krio_GetConTrassImage(img.data(), w, h, 20, CRect(30, 10, 20, 40), memo), 0);
    EXPECT_EQ(img, src);
}
