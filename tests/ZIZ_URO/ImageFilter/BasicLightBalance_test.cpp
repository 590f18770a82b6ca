// Plate light balancing.
#include <gtest/gtest.h>

#include <algorithm>

#include "BasicTestUtil.h"

using namespace filtertest;

namespace {

// Brightness rising to the right: 60 + x / step.
Image Gradient(int w, int h, int step = 2)
{
    Image img(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img[y * w + x] = static_cast<unsigned char>(60 + x / step);
    return img;
}

int ColumnMean(const Image& img, int w, int h, int x)
{
    int s = 0;
    for (int y = 0; y < h; y++) s += img[y * w + x];
    return s / h;
}

CCharacterObj Stripe(int left, int right, int top, int bottom)
{
    CCharacterObj obj;
    obj.m_nLeft = static_cast<short>(left);
    obj.m_nRight = static_cast<short>(right);
    obj.m_nTop = static_cast<short>(top);
    obj.m_nBottom = static_cast<short>(bottom);
    return obj;
}

} // namespace

TEST(Filterbalancedlight, FlattensAHorizontalGradient)
{
    const int w = 310, h = 20;
    Image img = Gradient(w, h);
    Image mask(w * h, 0);
    CRect rc(0, 0, w, h);
    EXPECT_EQ(Filterbalancedlight(img.data(), mask.data(), w, h, &rc, 100), 1);
    int lo = 255, hi = 0;
    for (int x = 0; x < w; x++) {
        int m = ColumnMean(img, w, h, x);
        lo = std::min(lo, m);
        hi = std::max(hi, m);
    }
    EXPECT_LE(hi - lo, 3) << "column means " << lo << ".." << hi;
    EXPECT_GT(lo, 190);  // flattened at the level of the bright stripes
}

TEST(Filterbalancedlight, RescalesTheWholeImageAndSaturates)
{
    // The rectangle covers the left part only; the columns right of it
    // continue the fitted line and come out near the same level, while a
    // bright pixel where the line is dark saturates.
    const int w = 400, h = 10;
    Image img = Gradient(w, h, 3);
    img[0] = 250;
    Image mask(w * h, 0);
    CRect rc(0, 0, 310, h);
    EXPECT_EQ(Filterbalancedlight(img.data(), mask.data(), w, h, &rc, 100), 1);
    const Image before = Gradient(w, h, 3);
    EXPECT_NE(ColumnMean(img, w, h, 380), ColumnMean(before, w, h, 380));
    EXPECT_NEAR(ColumnMean(img, w, h, 380), ColumnMean(img, w, h, 100), 4);
    EXPECT_EQ(img[0], 255);
}

TEST(Filterbalancedlight, StopsEarlyWithoutChange)
{
    const int w = 60, h = 12;
    const Image src = Gradient(w, h);
    struct Case {
        CRect rc;
        unsigned char maskValue;
        const char* what;
    };
    const Case cases[] = {
        {CRect(w - 3, 0, w + 20, h), 0, "three pixels wide after clamping"},
        {CRect(0, 0, w, h), 255, "mask excludes every pixel"},
        {CRect(10, 0, 30, h), 0, "narrower than 30 pixels: no stripe step"},
        {CRect(0, 5, w, 5), 0, "no rows"},
    };
    for (const Case& c : cases) {
        Image img = src, mask(w * h, c.maskValue);
        CRect rc = c.rc;
        EXPECT_EQ(Filterbalancedlight(img.data(), mask.data(), w, h, &rc, 50), 0) << c.what;
        EXPECT_EQ(img, src) << c.what;
    }
    // The rectangle is clamped in place.
    Image img = src, mask(w * h, 0);
    CRect rc(-4, -2, w + 8, h + 3);
    Filterbalancedlight(img.data(), mask.data(), w, h, &rc, 50);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, w);
    EXPECT_EQ(rc.bottom, h);
}

TEST(FixPlateByLight, FewStripesChangeNothing)
{
    const int w = 100, h = 10;
    const Image src = Gradient(w, h);
    Image img = src;
    CCharacterObjArr one;
    CCharacterObj s = Stripe(0, 10, 0, h);
    one.SetAtGrow(0, s);
    EXPECT_EQ(FixPlateByLight_(img.data(), w, h, one, 0, 0), 0);
    EXPECT_EQ(img, src);

    // Eight stripes: no pair (0, 4) with 4 < m - 4, so no slope and no change.
    CCharacterObjArr eight;
    for (int k = 0; k < 8; k++) {
        CCharacterObj t = Stripe(10 * k, 10 * k + 10, 0, h);
        eight.SetAtGrow(k, t);
    }
    EXPECT_EQ(FixPlateByLight_(img.data(), w, h, eight, 0, 0), 1);
    EXPECT_EQ(img, src);
    EXPECT_EQ(eight.GetSize(), 7);  // the brightest (last) stripe was dropped
}

TEST(FixPlateByLight, SortsAndTrimsAroundTheBrightestStripe)
{
    const int w = 120, h = 6;
    struct Case {
        int brightStripe;  // index, after sorting, of the one bright stripe
        int keptFirst, keptCount;
    };
    // 12 stripes: right of the middle keeps the stripes before it; at or
    // left of the middle drops those before it; the first keeps all.
    const Case cases[] = {{9, 0, 9}, {7, 0, 7}, {6, 6, 6}, {3, 3, 9}, {0, 0, 12}};
    for (const Case& c : cases) {
        Image img = Uniform(w, h, 80);
        for (int y = 0; y < h; y++)
            for (int x = 10 * c.brightStripe; x < 10 * c.brightStripe + 10; x++) img[y * w + x] = 200;
        CCharacterObjArr stripes;
        for (int k = 11; k >= 0; k--) {  // given right to left
            CCharacterObj t = Stripe(10 * k, 10 * k + 10, 0, h);
            stripes.SetAtGrow(stripes.GetSize(), t);
        }
        EXPECT_EQ(FixPlateByLight_(img.data(), w, h, stripes, 0, 10), 1);
        ASSERT_EQ(stripes.GetSize(), c.keptCount) << "bright " << c.brightStripe;
        for (int k = 0; k < c.keptCount; k++) EXPECT_EQ(stripes[k].m_nLeft, 10 * (c.keptFirst + k));
    }
}
