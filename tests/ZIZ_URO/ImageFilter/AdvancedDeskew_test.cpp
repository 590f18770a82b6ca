// De-skew by shear and by rotation.
#include <gtest/gtest.h>

#include <vector>

#include "ImageFilter.h"

namespace {

struct Image {
    int w, h;
    std::vector<unsigned char> px;
    Image(int w_, int h_, unsigned char v = 0) : w(w_), h(h_), px((size_t)w_ * h_, v) {}
    unsigned char& at(int x, int y) { return px[(size_t)y * w + x]; }
    unsigned char* data() { return px.data(); }
};

// in(x, y) = x + y.
Image Diagonal(int w, int h)
{
    Image im(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) im.at(x, y) = (unsigned char)(x + y);
    return im;
}

struct Shear {
    int wOut = -1, hOut = -1;
    unsigned char* out = nullptr;
    CRect first{0, 0, 0, 0}, second{0, 0, 0, 0};
    float angle = 0.0f;
    ~Shear() { delete[] out; }
    bool Run(Image& src, float slope, int fillFlag, int maxAngle, int minAngle, int widen, int minWidth,
             unsigned char* skip = nullptr)
    {
        return Krio_MoveLine_FULL_2(src.data(), src.w, src.h, skip, slope, wOut, hOut, out, first, second, 0,
                                    angle, 0, fillFlag, maxAngle, minAngle, widen, minWidth);
    }
    unsigned char at(int x, int y) const { return out[(size_t)y * wOut + x]; }
};

struct Rotation {
    int wOut = -1, hOut = -1;
    unsigned char* out = nullptr;
    CRect plate{0, 0, 0, 0}, second{0, 0, 0, 0};
    float angle = 0.0f;
    ~Rotation() { delete[] out; }
    bool Run(Image& src, float slope, int fillFlag, int minAngle, int maxAngle, unsigned char* skip = nullptr)
    {
        return Krio_RotatePlate_Release_FULL_2(src.data(), src.w, src.h, skip, plate, second, slope, out, wOut,
                                               hOut, 0, angle, fillFlag, 0, minAngle, maxAngle);
    }
    unsigned char at(int x, int y) const { return out[(size_t)y * wOut + x]; }
};

TEST(DeskewAngles, ShearConvertsTheArcTangentRotationTheSlope)
{
    struct Case {
        float slope;
        float shearAngle, rotationAngle;
    } cases[] = {
        {0.35f, 19.2998f, 20.0637f},
        {0.1f, 5.7135f, 5.7325f},
        {-0.35f, -19.2998f, -20.0637f},
    };
    for (const Case& c : cases) {
        Image src(100, 40, 128);
        Shear sh;
        sh.Run(src, c.slope, 0, 90, -1, 0, 0);
        EXPECT_NEAR(sh.angle, c.shearAngle, 1e-4) << c.slope;
        Rotation rot;
        rot.plate = CRect(0, 0, 100, 40);
        rot.Run(src, c.slope, 0, -1, 90);
        EXPECT_NEAR(rot.angle, c.rotationAngle, 1e-4) << c.slope;
    }
}

TEST(DeskewAngles, WholeDegreesAgainstAnExclusiveMinimumAndInclusiveMaximum)
{
    struct Case {
        float slope;
        int minAngle, maxAngle;
        bool shear, rotation;
    } cases[] = {
        {0.35f, 0, 19, true, false},   // 19 vs 20 whole degrees
        {0.35f, 19, 30, false, true},  // the minimum is exclusive
        {0.1f, 5, 10, false, false},
        {0.1f, 4, 5, true, true},      // the maximum is inclusive
        {-0.35f, 0, 19, true, false},  // compared by absolute value
    };
    for (const Case& c : cases) {
        Image src(100, 40, 128);
        Shear sh;
        EXPECT_EQ(sh.Run(src, c.slope, 0, c.maxAngle, c.minAngle, 0, 0), c.shear) << c.slope;
        Rotation rot;
        rot.plate = CRect(0, 0, 100, 40);
        EXPECT_EQ(rot.Run(src, c.slope, 0, c.minAngle, c.maxAngle), c.rotation) << c.slope;
        if (!c.shear) {
            EXPECT_EQ(sh.out, nullptr);
        }
        if (!c.rotation) {
            EXPECT_EQ(rot.out, nullptr);
        }
    }
}

TEST(DeskewShear, CroppingShearSamplesWithNineBitWeights)
{
    // Slope 0.1: k = 51, shift (51 * 40) >> 9 = 3, output 97 x 40.
    Image src = Diagonal(100, 40);
    Shear sh;
    sh.second = CRect(10, 0, 50, 40);
    ASSERT_TRUE(sh.Run(src, 0.1f, 1, 10, 0, 0, 20));
    EXPECT_EQ(sh.wOut, 97);
    EXPECT_EQ(sh.hOut, 40);

    struct Sample {
        int x, y, expected;
    } samples[] = {
        {0, 0, (3 * 8 + 4 * 504) >> 9},       // row 0: column 3, f = 504
        {0, 20, (21 * 4 + 22 * 508) >> 9},    // row 20: d = 1020, column 1, f = 508
        {0, 39, (39 * 461 + 40 * 51) >> 9},   // last row: column 0, f = 51
        {10, 39, (49 * 461 + 50 * 51) >> 9},
        {95, 0, (98 * 8 + 99 * 504) >> 9},    // last sampled column reads source column 99
        {96, 0, 0},                           // last column keeps the fill
        {96, 39, 0},
    };
    for (const Sample& s : samples) EXPECT_EQ(sh.at(s.x, s.y), s.expected) << s.x << "," << s.y;

    // The second rectangle's centre moves by (20 * 51) >> 9 = 1 to the left and
    // it is re-centred: 29 - 20 = 9 .. 49; the first rectangle's left moves right.
    EXPECT_EQ(sh.first.left, 1);
    EXPECT_EQ(sh.second.left, 9);
    EXPECT_EQ(sh.second.right, 49);
}

TEST(DeskewShear, NegativeSlopeShiftsWithAnArithmeticShift)
{
    // k = -179, (-179 * 40) >> 9 = -14: shift 14, not 13.
    Image src = Diagonal(100, 40);
    Shear crop, widen;
    crop.first = CRect(0, 0, 100, 40);
    crop.second = CRect(10, 0, 50, 40);
    ASSERT_TRUE(crop.Run(src, -0.35f, 1, 20, 0, 0, 20));
    ASSERT_TRUE(widen.Run(src, -0.35f, 1, 20, 0, 1, 20));
    EXPECT_EQ(crop.wOut, 86);
    EXPECT_EQ(widen.wOut, 114);
    // k < 0 shifts the rows by k * y: row 0 is copied, row 39 starts at
    // column 6981 >> 9 = 13 with f = 325.
    EXPECT_EQ(crop.at(0, 0), 0);
    EXPECT_EQ(crop.at(84, 0), 84);
    EXPECT_EQ(crop.at(0, 39), (52 * 187 + 53 * 325) >> 9);
    // The rectangles move by (20 * -179) >> 9 = -7: the first one's right edge,
    // and the second one's centre 30 to 23 (re-centred: 3 .. 43).
    EXPECT_EQ(crop.first.left, 0);
    EXPECT_EQ(crop.first.right, 93);
    EXPECT_EQ(crop.second.left, 3);
    EXPECT_EQ(crop.second.right, 43);
}

TEST(DeskewShear, WideningShearMarksMissingSourceWhite)
{
    Image src = Diagonal(100, 40);
    Shear sh;
    ASSERT_TRUE(sh.Run(src, 0.1f, 1, 10, 0, 1, 20));
    ASSERT_EQ(sh.wOut, 103);
    // Row 0: x = j; columns from 99 on have no source pair.
    EXPECT_EQ(sh.at(98, 0), 98);
    EXPECT_EQ(sh.at(99, 0), 255);
    EXPECT_EQ(sh.at(101, 0), 255);
    // Row 20: x = j - 2, f = 508; column 100 still samples its source.
    EXPECT_EQ(sh.at(100, 20), (118 * 4 + 119 * 508) >> 9);
    // Row 38, the last one resampled: x = j - 3, f = 102; columns 0 .. 2 are
    // white, and columns 100 and 101 repeat column 99.
    EXPECT_EQ(sh.at(2, 38), 255);
    EXPECT_EQ(sh.at(3, 38), (38 * 410 + 39 * 102) >> 9);
    EXPECT_EQ(sh.at(100, 38), sh.at(99, 38));
    EXPECT_EQ(sh.at(101, 38), sh.at(99, 38));
    // The last row and the last column keep the fill.
    for (int x = 0; x < sh.wOut; x++) EXPECT_EQ(sh.at(x, 39), 0) << x;
    for (int y = 0; y < sh.hOut; y++) EXPECT_EQ(sh.at(102, y), 0) << y;
}

TEST(DeskewShear, RefusalsKeepTheOutputBuffer)
{
    unsigned char sentinel = 7;
    {
        // Shift 13 is wider than the 5-pixel image.
        Image src(5, 40, 100);
        Shear sh;
        sh.out = &sentinel;
        EXPECT_FALSE(sh.Run(src, 0.35f, 0, 20, 0, 0, 0));
        EXPECT_EQ(sh.out, &sentinel);
        EXPECT_EQ(sh.hOut, 40);
        sh.out = nullptr;
    }
    {
        // 20 - 3 = 17 columns, below the minimum 20: both sizes stay stored.
        Image src(20, 40, 100);
        Shear sh;
        sh.out = &sentinel;
        EXPECT_FALSE(sh.Run(src, 0.1f, 0, 20, 0, 0, 20));
        EXPECT_EQ(sh.out, &sentinel);
        EXPECT_EQ(sh.wOut, 17);
        EXPECT_EQ(sh.hOut, 40);
        sh.out = nullptr;
    }
}

TEST(DeskewShear, SkipPointerFillsWithoutResampling)
{
    Image src = Diagonal(100, 40);
    unsigned char skip = 1;
    Shear sh;
    sh.first = CRect(0, 0, 100, 40);
    sh.second = CRect(10, 0, 50, 40);
    sh.out = new unsigned char[4];  // replaced (and freed) by the call
    ASSERT_TRUE(sh.Run(src, 0.1f, 1, 10, 0, 0, 20, &skip));
    for (int i = 0; i < sh.wOut * sh.hOut; i++) ASSERT_EQ(sh.out[i], 0) << i;
    // Nothing moved; the second rectangle is only re-centred around 30.
    EXPECT_EQ(sh.first.left, 0);
    EXPECT_EQ(sh.second.left, 10);
    EXPECT_EQ(sh.second.right, 50);
}

// Grey fill: the source rectangle's mean plus 10, saturated at 255.
TEST(DeskewFill, MeanPlusTenSaturates)
{
    struct Case {
        unsigned char grey;
        unsigned char fill;
    } cases[] = {{100, 110}, {245, 255}, {250, 255}};
    for (const Case& c : cases) {
        Image src(100, 40, c.grey);
        Shear sh;
        sh.first = CRect(0, 0, 100, 40);
        ASSERT_TRUE(sh.Run(src, 0.1f, 0, 10, 0, 0, 20));
        EXPECT_EQ(sh.at(96, 5), c.fill) << (int)c.grey;

        Rotation rot;
        rot.plate = CRect(0, 0, 100, 40);
        ASSERT_TRUE(rot.Run(src, 0.0f, 0, -1, 5));
        EXPECT_EQ(rot.at(0, 0), c.fill) << (int)c.grey;
    }
}

TEST(DeskewFill, MeanRectangleIsClampedToTheImage)
{
    // A first rectangle reaching past the image must not be read outside it.
    Image src(100, 40, 60);
    Shear sh;
    sh.first = CRect(-50, -20, 300, 200);
    ASSERT_TRUE(sh.Run(src, 0.1f, 0, 10, 0, 0, 20));
    EXPECT_EQ(sh.at(96, 0), 70);
}

TEST(DeskewRotation, ZeroSlopeCopiesTheInteriorAndFillsTheFrame)
{
    Image src(21, 15);
    unsigned seed = 12345;
    for (auto& p : src.px) p = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 16);
    Rotation rot;
    rot.plate = CRect(0, 0, 21, 15);
    ASSERT_TRUE(rot.Run(src, 0.0f, 1, -1, 5));
    ASSERT_EQ(rot.wOut, 21);
    ASSERT_EQ(rot.hOut, 15);
    EXPECT_EQ(rot.plate.left, 0);
    EXPECT_EQ(rot.plate.top, 0);
    EXPECT_EQ(rot.plate.right, 21);
    EXPECT_EQ(rot.plate.bottom, 15);
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 21; x++) {
            bool inner = x >= 1 && x <= 19 && y >= 1 && y <= 13;
            EXPECT_EQ(rot.at(x, y), inner ? src.at(x, y) : 0) << x << "," << y;
        }
}

TEST(DeskewRotation, RotatedSizesRectanglesAndSample)
{
    // Slope 0.1: c = 0.995037, s = 0.0995037, c9 = 509, s9 = 50.
    Image src(100, 40);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 100; x++) src.at(x, y) = (unsigned char)x;
    Rotation rot;
    rot.plate = CRect(0, 0, 100, 40);
    rot.second = CRect(20, 10, 60, 30);
    ASSERT_TRUE(rot.Run(src, 0.1f, 1, -1, 10));
    EXPECT_EQ(rot.wOut, 103);  // 99.50 + 3.98 + 0.5
    EXPECT_EQ(rot.hOut, 50);   // 9.95 + 39.80 + 0.5
    // Centre (50, 20) rotates to (51, 14).
    EXPECT_EQ(rot.plate.left, 0);
    EXPECT_EQ(rot.plate.top, -11);
    EXPECT_EQ(rot.plate.right, 103);
    EXPECT_EQ(rot.plate.bottom, 39);
    // The second rectangle: centre (40, 20) -> (41, 15), width 42, height kept.
    EXPECT_EQ(rot.second.left, 20);
    EXPECT_EQ(rot.second.top, 5);
    EXPECT_EQ(rot.second.right, 62);
    EXPECT_EQ(rot.second.bottom, 25);
    // Output (50, 10) in rotated coordinates: X = 24950, Y = 7590, so source
    // (48, 14) with fx = 374, fy = 422.
    EXPECT_EQ(rot.at(50, 10 + 11), (((48 * 138 + 49 * 374) * 90 + (48 * 138 + 49 * 374) * 422) >> 18));
}

TEST(DeskewRotation, SkipPointerOnlyFills)
{
    Image src(100, 40, 90);
    unsigned char skip = 1;
    Rotation rot;
    rot.plate = CRect(0, 0, 100, 40);
    ASSERT_TRUE(rot.Run(src, 0.1f, 0, -1, 10, &skip));
    for (int i = 0; i < rot.wOut * rot.hOut; i++) ASSERT_EQ(rot.out[i], 100) << i;
}

} // namespace
