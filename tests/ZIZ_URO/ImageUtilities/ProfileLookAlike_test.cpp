// Look-alike character tests on 0/1 character images drawn in the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageUtilities.h"
#include "ProfileTestImages.h"

using ptest::Image;

namespace {

// 10 x 14 glyphs, '#' is ink (1), cut to the character's box.
const std::vector<std::string> kSix = {
    "..######..", ".##....##.", "##........", "##........", "##.####...", "###....##.", "##......##",
    "##......##", "##......##", "##......##", "##......##", "##......##", ".##....##.", "..######..",
};
const std::vector<std::string> kFive = {
    "##########", "##........", "##........", "##........", "##........", "##.####...", "###....##.",
    "........##", "........##", "........##", "........##", "##......##", ".##....##.", "..######..",
};
const std::vector<std::string> kEight = {
    "..######..", ".##....##.", "##......##", "##......##", ".##....##.", "..######..", ".##....##.",
    "##......##", "##......##", "##......##", "##......##", "##......##", ".##....##.", "..######..",
};
const std::vector<std::string> kNine = {
    "..######..", ".##....##.", "##......##", "##......##", "##......##", "##......##", ".##....###",
    "..####.###", "........##", "........##", "........##", "........##", ".##....##.", "..######..",
};
const std::vector<std::string> kThree = {
    ".#######..", "##.....##.", "........##", "........##", "........##", ".......##.", "...#####..",
    ".......##.", "........##", "........##", "........##", "##......##", ".##....##.", "..######..",
};
const std::vector<std::string> kZero = {
    "..######..", ".##....##.", "##......##", "##......##", "##......##", "##......##", "##......##",
    "##......##", "##......##", "##......##", "##......##", "##......##", ".##....##.", "..######..",
};
const std::vector<std::string> kD = {
    "#######...", "##....##..", "##.....##.", "##......##", "##......##", "##......##", "##......##",
    "##......##", "##......##", "##......##", "##......##", "##.....##.", "##....##..", "#######...",
};

Image Glyph(const std::vector<std::string>& rows) { return ptest::FromRows(rows, 1, 0); }

class LookAlikeTest : public ::testing::Test {
protected:
    CImageUtility util;
};

TEST_F(LookAlikeTest, FamilyTestsOnDrawnDigits)
{
    struct Case {
        const char* name;
        const std::vector<std::string>* glyph;
        char is6or5;      // reading after Is_6_Or_5_VN2 (starting from '?')
        char is5or6;      // after Is_5_Or_6_VN2
        char family;      // after is_8_ok_or3_or6_or9_VN2
        bool familySet;
    };
    const Case cases[] = {
        {"six", &kSix, '6', '?', '6', true},
        {"five", &kFive, '?', '5', '5', true},
        {"eight", &kEight, '6', '8', '?', false},
        {"nine", &kNine, '?', '5', '9', true},
        {"three", &kThree, '?', '5', '3', true},
    };
    for (const Case& c : cases) {
        Image img = Glyph(*c.glyph);
        char r = '?';
        EXPECT_TRUE(util.Is_6_Or_5_VN2(img.data(), img.w, img.h, r));
        EXPECT_EQ(r, c.is6or5) << c.name;
        r = '?';
        EXPECT_TRUE(util.Is_5_Or_6_VN2(img.data(), img.w, img.h, r));
        EXPECT_EQ(r, c.is5or6) << c.name;
        r = '?';
        EXPECT_EQ(util.is_8_ok_or3_or6_or9_VN2(img.data(), img.w, img.h, r), c.familySet) << c.name;
        EXPECT_EQ(r, c.family) << c.name;
    }
}

TEST_F(LookAlikeTest, FamilyStopColumns)
{
    // Solid ink with a background notch from the left edge on one row.
    struct Case {
        const char* name;
        int row, lastCol;  // notch columns 0..lastCol
        bool set;
        char reading;
    };
    const Case cases[] = {
        // Upper band (rows 3..6): open as soon as column w/2 = 5 is taken.
        {"upper notch to w/2", 4, 5, true, '3'},
        {"upper notch short of w/2", 4, 4, false, '?'},
        // Lower band (rows 7..12) needs a column beyond w/2; the right upper
        // flood is closed, so an open lower band reads '9'.
        {"lower notch to w/2", 9, 5, false, '?'},
        {"lower notch past w/2", 9, 6, true, '9'},
    };
    for (const Case& c : cases) {
        Image img(10, 14, 1);
        img.Fill(0, c.row, c.lastCol, c.row, 0);
        char r = '?';
        EXPECT_EQ(util.is_8_ok_or3_or6_or9_VN2(img.data(), 10, 14, r), c.set) << c.name;
        EXPECT_EQ(r, c.reading) << c.name;
    }
}

TEST_F(LookAlikeTest, SizeLimits)
{
    struct Case {
        int w, h;
    };
    for (Case c : {Case{7, 14}, Case{151, 14}, Case{10, 7}, Case{10, 101}}) {
        Image img(c.w, c.h, 0);
        char r = '?';
        EXPECT_FALSE(util.is_8_ok_or3_or6_or9_VN2(img.data(), c.w, c.h, r)) << c.w << "x" << c.h;
        EXPECT_EQ(r, '?');
    }
    // An empty 150 x 100 image is admitted: all floods are open, so '3'.
    Image big(150, 100, 0);
    char r = '?';
    EXPECT_TRUE(util.is_8_ok_or3_or6_or9_VN2(big.data(), 150, 100, r));
    EXPECT_EQ(r, '3');

    // The other tests leave images of width or height 7 alone.
    Image narrow(7, 14, 0);
    for (auto test : {&CImageUtility::Is_6_Or_5_VN2, &CImageUtility::Is_5_Or_6_VN2, &CImageUtility::Is_8_Or_B_Texas}) {
        char rr = '?';
        EXPECT_TRUE((util.*test)(narrow.data(), 7, 14, rr));
        EXPECT_EQ(rr, '?');
    }
}

TEST_F(LookAlikeTest, ZeroOrD)
{
    Image d = Glyph(kD), zero = Glyph(kZero);
    char r = '0';
    EXPECT_TRUE(util.is_0_D_TX(d.data(), d.w, d.h, r));
    EXPECT_EQ(r, 'D');
    r = '0';
    EXPECT_TRUE(util.is_0_D_TX(zero.data(), zero.w, zero.h, r));
    EXPECT_EQ(r, '0');
    // Only a '0' is looked at: no image is read for another reading.
    r = 'O';
    EXPECT_TRUE(util.is_0_D_TX(nullptr, 10, 14, r));
    EXPECT_EQ(r, 'O');
}

TEST_F(LookAlikeTest, ZeroOrDMeasuresTheStrokeOverInclusiveBounds)
{
    // 15 x 15: the left stroke is 6 wide on rows 5..10, 4 wide elsewhere.
    // The stroke is measured over columns 0..5 and rows 5..10 (w/3 = 5 and
    // 2h/3 = 10 included): dx = 6, corner width trunc(0.9 x 6) = 5, so the
    // corners (rows 0..2 and 11..14, columns 0..4) are 80 % ink: no 'D'.
    // Stopping before column 5 and row 10 would give dx = 5, corner width 4
    // and full corners.
    Image img(15, 15, 0);
    img.Fill(0, 0, 3, 14, 1);
    img.Fill(0, 5, 5, 10, 1);
    char r = '0';
    EXPECT_TRUE(util.is_0_D_TX(img.data(), 15, 15, r));
    EXPECT_EQ(r, '0');
    // A stroke of 5 on those rows: dx = 5, corner width 4, full corners.
    img.Fill(5, 5, 5, 10, 0);
    EXPECT_TRUE(util.is_0_D_TX(img.data(), 15, 15, r));
    EXPECT_EQ(r, 'D');
}

TEST_F(LookAlikeTest, EightOrBFromTheLeftProfile)
{
    // 12 x 20 images whose row y has ink from column first[y] on; rows 6..14
    // are examined (middle row 10, tolerance 4, L = 2).
    struct Case {
        const char* name;
        std::vector<int> first;  // rows 6..14
        char reading;
    };
    const std::vector<Case> cases = {
        {"straight left stroke", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 'B'},
        {"waist in the middle", {2, 3, 4, 5, 4, 3, 2, 1, 0}, '8'},
        {"shallow indentation", {1, 2, 2, 2, 2, 2, 1, 1, 0}, 'B'},
        {"deepest indentation far from the middle", {5, 4, 3, 3, 2, 2, 1, 1, 0}, 'B'},
        // Sum 6 = h / 3 still reads 'B'.
        {"small sum", {0, 0, 0, 3, 3, 0, 0, 0, 0}, 'B'},
        {"sum just above h / 3", {0, 0, 0, 3, 4, 0, 0, 0, 0}, '8'},
    };
    for (const Case& c : cases) {
        Image img(12, 20, 1);
        for (int k = 0; k < 9; k++) img.Fill(0, 6 + k, c.first[k] - 1, 6 + k, 0);
        char r = '8';
        EXPECT_TRUE(util.Is_8_Or_B_Texas(img.data(), 12, 20, r));
        EXPECT_EQ(r, c.reading) << c.name;
    }
}

}  // namespace
