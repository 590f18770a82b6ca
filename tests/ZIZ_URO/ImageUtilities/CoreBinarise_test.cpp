// Binarisation: local mean, fixed thresholds, half-histogram thresholds,
// rectangle masks and the helpers off the recognition road.
#include <gtest/gtest.h>

#include <vector>

#include "ImageUtilities.h"

namespace {

std::vector<unsigned char> Filled(int w, int h, unsigned char v)
{
    return std::vector<unsigned char>((size_t)w * h, v);
}

// 80 x 20 plate for the half-histogram forms over the whole image: the inner
// region is columns 10..69 and rows 2..17, split at column 40. Rows 0 and 1
// lie outside it and carry probe pixels.
const int kW = 80, kH = 20;

std::vector<unsigned char> Halves(unsigned char left, unsigned char right)
{
    std::vector<unsigned char> img((size_t)kW * kH);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) img[y * kW + x] = x < 40 ? left : right;
    return img;
}

}  // namespace

TEST(CoreBinarise, LocalMeanMarksPixelsDarkerThanTheirRow)
{
    CImageUtility u;
    // Row 0 holds a single dark pixel; row 1 is much darker. Row 0 is judged
    // against its own pixels: 25-pixel window, M = (24*100 + 70) / 25 = 98.
    const int w = 60, h = 2;
    std::vector<unsigned char> img(w * h);
    for (int x = 0; x < w; x++) {
        img[x] = 100;
        img[w + x] = 30;
    }
    img[30] = 70;
    std::vector<unsigned char> out(w * h, 7);
    u.Krio_MonoImage_Throught(img.data(), w, h, 5, 12, out.data());
    for (int x = 0; x < w; x++) {
        EXPECT_EQ(x == 30 ? 0 : 255, out[x]) << x;
        EXPECT_EQ(255, out[w + x]) << x;  // a constant row stays background
    }

    // Windows shrink at the row ends: at column 0 it is columns 0..r.
    unsigned char row[2 * 8] = {0, 100, 100, 100, 100, 100, 100, 40,
                                9, 9,   9,   9,   9,   9,   9,   9};
    unsigned char o[16];
    u.Krio_MonoImage_Throught(row, 8, 2, 0, 2, o);
    EXPECT_EQ(0, o[0]);    // 0 < (0 + 200) / 3
    EXPECT_EQ(255, o[1]);  // 100 < 300 / 4 fails
    EXPECT_EQ(0, o[7]);    // 40 < (200 + 40) / 3

    // No window fits: the whole output stays background.
    for (auto size : {std::make_pair(25, 4), std::make_pair(40, 1)}) {
        std::vector<unsigned char> dark = Filled(size.first, size.second, 0);
        dark[3] = 200;
        std::vector<unsigned char> res(dark.size(), 0);
        u.Krio_MonoImage_Throught(dark.data(), size.first, size.second, 0, 12, res.data());
        for (unsigned char v : res) EXPECT_EQ(255, v);
    }
}

TEST(CoreBinarise, MaskOfARectangle)
{
    const int w = 6, h = 4;
    struct Case {
        CRect rc;
        int zeros;  // number of pixels that become 0
    } cases[] = {
        {CRect(0, 0, w, h), w * h - 1},  // every non-255 pixel
        {CRect(2, 1, 4, 3), 3},          // half-open: columns 2..3, rows 1..2
        {CRect(-5, -5, 2, 100), 2 * h},  // clamped to the image size
        {CRect(3, 3, 3, 3), 0},          // empty: everything 255
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> buf = Filled(w, h, 17);
        buf[1 * w + 2] = 255;  // a background pixel inside stays 255
        CImageUtility::Krio_SetMaskInRect(buf.data(), w, h, c.rc);
        int zeros = 0;
        for (unsigned char v : buf) {
            EXPECT_TRUE(v == 0 || v == 255);
            zeros += v == 0;
        }
        EXPECT_EQ(c.zeros, zeros);
        EXPECT_EQ(255, buf[1 * w + 2]);
    }
}

TEST(CoreBinarise, FixedThresholdMaskConventions)
{
    CImageUtility u;
    unsigned char img[4] = {10, 10, 200, 200};
    unsigned char mask[4] = {255, 0, 255, 0};
    unsigned char out[4];
    // Trailing mask: masked pixels become background.
    u.Krio_MonoImageByThresh_Total(img, nullptr, 4, 1, out, 100, mask);
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(255, out[2]);
    EXPECT_EQ(255, out[3]);
    // Mask second: masked pixels become ink.
    u.Krio_MonoImageByThresh_Total(img, mask, 4, 1, out, 100);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(0, out[2]);
    EXPECT_EQ(255, out[3]);
    // Without a mask both forms agree; the threshold itself is background.
    unsigned char ramp[3] = {99, 100, 101};
    unsigned char o1[3], o2[3];
    u.Krio_MonoImageByThresh_Total(ramp, img, 3, 1, o1, 100, nullptr);
    u.Krio_MonoImageByThresh_Total(ramp, nullptr, 3, 1, o2, 100);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(i == 0 ? 0 : 255, o1[i]);
        EXPECT_EQ(o1[i], o2[i]);
    }
}

TEST(CoreBinarise, InRegionWritesOnlyTheBoundedRegion)
{
    CImageUtility u;
    const int w = 20, h = 6;
    std::vector<unsigned char> img = Filled(w, h, 100);
    for (int x = 0; x < w; x += 2) img[2 * w + x] = 98;
    std::vector<unsigned char> out(w * h, 7);
    // right = w + 5 becomes w - 1: the last column keeps its old value.
    // Each half (54 and 60 pixels, T = 34) passes T at bin 100 and keeps it.
    int t = u.Krio_MonoArea_Improve_InRegion(img.data(), w, h, -3, w + 5, -1, h, 60, out.data(), nullptr);
    EXPECT_EQ(100, t);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int expected = x == w - 1 ? 7 : (img[y * w + x] >= 99 ? 255 : 0);
            EXPECT_EQ(expected, out[y * w + x]) << x << "," << y;
        }
    // A bound equal to the size is kept, so the last column is written.
    u.Krio_MonoArea_Improve_InRegion(img.data(), w, h, 0, w, 0, h, 60, out.data(), nullptr);
    EXPECT_EQ(255, out[w - 1]);
}

TEST(CoreBinarise, InvertThresholdFromTheBrightTails)
{
    CImageUtility u;
    struct Case {
        unsigned char left, right;  // uniform halves: each tail gives value + 1
        unsigned char probeLight, probeDark;
        int threshold;
    } cases[] = {
        {0, 1, 1, 2, 1},          // 1 + 2 = 3 < 4: threshold 1
        {119, 129, 124, 125, 124}, // 120 + 130 = 250: 250 / 2 - 1
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> img = Halves(c.left, c.right);
        img[0] = c.probeLight;
        img[1] = c.probeDark;
        img[2] = (unsigned char)(c.threshold + 1);
        std::vector<unsigned char> out(img.size(), 7);
        u.Krio_MonoArea_Improve_Invert(img.data(), kW, kH, 0, kW, 0, kH, 25, out.data(), nullptr);
        EXPECT_EQ(255, out[0]);  // at or below the threshold: background
        EXPECT_EQ(0, out[1]);
        EXPECT_EQ(0, out[2]);
    }
    // Mask byte 128 leaves pixels out of the histograms: the 250s of the
    // right half's upper rows. Masked: 240 pixels of 129 give 129 (the
    // overshoot 120 equals T), t = (120 + 129) / 2 - 1 = 123. Unmasked the
    // right tail is 250 and t = 184.
    std::vector<unsigned char> img = Halves(119, 129);
    std::vector<unsigned char> mask(img.size(), 0);
    for (int y = 2; y < 10; y++)
        for (int x = 40; x < 70; x++) {
            img[y * kW + x] = 250;
            mask[y * kW + x] = 128;
        }
    img[0] = 123;
    img[1] = 124;
    std::vector<unsigned char> out(img.size());
    u.Krio_MonoArea_Improve_Invert(img.data(), kW, kH, 0, kW, 0, kH, 25, out.data(), mask.data());
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(0, out[1]);
    u.Krio_MonoArea_Improve_Invert(img.data(), kW, kH, 0, kW, 0, kH, 25, out.data(), nullptr);
    EXPECT_EQ(255, out[1]);
    EXPECT_EQ(0, out[2 * kW + 45]);  // 250 > 184
}

TEST(CoreBinarise, ReHeightMovesTowardThePreviousThreshold)
{
    CImageUtility u;
    // Uniform 60: at 60 % each half stops at 60 and keeps it.
    std::vector<unsigned char> img = Halves(60, 60);
    std::vector<unsigned char> out(img.size());
    struct Case {
        int previous;
        int expected;
    } cases[] = {{100, 80}, {-1, 60}, {50, 60}, {61, 60}};
    for (const Case& c : cases) {
        int t = u.Krio_MonoArea_Improve_ReHeight(img.data(), kW, kH, 0, kW, 0, kH, 60, c.previous, nullptr,
                                                 out.data());
        EXPECT_EQ(c.expected, t) << c.previous;
        EXPECT_EQ(60 >= c.expected ? 255 : 0, out[kW * 5 + 5]);
    }
    // Mask byte 1 leaves pixels out: only the unmasked 200s count.
    std::vector<unsigned char> mask(img.size(), 1);
    for (int x = 10; x < 70; x++) {
        mask[5 * kW + x] = 0;
        img[5 * kW + x] = 200;
    }
    int t = u.Krio_MonoArea_Improve_ReHeight(img.data(), kW, kH, 0, kW, 0, kH, 60, -1, mask.data(), out.data());
    // Each half counts 30 pixels, never more than T = 288: the walk runs out
    // at 254 and both halves give 254.
    EXPECT_EQ(254, t);
    EXPECT_EQ(0, out[0]);
}

TEST(CoreBinarise, TwoSidedThresholdsKeepTheMiddleBand)
{
    CImageUtility u;
    // Inner rows alternate 40 and 201, so each half holds 240 of each.
    std::vector<unsigned char> img((size_t)kW * kH, 120);
    for (int y = 2; y < 18; y++)
        for (int x = 0; x < kW; x++) img[y * kW + x] = (y % 2) ? 201 : 40;
    img[0] = 30;
    img[1] = 210;
    img[2] = 120;
    img[3] = 39;
    img[4] = 40;
    img[5] = 200;
    img[6] = 201;
    std::vector<unsigned char> out(img.size());
    // T = 960 * 30 / 200 = 144 for both percentages: low 40, high 200.
    EXPECT_EQ(200, u.Krio_MonoArea_Improve_ReHeightNOMASK__(img.data(), kW, kH, 0, kW, 0, kH, 30, 30,
                                                            out.data()));
    const unsigned char expected[7] = {0, 0, 255, 0, 255, 255, 0};
    for (int i = 0; i < 7; i++) EXPECT_EQ(expected[i], out[i]) << i;
}

TEST(CoreBinarise, HelpersOffTheRecognitionRoad)
{
    CImageUtility u;
    // Light balancing against a reference.
    struct Case {
        unsigned char p, q;
        unsigned char expected;
    } cases[] = {{95, 100, 255}, {50, 100, 50}, {10, 200, 0}, {150, 200, 78}};
    for (const Case& c : cases) {
        unsigned char p = c.p, q = c.q;
        EXPECT_TRUE(u.Krio_DS_Gray_BalanceLight_Radius(&p, &q, 1, 1, 10));
        EXPECT_EQ(c.expected, p) << (int)c.p << " " << (int)c.q;
    }

    // Box mean over the clipped window.
    unsigned char img[5 * 4];
    for (int i = 0; i < 20; i++) img[i] = (unsigned char)(10 * i);
    unsigned char out[20];
    EXPECT_TRUE(u.Krio_CounterPixelAroundMatric(img, 5, 4, 1, out));
    EXPECT_EQ((0 + 10 + 50 + 60) / 4, out[0]);
    EXPECT_EQ((0 + 10 + 20 + 50 + 60 + 70 + 100 + 110 + 120) / 9, out[6]);
    EXPECT_EQ((140 + 130 + 190 + 180) / 4, out[19]);
    EXPECT_FALSE(u.Krio_CounterPixelAroundMatric(img, 5, 4, 2, out));  // 5 >= height 4
    for (int i = 0; i < 20; i++) EXPECT_EQ(img[i], out[i]);

    // Sampled strokes: nothing is written for a step outside 1 .. span.
    std::vector<unsigned char> src = Filled(40, 12, 100), dst(40 * 12, 7);
    std::vector<int> t1(255 * 3 + 1, 0), t2(255 * 3 + 1, 0);
    u.Krio_MonoImage_Hor_Raw_STD(src.data(), 40, 12, 2, 5, dst.data(), 0, 0, 12, t1.data(), t2.data());
    u.Krio_MonoImage_Hor_Raw_STD(src.data(), 40, 12, 2, 5, dst.data(), 3, 0, 12, t1.data(), t2.data());
    for (unsigned char v : dst) EXPECT_EQ(7, v);
    // Step 2, span 2: k = 1, 20 samples per row, rows 2, 4, ..., 8. With
    // table 1 at 0 every inner sample becomes background.
    u.Krio_MonoImage_Hor_Raw_STD(src.data(), 40, 12, 2, 5, dst.data(), 2, 0, 12, t1.data(), t2.data());
    for (int y = 0; y < 12; y++) {
        for (int x = 0; x < 40; x++) {
            unsigned char v = dst[y * 40 + x];
            bool sampledRow = y >= 2 && y < 10 && y % 2 == 0;
            int j = x / 2;
            if (!sampledRow || x % 2 != 0 || j == 1)
                EXPECT_EQ(7, v) << x << "," << y;
            else if (j == 0 || j >= 18)
                EXPECT_EQ(0, v) << x << "," << y;
            else
                EXPECT_EQ(255, v) << x << "," << y;
        }
    }
}
