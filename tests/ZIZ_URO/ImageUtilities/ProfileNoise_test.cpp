// Flood fill of solid regions, rectangle clearing and trimming, container
// crops and bridge cutting.
#include <gtest/gtest.h>

#include <vector>

#include "ImageUtilities.h"
#include "ProfileTestImages.h"

using ptest::Image;

namespace {

class NoiseTest : public ::testing::Test {
protected:
    CImageUtility util;
};

// Runs the flood fill over the whole image with the given minimum height.
struct Flood {
    std::vector<BorderPoint> cur, next, all, region;
    CArray<int, int> starts, counts;
    int idBase = 7, total = 0, unused = -1;
    bool result = false;

    Flood(Image& img, int minHeight, int maxHeight)
        : cur(img.px.size()), next(img.px.size()), all(img.px.size()), region(img.px.size())
    {
        result = Loang_GetData_ForRect(img.data(), cur.data(), next.data(), all.data(), region.data(), starts, counts,
                                       img.w, img.h, minHeight, maxHeight, 0, img.w, 0, img.h, idBase, total, unused);
    }
};

TEST_F(NoiseTest, FloodAcceptsOnlySolidRegionsOfMoreThanFourPixels)
{
    struct Case {
        const char* name;
        int thickness;  // ring thickness; 0: a 2 x 2 block; -1: a plus sign
        bool accepted;
        int count;
    };
    const Case cases[] = {
        {"2 x 2 block", 0, false, 0},
        {"plus of five pixels", -1, true, 5},
        // 20 x 20 ring: 76 pixels < 20 % of 400.
        {"thin ring", 1, false, 0},
        {"ring of two pixels", 2, true, 144},
    };
    for (const Case& c : cases) {
        Image img(30, 30, 255);
        if (c.thickness == 0) {
            img.Fill(14, 14, 15, 15, 0);
        } else if (c.thickness < 0) {
            img.Fill(14, 15, 16, 15, 0);
            img.Fill(15, 14, 15, 16, 0);
        } else {
            img.Fill(5, 5, 24, 24, 0);
            img.Fill(5 + c.thickness, 5 + c.thickness, 24 - c.thickness, 24 - c.thickness, 255);
        }
        Flood f(img, 0, 100);
        EXPECT_EQ(f.result, c.accepted) << c.name;
        EXPECT_EQ(f.counts.GetSize(), c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(f.total, c.count) << c.name;
        EXPECT_EQ(f.idBase, c.accepted ? 8 : 7) << c.name;
        if (c.accepted) {
            EXPECT_EQ(f.starts[0], 0);
            EXPECT_EQ(f.counts[0], c.count);
            // Every recorded point is an ink pixel.
            for (int i = 0; i < c.count; i++) EXPECT_EQ(img.at(f.all[i].x, f.all[i].y), 0) << c.name;
        }
    }
}

TEST_F(NoiseTest, FloodRegionsMustBeTallAndWideEnough)
{
    // A 12-row bar fails a minimum height of 15; a region whose box spans the
    // maximum height or more is refused too.
    Image img(30, 30, 255);
    img.Fill(5, 9, 12, 20, 0);
    EXPECT_FALSE(Flood(img, 15, 100).result);
    EXPECT_TRUE(Flood(img, 12, 100).result);
    EXPECT_FALSE(Flood(img, 12, 11).result);
    EXPECT_TRUE(Flood(img, 12, 12).result);
}

// 40 x 30 binary image: two solid characters and two specks in R.
Image TwoCharacters()
{
    Image img(40, 30, 255);
    img.Fill(8, 7, 15, 22, 0);
    img.Fill(20, 7, 27, 22, 100);
    img.at(31, 15) = 0;
    img.at(32, 10) = 0;
    img.at(2, 2) = 0;  // outside R
    return img;
}

TEST_F(NoiseTest, ClearNoiseRectKeepsTheFirstSolidRegion)
{
    Image img = TwoCharacters();
    util.ClearNoiseRect(img.data(), 40, 30, CRect(5, 5, 34, 24));
    Image expect(40, 30, 255);
    expect.Fill(8, 7, 15, 22, 0);
    expect.at(2, 2) = 0;
    EXPECT_EQ(img.px, expect.px);

    // One character with specks: the character stays, the specks go.
    Image one = TwoCharacters();
    one.Fill(20, 7, 27, 22, 255);
    util.ClearNoiseRect(one.data(), 40, 30, CRect(5, 5, 34, 24));
    EXPECT_EQ(one.px, expect.px);
}

TEST_F(NoiseTest, ClearNoiseRectEntryTests)
{
    for (CRect r : {CRect(5, 5, 34, 9), CRect(5, -1, 34, 24), CRect(5, 5, 34, 29), CRect(5, 5, 6, 24)}) {
        Image img = TwoCharacters();
        util.ClearNoiseRect(img.data(), 40, 30, r);
        EXPECT_EQ(img.px, TwoCharacters().px) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // Nothing solid in R: unchanged.
    Image specks(40, 30, 255);
    specks.at(10, 15) = 0;
    Image before = specks;
    util.ClearNoiseRect(specks.data(), 40, 30, CRect(5, 5, 34, 24));
    EXPECT_EQ(specks.px, before.px);
}

TEST_F(NoiseTest, TrimLeftRightPullsTheSidesPastNarrowNoise)
{
    // R = (10, 2, 49, 29): band rows 6..24, middle column 29. Specks (one
    // pixel on row 15) at columns 11..20 and 38..48; characters at 23..28 and
    // 31..36 spanning rows 7..22.
    Image img(80, 32, 255);
    for (int x = 11; x <= 20; x++) img.at(x, 15) = 0;
    for (int x = 38; x <= 48; x++) img.at(x, 15) = 0;
    img.Fill(23, 7, 28, 22, 0);
    img.Fill(31, 7, 36, 22, 0);
    Image before = img;
    CRect r(10, 2, 49, 29);
    util.TrimLeftRight(img.data(), 80, 32, r, 0);
    // Counting passes 0.3 x 27 = 8.1 at the ninth speck; the edge follows
    // the specks up to the characters.
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 38);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.bottom, 29);
    EXPECT_EQ(img.px, before.px) << "the caller's image is not changed";
}

TEST_F(NoiseTest, TrimLeftRightKeepsEdgesNextToTallInk)
{
    // A column spanning 40 % of the height stops the left pass at once; too
    // few specks leave the right edge.
    Image img(80, 32, 255);
    img.Fill(12, 8, 12, 20, 0);
    for (int x = 13; x <= 20; x++) img.at(x, 15) = 0;
    for (int x = 44; x <= 48; x++) img.at(x, 15) = 0;
    CRect r(10, 2, 49, 29);
    util.TrimLeftRight(img.data(), 80, 32, r, 0);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 49);
    // Outside the image: nothing happens.
    CRect out(10, 2, 80, 29);
    util.TrimLeftRight(img.data(), 80, 32, out, 0);
    EXPECT_EQ(out.right, 80);
}

// ---------------------------------------------------------------------------
// Container crops

TEST_F(NoiseTest, CropToInkedRows)
{
    // 5 wide, stride 8, 6 rows, ink on rows 1..3 (byte 2 counts as ink).
    std::vector<unsigned char> c(8 * 6, 0);
    c[1 * 8 + 0] = 1;
    c[2 * 8 + 4] = 2;
    c[3 * 8 + 2] = 1;
    c[3 * 8 + 6] = 9;  // beyond the width
    c[5 * 8 + 7] = 1;  // beyond the width
    std::vector<unsigned char> out(8 * 6, 0xEE);
    int w = 5, h = 6, top = -1, bottom = -1;
    EXPECT_EQ(util.Krio_FilterCharStickTopBottom(c.data(), w, h, top, bottom, 8, out.data()), 1);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 2);
    for (int i = 0; i < 24; i++) EXPECT_EQ(out[i], c[8 + i]) << "whole rows of stride bytes";
    EXPECT_EQ(out[24], 0xEE);

    // One inked row: refused with zero cuts.
    std::vector<unsigned char> single(8 * 6, 0);
    single[2 * 8 + 1] = 1;
    h = 6;
    EXPECT_EQ(util.Krio_FilterCharStickTopBottom(single.data(), w, h, top, bottom, 8, out.data()), 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 0);
    EXPECT_EQ(h, 6);

    // Width 201: refused before anything is looked at; the cuts are untouched.
    int wide = 201;
    top = bottom = -5;
    EXPECT_EQ(util.Krio_FilterCharStickTopBottom(c.data(), wide, h, top, bottom, 8, out.data()), 0);
    EXPECT_EQ(top, -5);
    EXPECT_EQ(bottom, -5);
}

TEST_F(NoiseTest, CropToInkedColumns)
{
    // 6 wide, stride 8, 2 rows; only bytes equal to 1 are ink.
    std::vector<unsigned char> c = {0, 0, 1, 0, 0, 2, 7, 7,  //
                                    0, 0, 0, 0, 1, 0, 7, 7};
    std::vector<unsigned char> out(16, 0xEE);
    int w = 6, h = 2, left = -1, right = -1;
    EXPECT_EQ(util.Krio_FilterCharStickleftright(c.data(), w, h, left, right, 8, out.data()), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 1);
    const std::vector<unsigned char> packed = {1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], packed[i]) << i;
    EXPECT_EQ(out[6], 0xEE);

    // Ink in one column only: refused with zero cuts.
    std::vector<unsigned char> one = {0, 1, 0, 0, 0, 1, 0, 0};
    w = 4;
    h = 2;
    EXPECT_EQ(util.Krio_FilterCharStickleftright(one.data(), w, h, left, right, 4, out.data()), 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(w, 4);
}

// ---------------------------------------------------------------------------
// Bridge cutting

TEST_F(NoiseTest, BridgeBetweenTwoCharactersIsCutAtItsBrightPeak)
{
    // Two dark characters (20) on paper (200) joined on row 5 by a bridge of
    // grey 60, 100, 140, 90; the binary image marks grey below 150 as ink.
    // Contrast: mean 133, above 199, below 22, D = 177, T = 43. The peak
    // with the largest rise (80) and a darker pixel two to the right is 10.
    Image grey(20, 10, 200);
    grey.Fill(2, 2, 7, 7, 20);
    grey.Fill(12, 2, 17, 7, 20);
    const unsigned char bridge[4] = {60, 100, 140, 90};
    for (int i = 0; i < 4; i++) grey.at(8 + i, 5) = bridge[i];
    Image bin(20, 10, 255);
    for (size_t i = 0; i < grey.px.size(); i++)
        if (grey.px[i] < 150) bin.px[i] = 0;
    Image expect = bin;
    expect.at(10, 5) = 255;

    Image b1 = bin;
    util.Krio_RemoveNoiseStick(grey.data(), b1.data(), 20, 10, 3);
    EXPECT_EQ(b1.px, expect.px);

    Image b2 = bin;
    util.Krio_RemoveNoiseStick(grey.data(), b2.data(), 20, 10, 0);
    EXPECT_EQ(b2.px, bin.px) << "minimum run below 1 does nothing";
}

}  // namespace
