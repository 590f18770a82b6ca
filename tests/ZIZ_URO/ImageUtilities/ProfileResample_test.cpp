// Contrast stretch, pixel-aspect changes, enlargements, decimation and shear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ImageUtilities.h"
#include "ProfileTestImages.h"

using ptest::Image;

namespace {

// Fixture that gives each test its own CImageUtility; every test feeds it small byte vectors and
// checks exact output bytes.
class ResampleTest : public ::testing::Test {
protected:
    CImageUtility util;
};

// 20 x 10 image: rows 0..2 at 20 (30 %), rows 3..9 at 200 (70 %).
Image TwoLevel()
{
    // Filling with 200 first and then overwriting the inclusive box (0,0)-(19,2) leaves 60 of 200
    // pixels at 20 (30 %) and 140 at 200 (70 %).
    Image img(20, 10, 200);
    img.Fill(0, 0, 19, 2, 20);
    return img;
}

// ---------------------------------------------------------------------------
// Contrast stretch

TEST_F(ResampleTest, StretchOfSingleGreyMapsEveryPixelToMidGrey)
{
    // The lone bin gives low = v - 1 and high = v + 1 (or -1/1 and 254/256 at
    // the ends of the scale), so every pixel becomes 255 / 2.
    for (int v : {0, 1, 100, 254, 255}) {
        Image src(12, 9, (unsigned char)v);
        // dst starts at 0, so any pixel the call leaves unwritten fails the check against 127.
        std::vector<unsigned char> dst(src.px.size(), 0);
        // The last two arguments are the marked grey and the margin, as in the margin test below;
        // here they are -1 and 0.
        util.Gian_Anh_Normal(src.data(), src.w, src.h, dst.data(), -1, 0);
        // 127 is the integer 255 / 2; ASSERT stops at the first bad pixel, so a failing grey is
        // reported once.
        for (unsigned char p : dst) ASSERT_EQ(p, 127) << "grey " << v;
    }
}

TEST_F(ResampleTest, StretchOfTwoLevelsUsesCutsOfTheWholeImage)
{
    Image src = TwoLevel();
    std::vector<unsigned char> dst(src.px.size());
    util.Gian_Anh_Normal(src.data(), src.w, src.h, dst.data(), -1, 0);
    // low = 19, high = 201: 20 -> 255 / 182 = 1, 200 -> 181 * 255 / 182 = 253.
    EXPECT_EQ(dst[0], 1);
    // Index 5 * 20 + 7 is row 5, column 7, inside the band of 200: (200 - 19) * 255 / 182 = 46155
    // / 182, truncated to 253.
    EXPECT_EQ(dst[5 * 20 + 7], 253);
    // The source is not touched.
    EXPECT_EQ(src.at(0, 0), 20);
}

TEST_F(ResampleTest, StretchMarksTheEdgeGreyInsideTheMarginRows)
{
    Image src = TwoLevel();
    std::vector<unsigned char> dst(src.px.size());
    // Marked grey 20 with margin 2, on the same two-level image as the previous test.
    util.Gian_Anh_Normal(src.data(), src.w, src.h, dst.data(), 20, 2);
    // Rows 0 and 1 (< margin) holding the grey 20 become 10; row 2 is inside.
    EXPECT_EQ(dst[0 * 20 + 3], 10);
    EXPECT_EQ(dst[1 * 20 + 3], 10);
    // Row 2 is not below the margin, so its 20 gets the ordinary stretch: (20 - 19) * 255 / 182 =
    // 1.
    EXPECT_EQ(dst[2 * 20 + 3], 1);
    // Row 9 (> h - margin) holds 200, not the marked grey.
    EXPECT_EQ(dst[9 * 20 + 3], 253);
}

TEST_F(ResampleTest, StretchInRectUsesTheRectangleAndItsFractions)
{
    // Rows 0..4 are 120 and rows 5..9 are 200, so the rectangle covering the whole image holds
    // half of each.
    Image src(10, 10, 120);
    src.Fill(0, 5, 9, 9, 200);
    std::vector<unsigned char> dst(src.px.size());
    util.Gian_Anh_Normal_InRect(src.data(), 10, 10, CRect(0, 0, 10, 10), dst.data(), 0.1f, 0.05f);
    // low = 119, high = 201: 120 -> 255 / 82 = 3, 200 -> 81 * 255 / 82 = 251.
    EXPECT_EQ(dst[0], 3);
    // dst[99] is the last pixel of row 9, inside the band of 200.
    EXPECT_EQ(dst[99], 251);
}

TEST_F(ResampleTest, StretchInRectKeepsThePlainCopyForADarkRectangle)
{
    // High cut 51 is not above 100.
    Image src(10, 10, 50);
    // Columns 5..9 are set to 40; the rectangle (0,0,5,10) in the next call covers only the
    // columns of 50.
    src.Fill(5, 0, 9, 9, 40);
    std::vector<unsigned char> dst(src.px.size(), 0);
    util.Gian_Anh_Normal_InRect(src.data(), 10, 10, CRect(0, 0, 5, 10), dst.data(), 0.1f, 0.05f);
    // dst was zeroed, so equality with the source also shows that every byte was written by the
    // copy.
    EXPECT_EQ(dst, src.px);
}

TEST(ResampleDeathTest, StretchOfAnEmptyImageStops)
{
    CImageUtility util;
    unsigned char b = 0;
    // A zero width, and in the next line a zero height, must abort with a message matching
    // "size>0".
    EXPECT_DEATH(util.Gian_Anh_Normal(&b, 0, 5, &b, -1, 0), "size>0");
    EXPECT_DEATH(util.Gian_Anh_Normal_InRect(&b, 5, 0, CRect(0, 0, 1, 1), &b, 0.1f, 0.1f), "size>0");
}

// ---------------------------------------------------------------------------
// Pixel-aspect changes and stretches of rows

TEST_F(ResampleTest, HeightHalvingCopiesEverySecondRowRightAligned)
{
    Image src(3, 5, 0);
    for (int y = 0; y < 5; y++) src.Fill(0, y, 2, y, (unsigned char)(10 * (y + 1)));
    std::vector<unsigned char> dst(5 * 4, 0xEE);
    // The source is 3 x 5 with row y at 10 * (y + 1); the destination is 5 wide and 4 high,
    // prefilled with 0xEE to expose untouched bytes.
    EXPECT_EQ(util.Gian_Anh12(src.data(), 3, 5, dst.data(), 5, 0), 1);
    // Source rows 0, 2, 4 land in destination rows 0..2 at columns 2..4.
    const unsigned char expectRows[3] = {10, 30, 50};
    for (int k = 0; k < 3; k++) {
        // Columns 0 and 1 lie left of the right-aligned copy (5 - 3 = 2) and stay 0xEE.
        EXPECT_EQ(dst[k * 5 + 0], 0xEE);
        EXPECT_EQ(dst[k * 5 + 1], 0xEE);
        for (int x = 2; x < 5; x++) EXPECT_EQ(dst[k * 5 + x], expectRows[k]);
    }
    // Only three source rows are taken, so destination row 3 stays entirely 0xEE.
    for (int x = 0; x < 5; x++) EXPECT_EQ(dst[3 * 5 + x], 0xEE);
}

TEST_F(ResampleTest, WidthStretchesOfOneRow)
{
    // Each case is one source row and the bytes it must become; dst is 16 wide, so there is room
    // beyond the expected length.
    struct Case {
        const char* name;
        std::vector<unsigned char> src;
        std::vector<unsigned char> expect;  // written bytes; the next one stays 0xEE
    };
    // Gian_Anh2 turns 3 bytes into 5 with floored means between them ((20 + 31) / 2 = 25); the
    // other two rows step by 20 and 30 where the source steps by 30 and 40.
    const std::vector<Case> cases = {
        {"Gian_Anh2", {10, 20, 31}, {10, 15, 20, 25, 31}},
        {"Gian_Anh32", {0, 30, 60, 90, 120}, {0, 20, 40, 60, 80, 100}},
        {"Gian_Anh43", {0, 40, 80, 120, 160, 200, 240}, {0, 30, 60, 90, 120, 150}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> src = c.src;
        std::vector<unsigned char> dst(16, 0xEE);
        int w = (int)src.size();
        std::string name = c.name;
        // The routine is picked by comparing the case name, since Case holds no function pointer.
        if (name == "Gian_Anh2")
            util.Gian_Anh2(src.data(), w, 1, dst.data(), 16, 1);
        else if (name == "Gian_Anh32")
            util.Gian_Anh32(src.data(), w, 1, dst.data(), 16, 1);
        else
            util.Gian_Anh43(src.data(), w, 1, dst.data(), 16, 1);
        for (size_t i = 0; i < c.expect.size(); i++) EXPECT_EQ(dst[i], c.expect[i]) << name << " byte " << i;
        // The byte just past the expected run must still be 0xEE, which proves the routine writes
        // exactly that many bytes.
        EXPECT_EQ(dst[c.expect.size()], 0xEE) << name;
    }
}

TEST_F(ResampleTest, GeneralWidthStretchConvertsOneRowFewerThanGiven)
{
    // k = 3 output columns per q = 2 source columns.
    std::vector<unsigned char> src = {0, 30, 60, 90, 120, 7, 7, 7, 7, 7};
    std::vector<unsigned char> dst(2 * 8, 0xEE);
    // Width 5, height 2, k = 3, q = 2, destination 8 wide and 2 high: the five source columns
    // become seven outputs stepping by 20.
    util.Gian_Anh_TU_MAU(src.data(), 5, 2, 3, 2, dst.data(), 8, 2);
    const unsigned char expect[7] = {0, 20, 40, 60, 80, 100, 120};
    for (int i = 0; i < 7; i++) EXPECT_EQ(dst[i], expect[i]) << i;
    // Although a height of 2 is passed, the whole second destination row keeps its 0xEE fill.
    for (int i = 8; i < 16; i++) EXPECT_EQ(dst[i], 0xEE) << "second row converted";
}

// ---------------------------------------------------------------------------
// Enlargements

TEST_F(ResampleTest, HeightDoublingInterleavesMeanRows)
{
    std::vector<unsigned char> src = {10, 20, 30, 50, 60, 71};
    std::vector<unsigned char> dst(9, 0);
    // The 3 x 2 source becomes 3 x 3: row 0, then the floored means of rows 0 and 1 ((30 + 71) / 2
    // = 50), then row 1.
    EXPECT_TRUE(util.Keo_Anh2(src.data(), 3, 2, dst.data(), 3, 3));
    const std::vector<unsigned char> expect = {10, 20, 30, 30, 40, 50, 50, 60, 71};
    EXPECT_EQ(dst, expect);
}

TEST_F(ResampleTest, TwoFoldEnlargementIsBilinearWithFullLastRowAndColumn)
{
    std::vector<unsigned char> src = {0, 100, 200, 40};
    std::vector<unsigned char> dst(9, 0xEE);
    EXPECT_TRUE(util.Krio_MakeLagerBitmapMem(src.data(), 2, 2, dst.data(), 3, 3));
    // Corners are copied, edge midpoints are means of two (0 and 200 give 100, 100 and 40 give
    // 70), and the centre is the mean of all four: 340 / 4 = 85.
    const std::vector<unsigned char> expect = {0, 50, 100, 100, 85, 70, 200, 120, 40};
    EXPECT_EQ(dst, expect);
}

TEST_F(ResampleTest, InterpolatingEnlargementWithStepOneMatchesTheTwoFoldForm)
{
    const std::vector<unsigned char> src = {12, 200, 37, 90, 5, 255, 64, 128, 77};
    std::vector<unsigned char> a(25, 0xEE), b(25, 0xEE);
    // Separate copies are passed because both calls take a non-const source pointer.
    std::vector<unsigned char> s1 = src, s2 = src;
    util.Krio_MakeLagerBitmapMem(s1.data(), 3, 3, a.data(), 5, 5);
    // The overload with the extra arguments 2 and 1 must write the same 25 bytes as the two-fold
    // form, including any bytes either one leaves at 0xEE.
    util.Krio_MakeLagerBitmapMem(s2.data(), 3, 3, 2, 1, b.data(), 5, 5);
    EXPECT_EQ(a, b);
}

TEST_F(ResampleTest, ColourEnlargementWorksPerChannelOnPaddedRows)
{
    // Three grey planes are interleaved into 3-byte pixels: 6 data bytes per source row padded to
    // 8, and 9 per destination row padded to 12.
    const std::vector<unsigned char> grey[3] = {{0, 100, 200, 40}, {9, 9, 9, 9}, {255, 1, 3, 77}};
    // 2 x 2 source rows of 8 bytes, 3 x 3 destination rows of 12 bytes.
    std::vector<unsigned char> src(16, 0), dst(36, 0xEE);
    for (int c = 0; c < 3; c++)
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) src[y * 8 + 3 * x + c] = grey[c][y * 2 + x];
    util.Krio_MakeLagerBitmapMem_Color(src.data(), 2, 2, dst.data(), 3, 3);
    for (int c = 0; c < 3; c++) {
        std::vector<unsigned char> g = grey[c], out(9);
        // Each channel is checked against the grey enlargement of its own plane.
        util.Krio_MakeLagerBitmapMem(g.data(), 2, 2, out.data(), 3, 3);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 3; x++) EXPECT_EQ(dst[y * 12 + 3 * x + c], out[y * 3 + x]) << c;
    }
    // dst[9] is the first padding byte of destination row 0.
    EXPECT_EQ(dst[9], 0xEE) << "row padding is not written";
}

TEST_F(ResampleTest, BlockEnlargementFillsSmoothedBlocksBelowRowZero)
{
    // A flat image stays flat; row 0 and the columns of a block that would
    // pass the new width are not written.
    Image src(3, 2, 90);
    std::vector<unsigned char> dst(6 * 5, 0xEE);
    // A 3 x 2 source of 90 into a 6 x 5 destination, with 2 as the extra argument.
    util.Krio_MakeLagerBitmapMem(src.data(), 3, 2, dst.data(), 2, 6, 5);
    for (int x = 0; x < 6; x++) EXPECT_EQ(dst[x], 0xEE) << "row 0";
    for (int y = 1; y < 5; y++) {
        for (int x = 0; x < 4; x++) EXPECT_EQ(dst[y * 6 + x], 90) << x << "," << y;
        // Only columns 0..3 are checked as 90; column 4 stays 0xEE and column 5 is not checked.
        EXPECT_EQ(dst[y * 6 + 4], 0xEE);
    }
}

TEST_F(ResampleTest, ZoomByFactorAveragesTheFiveNeighboursOfAClampedSourcePixel)
{
    // On a linear image the five-point mean equals the centre pixel, so the
    // output shows which source pixel each output pixel was taken from.
    Image src(4, 4, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) src.at(x, y) = (unsigned char)(10 * x + y);
    std::vector<unsigned char> dst(8 * 8);
    util.Krio_ZoomImageData(src.data(), 4, 4, 2, dst.data());
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            // Output (x, y) comes from source (x / 2, y / 2) clamped to 1..2, so every neighbour
            // exists; for example x = 7 gives 3, clamped to 2, and output (0,0) is 11.
            int X = std::min(std::max(x / 2, 1), 2), Y = std::min(std::max(y / 2, 1), 2);
            EXPECT_EQ(dst[y * 8 + x], 10 * X + Y) << x << "," << y;
        }
}

TEST_F(ResampleTest, BinaryZoomReplacesTheBufferWithATwoFoldCopy)
{
    // The call replaces this 4-byte buffer with a 3 x 3 one: columns and rows 0 and 1 repeat
    // source index 0, and index 2 takes source index 1.
    unsigned char* img = new unsigned char[4]{1, 2, 3, 4};
    EXPECT_TRUE(util.Krio_ZoomImageMono(img, 2, 2, 2));
    const unsigned char expect[9] = {1, 1, 2, 1, 1, 2, 3, 3, 4};
    for (int i = 0; i < 9; i++) EXPECT_EQ(img[i], expect[i]) << i;
    delete[] img;
}

TEST_F(ResampleTest, DecimationTakesEveryStepPixel)
{
    Image src(10, 7, 0);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 10; x++) src.at(x, y) = (unsigned char)(10 * y + x);
    for (bool invert : {false, true}) {
        // A 3-byte placeholder that the call replaces; wOut and hOut start at -1 to show they are
        // set.
        unsigned char* out = new unsigned char[3];  // replaced by the call
        int wOut = -1, hOut = -1;
        if (invert)
            util.Krio_ScalImage_ConVert(src.data(), 10, 7, 3, 2, out, wOut, hOut);
        else
            util.Krio_ScalImage(src.data(), 10, 7, 3, 2, out, wOut, hOut);
        // With a step of 3 across the 10 columns and 2 down the 7 rows, columns 0, 3, 6 and rows
        // 0, 2, 4 are kept.
        ASSERT_EQ(wOut, 3);
        ASSERT_EQ(hOut, 3);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 3; x++) {
                int v = 10 * (2 * y) + 3 * x;
                // The converting form returns 255 - v for the same samples.
                EXPECT_EQ(out[y * 3 + x], invert ? 255 - v : v);
            }
        delete[] out;
    }
}

// ---------------------------------------------------------------------------
// Shear

class ShearTest : public ResampleTest {
protected:
    // 40 x 20 horizontal ramp s(x, y) = 4x.
    Image Ramp()
    {
        // The ramp rises by 4 per column, up to 156 at x = 39, so a sub-pixel shift shows as an
        // offset in value.
        Image img(40, 20, 0);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 40; x++) img.at(x, y) = (unsigned char)(4 * x);
        return img;
    }
};

TEST_F(ShearTest, AngleLimitsRefuseBeforeAnyOutputIsTouched)
{
    struct Case {
        float slope;
        int minAngle, limit, maxAngle;
        int angle;
        bool ok;
    };
    // Each case gives a slope, the three limits, the angle that must be reported and whether the
    // call succeeds.
    const Case cases[] = {
        {0.05f, 0, 0, 30, -2, false},   // within -4..4
        {-0.2f, 5, 0, 30, 11, true},
        {-0.2f, 12, 0, 30, 11, false},  // below the minimum
        {-0.2f, 0, 0, 5, 11, false},    // beyond maximum + 5
        {-0.2f, 0, 1, 8, 11, false},    // beyond maximum and 8 x limit
        {-0.2f, 0, 2, 8, 11, true},
        {0.2f, 5, 0, 30, -10, true},
    };
    Image src = Ramp();
    for (const Case& c : cases) {
        unsigned char* out = nullptr;
        unsigned char* maskOut = nullptr;
        int wOut = -7, hOut = -7, angle = 0;
        // rc is rebuilt for every case because a successful call moves it.
        CRect rc(10, 5, 30, 15);
        bool ok = util.Krio_MoveLine_Plate(src.data(), 40, 20, nullptr, maskOut, c.slope, wOut, hOut, out, rc,
                                           c.minAngle, angle, c.limit, c.maxAngle);
        EXPECT_EQ(angle, c.angle) << c.slope;
        EXPECT_EQ(ok, c.ok) << c.slope << " " << c.minAngle << " " << c.limit << " " << c.maxAngle;
        // After a refusal, out, wOut and rc must keep the values they had before the call.
        if (!ok) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(wOut, -7);
            EXPECT_EQ(rc.left, 10);
        }
        // No input mask is given, so no output mask is ever made.
        EXPECT_EQ(maskOut, nullptr);
        delete[] out;
    }
}

TEST_F(ShearTest, ElevenDegreesShiftsRowsByFixedPointAmounts)
{
    Image src = Ramp();
    Image mask(40, 20, 0);
    mask.at(5, 0) = 1;
    unsigned char* out = nullptr;
    unsigned char* maskOut = nullptr;
    int wOut = 0, hOut = 0, angle = 0;
    CRect rc(10, 5, 30, 15);
    // Slope -0.2 gives s = 102, since 0.2 * 512 = 102.4 is truncated; the minimum angle is 5 and
    // the maximum 30.
    ASSERT_TRUE(util.Krio_MoveLine_Plate(src.data(), 40, 20, mask.data(), maskOut, -0.2f, wOut, hOut, out, rc, 5,
                                         angle, 0, 30));
    // s = 102: total shift (102 * 20) >> 9 = 3.
    EXPECT_EQ(wOut, 37);
    EXPECT_EQ(hOut, 20);
    // Row 0 is shifted by (20 * 102) / 512 = 3 + 504/512 pixels: 15 + 4x.
    for (int x = 0; x <= 35; x++) EXPECT_EQ(out[x], 15 + 4 * x) << x;
    // Shifting by 3 leaves 40 - 3 = 37 columns.
    EXPECT_EQ(out[36], 0) << "last column stays 0";
    // The mask pixel at source column 5 of row 0 lands at output column 2.
    EXPECT_EQ(maskOut[2], 1);
    EXPECT_EQ(maskOut[1], 0);
    // Centre 20 - ((10 * 102) >> 9) = 19; width 20 kept; top and bottom unchanged.
    EXPECT_EQ(rc.left, 9);
    EXPECT_EQ(rc.right, 29);
    EXPECT_EQ(rc.top, 5);
    EXPECT_EQ(rc.bottom, 15);
    delete[] out;
    delete[] maskOut;
}

TEST_F(ShearTest, NegativeShiftMovesLowerRowsFurther)
{
    Image src = Ramp();
    unsigned char* out = nullptr;
    unsigned char* maskOut = nullptr;
    int wOut = 0, hOut = 0, angle = 0;
    CRect rc(10, 5, 30, 15);
    // Slope 0.2 gives s = -102; the arithmetic shift floors -2040 / 512 to -4, leaving 36 columns.
    ASSERT_TRUE(util.Krio_MoveLine_Plate(src.data(), 40, 20, nullptr, maskOut, 0.2f, wOut, hOut, out, rc, 5, angle,
                                         0, 30));
    // s = -102: total (-2040) >> 9 = -4.
    EXPECT_EQ(wOut, 36);
    for (int x = 0; x <= 34; x++) EXPECT_EQ(out[x], 4 * x) << "row 0 is not shifted";
    // Row 19: |19 * -102| = 1938 = 3 * 512 + 402: 15 + 4x.
    for (int x = 0; x <= 34; x++) EXPECT_EQ(out[19 * 36 + x], 15 + 4 * x) << x;
    // Centre 20 + ((10 * -102) >> 9) = 18.
    EXPECT_EQ(rc.left, 8);
    EXPECT_EQ(rc.right, 28);
    delete[] out;
}

TEST_F(ShearTest, TooNarrowResultIsRefused)
{
    Image src(22, 20, 50);
    unsigned char* out = nullptr;
    unsigned char* maskOut = nullptr;
    int wOut = -1, hOut = -1, angle = 0;
    CRect rc(0, 0, 10, 10);
    // A flat 22-column image with the same slope, which the earlier test accepted on a 40-column
    // image, is refused.
    EXPECT_FALSE(util.Krio_MoveLine_Plate(src.data(), 22, 20, nullptr, maskOut, -0.2f, wOut, hOut, out, rc, 5, angle,
                                          0, 30));
    EXPECT_EQ(out, nullptr);
    // As in the angle refusals, out and wOut keep their values from before the call.
    EXPECT_EQ(wOut, -1);
}

}  // namespace
