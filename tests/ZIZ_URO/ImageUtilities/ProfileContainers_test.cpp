// Character containers, ink share, local threshold and box tightening.
#include <gtest/gtest.h>

#include <vector>

#include "ImageUtilities.h"
#include "ProfileTestImages.h"

using ptest::Image;
using ptest::MakeChar;

namespace {

class ContainerTest : public ::testing::Test {
protected:
    CImageUtility util;
};

// ---------------------------------------------------------------------------
// 0/1 container into a caller buffer

TEST_F(ContainerTest, ZeroOneContainerAcceptsTwoTo198PixelsPerSide)
{
    Image img(210, 210, 255);
    img.at(11, 11) = 0;
    struct Case {
        int width;
        bool cut;
    };
    for (Case c : {Case{1, false}, Case{2, true}, Case{198, true}, Case{199, false}}) {
        std::vector<unsigned char> out(200 * 200, 7);
        CRect rc(10, 10, 10 + c.width - 1, 19);
        int r = util.Krio_GetCharContainerFromRect_Old(img.data(), img.w, img.h, rc, out.data());
        EXPECT_EQ(r, c.cut ? 1 : 0) << c.width;
        // The box's bytes are zeroed either way; the ink pixel is 1 when cut.
        EXPECT_EQ(out[0], 0) << c.width;
        if (c.cut) {
            EXPECT_EQ(out[1 * c.width + 1], 1) << c.width;
        }
        EXPECT_EQ(out[c.width * 10], 7) << "bytes past the box stay";
    }
    // The same limits hold for the height.
    std::vector<unsigned char> out(200 * 200);
    CRect tall(10, 5, 14, 5 + 198);
    EXPECT_EQ(util.Krio_GetCharContainerFromRect_Old(img.data(), img.w, img.h, tall, out.data()), 0);
}

TEST_F(ContainerTest, ZeroOneContainerClampsTheBoxAndCutsImageWideBoxesShort)
{
    Image img(20, 10, 255);
    img.Fill(0, 0, 19, 9, 0);
    std::vector<unsigned char> out(200, 9);
    CRect rc(-5, 2, 40, 4);
    EXPECT_EQ(util.Krio_GetCharContainerFromRect_Old(img.data(), 20, 10, rc, out.data()), 1);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.right, 19);
    // A box as wide as the image copies width - 1 columns with that stride.
    for (int i = 0; i < 19 * 3; i++) EXPECT_EQ(out[i], 1) << i;
    EXPECT_EQ(out[19 * 3], 0) << "rest of the zeroed box";
}

TEST_F(ContainerTest, ZeroOneContainerNeverZeroesMoreThanAContainerHolds)
{
    // A 250 x 250 box is refused; only the 40000 bytes a container can hold
    // are cleared (the buffer has exactly that size).
    Image img(300, 300, 255);
    std::vector<unsigned char> out(200 * 200, 5);
    CRect rc(0, 0, 249, 249);
    EXPECT_EQ(util.Krio_GetCharContainerFromRect_Old(img.data(), 300, 300, rc, out.data()), 0);
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out.back(), 0);
}

// ---------------------------------------------------------------------------
// 0/255 containers

TEST_F(ContainerTest, ZeroTwoFiftyFiveContainerOfABox)
{
    Image img = ptest::FromRows({"....", ".##.", ".#..", "...."}, 0, 255);
    std::vector<unsigned char> out(9, 1);
    CRect rc(1, 1, 3, 3);
    EXPECT_EQ(util.Krio_GetCharContainerFromRectSpecial(img.data(), 4, 4, rc, out.data()), 1);
    const std::vector<unsigned char> expect = {0, 0, 255, 0, 255, 255, 255, 255, 255};
    EXPECT_EQ(out, expect);
    // A box as wide as the image leaves its last column at 255.
    std::vector<unsigned char> wide(16, 1);
    Image ink(4, 4, 0);
    CRect all(0, 0, 3, 3);
    util.Krio_GetCharContainerFromRectSpecial(ink.data(), 4, 4, all, wide.data());
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 3; x++) EXPECT_EQ(wide[y * 4 + x], y < 3 ? 0 : 255);
        EXPECT_EQ(wide[y * 4 + 3], 255);
    }
}

TEST_F(ContainerTest, LabelContainerKeepsOneRegion)
{
    // Pixel records of regions 1 and 2; null where there is no region.
    int region1 = 1, region2 = 2;
    CPtrArray labels;
    labels.SetSize(5 * 4);
    labels[1 * 5 + 1] = &region1;
    labels[1 * 5 + 2] = &region2;
    labels[2 * 5 + 2] = &region1;
    std::vector<unsigned char> out(4, 9);
    CRect rc(1, 1, 2, 2);
    EXPECT_EQ(util.Krio_GetCharContainerFromRectSpecial(labels, 5, 4, rc, out.data(), 1), 1);
    EXPECT_EQ(out, (std::vector<unsigned char>{0, 255, 255, 0}));
}

TEST(ContainerDeathTest, LabelContainerBoxLimits)
{
    CImageUtility util;
    CPtrArray labels;
    labels.SetSize(300 * 300);
    std::vector<unsigned char> out(300 * 300);
    CRect flat(1, 1, 1, 5);
    EXPECT_DEATH(util.Krio_GetCharContainerFromRectSpecial(labels, 300, 300, flat, out.data(), 1),
                 "Rect.Width\\(\\)> 0 && Rect.Width\\(\\) < 199");
    CRect tall(1, 1, 5, 200);
    EXPECT_DEATH(util.Krio_GetCharContainerFromRectSpecial(labels, 300, 300, tall, out.data(), 1),
                 "Rect.Height\\(\\)> 0 && Rect.Height\\(\\) < 199");
}

// ---------------------------------------------------------------------------
// Image-size masks with a threshold from a histogram

TEST_F(ContainerTest, HistogramThresholdCases)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> grey;  // one row, the box
        float fraction;
        int cap;       // < 0: plain form
        int histSize;  // 256 or less
        std::vector<unsigned char> mask;
    };
    const std::vector<Case> cases = {
        // Sum exceeds 5 at 50 and reaches the whole box there: t = 49.
        {"whole box in one level", {50, 50, 50, 50, 50, 50, 50, 50, 49, 50}, 0.5f, -1, 256,
         {255, 255, 255, 255, 255, 255, 255, 255, 0, 255}},
        // Exceeds 5 at 60 with the whole box: t = 59.
        {"two levels, half", {40, 40, 40, 40, 40, 60, 60, 60, 60, 60}, 0.5f, -1, 256,
         {0, 0, 0, 0, 0, 255, 255, 255, 255, 255}},
        // Exceeds 3 at 40, 5 of 10 pixels: t = 40.
        {"two levels, 30 %", {40, 40, 40, 40, 40, 60, 60, 60, 60, 60}, 0.3f, -1, 256,
         {0, 0, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"capped", {40, 40, 40, 40, 40, 60, 60, 60, 60, 60}, 0.3f, 30, 256,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        // No histogram: t = 0 keeps only black pixels.
        {"empty histogram", {0, 10, 40, 0, 40, 60, 60, 60, 60, 60}, 0.3f, -1, 0,
         {0, 255, 255, 0, 255, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Image img(10, 2, 0);
        for (int x = 0; x < 10; x++) img.at(x, 0) = c.grey[x];
        std::vector<int> hist(256, 0);
        for (unsigned char v : c.grey) hist[v]++;
        std::vector<unsigned char> mask(20, 77);
        CRect box(0, 0, 9, 0);
        if (c.cap >= 0)
            util.GetCharContainerFromImage_RAW(img.data(), 10, 2, c.fraction, c.cap, box, hist.data(), c.histSize,
                                               mask.data());
        else
            util.GetCharContainerFromImage_RAW(img.data(), 10, 2, c.fraction, box, hist.data(), c.histSize,
                                               mask.data(), 0);
        for (int x = 0; x < 10; x++) EXPECT_EQ(mask[x], c.mask[x]) << c.name << " x " << x;
        for (int x = 10; x < 20; x++) EXPECT_EQ(mask[x], 255) << c.name << ": mask outside the box cleared";
    }
}

TEST_F(ContainerTest, GreyMaskKeepFlagAndEmptyBox)
{
    Image img(4, 1, 10);
    std::vector<unsigned char> mask = {7, 7, 7, 7};
    CRect rc(1, 0, 2, 0);
    util.GetCharContainerFromGray_RAW(img.data(), 4, 1, rc, mask.data(), 20, 1);
    EXPECT_EQ(mask, (std::vector<unsigned char>{7, 0, 0, 7}));
    CRect inverted(2, 0, 1, 0);
    util.GetCharContainerFromGray_RAW(img.data(), 4, 1, inverted, mask.data(), 20, 0);
    EXPECT_EQ(mask, (std::vector<unsigned char>{255, 255, 255, 255}));
}

// ---------------------------------------------------------------------------
// Ink share, local threshold, box tightening

TEST_F(ContainerTest, InkPercentOfARectangle)
{
    Image img = ptest::FromRows({"###.", "##.#"}, 0, 255);
    int percent = -1;
    EXPECT_TRUE(util.CheckEnoughPercent(CRect(0, 0, 4, 2), img.data(), 4, 2, percent, 74, 76));
    EXPECT_EQ(percent, 75);
    EXPECT_FALSE(util.CheckEnoughPercent(CRect(0, 0, 4, 2), img.data(), 4, 2, percent, 75, 100));
    EXPECT_FALSE(util.CheckEnoughPercent(CRect(0, 0, 4, 2), img.data(), 4, 2, percent, 0, 75));
    // An empty rectangle divides by 1 and has no ink.
    EXPECT_TRUE(util.CheckEnoughPercent(CRect(1, 0, 1, 2), img.data(), 4, 2, percent, -1, 100));
    EXPECT_EQ(percent, 0);
}

TEST_F(ContainerTest, LocalThresholdOfOneCharacter)
{
    // 30 % ink at 20, 70 % paper at 200, p = 30: cut 199 lies far above the
    // mean 146, so it is pulled to 146 + 53 / 4 = 159.
    Image img(10, 10, 200);
    img.Fill(0, 0, 9, 2, 20);
    std::vector<unsigned char> mask(100, 7);
    EXPECT_EQ(util.Krio_Mono_Character_InSideChar(img.data(), CRect(0, 0, 9, 9), 10, 0, 30, mask.data(), 0), 159);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[99], 255);

    // Two close levels (100 and 110, p = 50): cut 109 is kept.
    Image flat(10, 10, 110);
    flat.Fill(0, 0, 9, 4, 100);
    EXPECT_EQ(util.Krio_Mono_Character_InSideChar(flat.data(), CRect(0, 0, 9, 9), 10, 0, 50, mask.data(), 0), 109);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[99], 255);
}

TEST_F(ContainerTest, LocalThresholdMeasuresNarrowCharactersOverTheMinimumWidth)
{
    // A 2-pixel stroke (20) on paper (200), box = the stroke only.
    Image img(40, 10, 200);
    img.Fill(20, 0, 21, 9, 20);
    std::vector<unsigned char> mask(400, 7);
    // Measured alone the stroke is its own mean: nothing below 20, all paper.
    EXPECT_EQ(util.Krio_Mono_Character_InSideChar(img.data(), CRect(20, 0, 21, 9), 40, 0, 30, mask.data(), 0), 20);
    EXPECT_EQ(mask[20], 255);
    // Over 13 columns around it the paper sets the level: the stroke is ink.
    EXPECT_EQ(util.Krio_Mono_Character_InSideChar(img.data(), CRect(20, 0, 21, 9), 40, 0, 30, mask.data(), 10),
              178);
    EXPECT_EQ(mask[20], 0);
    EXPECT_EQ(mask[21], 0);
    // Only the box is written, not the measured columns.
    EXPECT_EQ(mask[19], 7);
    EXPECT_EQ(mask[22], 7);
}

TEST_F(ContainerTest, LocalThresholdOfAnEmptyBoxWritesNothing)
{
    Image img(10, 10, 50);
    std::vector<unsigned char> mask(100, 7);
    util.Krio_Mono_Character_InSideChar(img.data(), CRect(2, 5, 6, 4), 10, 0, 30, mask.data(), 0);
    for (unsigned char m : mask) ASSERT_EQ(m, 7);
}

TEST_F(ContainerTest, BoxTighteningStopsAtTheMiddle)
{
    struct Case {
        const char* name;
        int x0, y0, x1, y1;          // ink block, inclusive; x0 < 0: no ink
        int left, top, right, bottom;  // expected 16-bit box
    };
    const Case cases[] = {
        {"ink inside", 5, 6, 14, 12, 5, 6, 14, 12},
        // Ink only right of the middle column 9: the left edge stays.
        {"ink on the right only", 15, 6, 16, 12, 2, 6, 16, 12},
        {"no ink", -1, 0, 0, 0, 2, 3, 17, 16},
    };
    for (const Case& c : cases) {
        Image img(20, 20, 255);
        if (c.x0 >= 0) img.Fill(c.x0, c.y0, c.x1, c.y1, 0);
        CCharacterObj obj = MakeChar(2, 3, 17, 16);
        util.MakeUpRect(img.data(), 20, 20, &obj);
        EXPECT_EQ(obj.m_nLeft, c.left) << c.name;
        EXPECT_EQ(obj.m_nTop, c.top) << c.name;
        EXPECT_EQ(obj.m_nRight, c.right) << c.name;
        EXPECT_EQ(obj.m_nBottom, c.bottom) << c.name;
        // The int box keeps the box as it was.
        EXPECT_EQ(obj.m_rcBox.left, 2);
        EXPECT_EQ(obj.m_rcBox.right, 17);
    }
    CCharacterObj empty;  // the reset box
    Image img(20, 20, 0);
    util.MakeUpRect(img.data(), 20, 20, &empty);
    EXPECT_EQ(empty.m_nLeft, 0);
    EXPECT_EQ(empty.m_nRight, 0);
    EXPECT_EQ(empty.m_rcBox.right, 0);
}

}  // namespace
