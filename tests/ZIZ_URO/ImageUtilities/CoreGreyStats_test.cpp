// Grey statistics, percentile walks, ink shares and character greys.
#include <gtest/gtest.h>

#include <vector>

#include "ImageUtilities.h"

namespace {

std::vector<unsigned char> Filled(int w, int h, unsigned char v)
{
    return std::vector<unsigned char>((size_t)w * h, v);
}

// Appends a character object with the inclusive box (l, t, r, b).
void AddObj(CCharacterObjArr& row, int l, int t, int r, int b)
{
    CCharacterObj o;
    o.m_nLeft = (short)l;
    o.m_nTop = (short)t;
    o.m_nRight = (short)r;
    o.m_nBottom = (short)b;
    row.Add(o);
}

}  // namespace

TEST(CoreGreyStats, SampledMeans)
{
    CImageUtility u;
    // Whole buffer: indices 0 and 4 of a 2 x 3 buffer, divided by max(6 / 4, 1).
    unsigned char small[6] = {10, 1, 1, 1, 20, 1};
    EXPECT_EQ(30, u.Krio_GetAverGray(small, 2, 3));
    EXPECT_EQ(0, u.Krio_GetAverGray(small, 0, 3));

    std::vector<unsigned char> img(32 * 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) img[y * 32 + x] = (unsigned char)(x + y);
    std::vector<unsigned char> flat = Filled(32, 32, 100);
    // Rectangle form (static): rows top.. below bottom - 1, columns below right.
    EXPECT_EQ(0, CImageUtility::Krio_GetAverGray(img.data(), 32, 32, CRect(0, 10, 20, 11)));
    // 5 x 5 (area below 32): divisor 1, samples (0,0) and (4,0).
    EXPECT_EQ(0 + 4, CImageUtility::Krio_GetAverGray(img.data(), 32, 32, CRect(0, 0, 5, 5)));
    // 16 x 16: 16 samples of 100 divided by 256 >> 4.
    EXPECT_EQ(100, CImageUtility::Krio_GetAverGray(flat.data(), 32, 32, CRect(8, 8, 24, 24)));

    // Mask forms: only samples whose mask byte is 0.
    std::vector<unsigned char> mask = Filled(32, 32, 255);
    EXPECT_EQ(0, u.Krio_GetAverGray(img.data(), 32, 32, mask.data()));
    mask[4 * 32 + 8] = 0;   // sample (8, 4): 12
    mask[8 * 32 + 4] = 0;   // sample (4, 8): 12
    mask[5 * 32 + 5] = 0;   // not a sample position
    EXPECT_EQ(12, u.Krio_GetAverGray(img.data(), 32, 32, mask.data()));
    EXPECT_EQ(0, u.Krio_GetAverGray(img.data(), 32, 4, mask.data()));  // height - 4 < 1
    // Clamped rectangle (-4, 4, 100, 100) -> (0, 4, 31, 31): samples from (0, 4).
    EXPECT_EQ(12, CImageUtility::Krio_GetAverGray(img.data(), 32, 32, CRect(-4, 4, 100, 100), mask.data()));
    EXPECT_EQ(0, CImageUtility::Krio_GetAverGray(img.data(), 32, 32, CRect(0, 4, 31, 8), mask.data()));

    // Band-limited mean, both limits strict: columns 0..2, rows 0..1.
    unsigned char band[4 * 3] = {10, 20, 30, 99, 40, 50, 60, 99, 99, 99, 99, 99};
    EXPECT_EQ((20 + 30 + 40 + 50) / 4, u.Krio_GetAverGrayNormanPoint(band, 4, 3, 10, 60, CRect(0, 0, 3, 3)));
    EXPECT_EQ(0, u.Krio_GetAverGrayNormanPoint(band, 4, 3, 10, 60, CRect(0, 2, 3, 3)));
}

TEST(CoreGreyStats, HistogramsOfRectangles)
{
    const int w = 20, h = 10;
    std::vector<unsigned char> img(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img[y * w + x] = (unsigned char)x;
    int table[256];
    int count = -1;

    struct Case {
        int left, right, top, bottom;
        int count;
        int bin0, bin19;
    } cases[] = {
        {-30, -10, 2, 4, 2 * w, 2, 2},    // wholly left of the image: every column
        {15, w + 10, 0, 1, 5, 0, 1},      // cut at the last column
        {3, 8, 5, 5, 5 * h, 0, 0},        // empty row range: every row
    };
    for (const Case& c : cases) {
        CImageUtility u;
        u.Krio_GetData_Total(img.data(), nullptr, w, h, c.left, c.right, c.top, c.bottom, table, count);
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.bin0, table[0]);
        EXPECT_EQ(c.bin19, table[19]);
    }

    // Masked: only mask byte 0 counts.
    std::vector<unsigned char> mask = Filled(w, h, 1);
    mask[3 * w + 7] = 0;
    mask[4 * w + 7] = 0;
    CImageUtility u;
    u.Krio_GetData_Total(img.data(), mask.data(), w, h, 0, w, 0, h, table, count);
    EXPECT_EQ(2, count);
    EXPECT_EQ(2, table[7]);

    // Inner part: H = 6 -> rows 4..7; W = 12 -> columns 7..12.
    std::vector<unsigned char> open = Filled(w, h, 0);
    u.Krio_GetData(img.data(), open.data(), w, h, 4, 16, 3, 9, table, count);
    EXPECT_EQ(4 * 6, count);
    EXPECT_EQ(0, table[6]);
    EXPECT_EQ(4, table[7]);
    EXPECT_EQ(4, table[12]);
    EXPECT_EQ(0, table[13]);
    // The clipped form takes its margins from the clipped bounds: (0, 20) -> columns 5..14.
    u.Krio_GetData_Total_InRect(img.data(), nullptr, w, h, -8, 30, 0, h, table, count);
    EXPECT_EQ(10 * 8, count);  // rows 1..8
    EXPECT_EQ(0, table[4]);
    EXPECT_EQ(8, table[5]);
    EXPECT_EQ(8, table[14]);
    EXPECT_EQ(0, table[15]);
}

TEST(CoreGreyStats, RowHistogramRefreshesBoxes)
{
    const int w = 10, h = 6;
    std::vector<unsigned char> img(w * h);
    for (int i = 0; i < w * h; i++) img[i] = (unsigned char)(i % 4);
    CCharacterObjArr row;
    AddObj(row, 0, 0, 1, 1);     // 4 pixels
    AddObj(row, 8, 4, 12, 9);    // clamped to columns 8..9, rows 4..5
    AddObj(row, 5, 3, 4, 3);     // empty box: the zero rectangle, pixel (0, 0)
    int table[256];
    for (int& t : table) t = 77;
    CImageUtility u;
    u.Krio_AnalyseGrayRect(img.data(), w, h, row, table, 256);
    int total = 0;
    for (int t : table) total += t;
    EXPECT_EQ(4 + 4 + 1, total);
    EXPECT_EQ(0, row[2].m_rcBox.left);
    EXPECT_EQ(0, row[2].m_rcBox.right);
    EXPECT_EQ(12, row[1].m_rcBox.right);  // the box as stored, not clamped
}

TEST(CoreGreyStats, UpwardPercentileWalk)
{
    CImageUtility u;
    int table[8] = {4, 4, 4, 4, 4, 4, 4, 4};
    struct Case {
        int percent;  // of a total of 100, so T = percent
        int thresh;
        int overshoot;
    } cases[] = {
        {10, 2, 2},   // stops at bin 2 (12); tie 2 = 2 keeps bin 2
        {9, 1, 3},    // stops at bin 2; 3 > 1 moves to bin 1
        {7, 1, 1},    // stops at bin 1 (8); 1 > 3 false keeps bin 1
        {8, 1, 4},    // 8 at bin 1 does not exceed 8: stops at bin 2 (12); 4 > 0 moves to bin 1
        {31, 7, 1},   // exceeded only at the last bin
        {50, 8, -18}, // never exceeded
    };
    for (const Case& c : cases) {
        int t = -1;
        u.Krio_GetThreshByPercent_Total(table, 100, c.percent, t, 8);
        EXPECT_EQ(c.thresh, t) << c.percent;
        t = -1;
        EXPECT_EQ(c.overshoot, u.Krio_GetThreshByPercent_Total1(table, 100, c.percent, t, 8)) << c.percent;
        EXPECT_EQ(c.thresh, t);
        t = -1;
        EXPECT_EQ(c.overshoot, u.Krio_GetThreshByPercent(table, 100, c.percent, t, 8)) << c.percent;
        EXPECT_EQ(c.thresh, t);
    }
    // Six-argument form: the stopping bin itself and the cumulative count there.
    int t = -1, cum = -1;
    u.Krio_GetThreshByPercent_Total1(table, 100, 9, t, 8, cum);
    EXPECT_EQ(2, t);
    EXPECT_EQ(12, cum);
    u.Krio_GetThreshByPercent_Total1(table, 100, 40, t, 8, cum);
    EXPECT_EQ(8, t);
    EXPECT_EQ(32, cum);
    u.Krio_GetThreshByPercent_Total1(table, 100, 8, t, 8, cum);  // reached exactly at bin 1
    EXPECT_EQ(2, t);
    EXPECT_EQ(12, cum);

    // Reached exactly before empty bins: the walk crosses them to the next
    // count, and the nearer boundary is the one below that count.
    int gaps[8] = {4, 4, 0, 0, 4, 4, 4, 4};
    u.Krio_GetThreshByPercent_Total(gaps, 100, 8, t, 8);
    EXPECT_EQ(3, t);
    EXPECT_EQ(4, u.Krio_GetThreshByPercent(gaps, 100, 8, t, 8));
    EXPECT_EQ(3, t);
    u.Krio_GetThreshByPercent_Total1(gaps, 100, 8, t, 8, cum);
    EXPECT_EQ(4, t);
    EXPECT_EQ(12, cum);

    // Fewer than two bins: the start bin, nothing read past the table.
    int one[1] = {5};
    u.Krio_GetThreshByPercent_Total(one, 100, 1, t, 1);
    EXPECT_EQ(1, t);
    u.Krio_GetThreshByPercent_Total1(one, 100, 1, t, 1, cum);
    EXPECT_EQ(1, t);
    EXPECT_EQ(5, cum);
}

TEST(CoreGreyStats, InkShareAndMonoComparison)
{
    CImageUtility u;
    const int w = 8, h = 8;
    std::vector<unsigned char> mono = Filled(w, h, 255);
    for (int y = 2; y <= 4; y++)
        for (int x = 1; x <= 3; x++) mono[y * w + x] = 0;
    struct Case {
        CRect rc;
        float percent;
    } cases[] = {
        {CRect(1, 2, 3, 4), 100.0f},
        {CRect(0, 2, 5, 4), 50.0f},
        {CRect(-5, 2, 1, 4), 50.0f},  // clamped to columns 0..1
        {CRect(1, 4, 3, 2), 0.0f},    // bottom < top
    };
    for (const Case& c : cases) {
        float f = -1;
        u.Krio_GetPercentInRect(mono.data(), w, h, c.rc, f);
        EXPECT_FLOAT_EQ(c.percent, f);
        // The memoised query computes the same.
        float g = -1;
        u.GetPercentInRect(mono.data(), w, h, c.rc, g);
        EXPECT_FLOAT_EQ(f, g);
    }
    u.EmptyDataarrDataAver();

    // Only even indices count.
    unsigned char a[6] = {0, 0, 255, 0, 0, 0};
    unsigned char b[6] = {0, 255, 255, 255, 0, 255};
    EXPECT_EQ(0, u.Krio_CheckPercent2Mono(a, b, 6));
    b[4] = 255;
    EXPECT_EQ(1, u.Krio_CheckPercent2Mono(a, b, 6));
    EXPECT_EQ(2, u.Krio_CheckPercent2Mono(b, a, 6));
    EXPECT_EQ(0, u.Krio_CheckPercent2Mono(b, a, 0));
}

TEST(CoreGreyStats, ContrastOfPercentileTails)
{
    CImageUtility u;
    const int w = 10, h = 10;
    std::vector<unsigned char> img(w * h);
    for (int i = 0; i < w * h; i++) img[i] = i < 50 ? 50 : 200;
    // T = 10: low walk stops at 50 and moves to 49; high walk at 200 moves to 201.
    CRect rc(-3, -3, 20, 20);
    EXPECT_EQ(100 * (201 - 49) / 255, u.GetAverFromGray_(img.data(), w, h, rc, 10));
    EXPECT_EQ(0, rc.left);
    EXPECT_EQ(w - 1, rc.right);
    EXPECT_EQ(h - 1, rc.bottom);

    // Targets reached exactly on a count: 4 x 4 pixels, four each of 10, 20,
    // 200 and 210, T = 4. Upward, 4 at 10 does not exceed 4: the walk stops
    // at 20 and moves to 19; downward it stops at 200 and moves to 201.
    std::vector<unsigned char> four(16);
    const unsigned char levels[4] = {10, 20, 200, 210};
    for (int i = 0; i < 16; i++) four[i] = levels[i / 4];
    CRect whole(0, 0, 3, 3);
    EXPECT_EQ(100 * (201 - 19) / 255, u.GetAverFromGray_(four.data(), 4, 4, whole, 25));

    // Ties at both ends, eight pixels each of 100 and 150, T = 4: 8 - 4 =
    // 4 - 0 keeps the upper bin 100 going up and the lower bin 150 going
    // down. A result of 100 x 50 / 255 = 19 turns into 20 with either bin
    // moved outward by one.
    for (int i = 0; i < 16; i++) four[i] = i < 8 ? 100 : 150;
    EXPECT_EQ(19, u.GetAverFromGray_(four.data(), 4, 4, whole, 25));
    // The upward walk starts at bin 0: eight pixels of 0 and of 49, T = 3,
    // stop at bin 0 and 5 > 3 gives -1; downward 49 moves to 50.
    for (int i = 0; i < 16; i++) four[i] = i < 8 ? 0 : 49;
    EXPECT_EQ(100 * (50 + 1) / 255, u.GetAverFromGray_(four.data(), 4, 4, whole, 20));

    // Background mean minus ink mean, in percent of 255.
    std::vector<unsigned char> mono(w * h);
    for (int i = 0; i < w * h; i++) mono[i] = i < 50 ? 0 : 255;
    CRect all(0, 0, w - 1, h - 1);
    EXPECT_EQ(100 * (200 - 50) / 255, u.GetAverFromGray_contrast(img.data(), mono.data(), w, h, all));
    CRect empty(0, 5, 9, 4);
    EXPECT_EQ(0, u.GetAverFromGray_contrast(img.data(), mono.data(), w, h, empty));
}

TEST(CoreGreyStats, ForegroundAndBackgroundOfOneCharacter)
{
    CImageUtility u;
    const int w = 6, h = 4;
    unsigned char img[w * h], mono[w * h];
    for (int i = 0; i < w * h; i++) {
        img[i] = (unsigned char)(10 * (i % w));
        mono[i] = (i % w) < 2 ? 0 : ((i % w) < 5 ? 255 : 128);
    }
    int s = -1, c = -1;
    EXPECT_TRUE(u.Krio_GetForeGroundChar(img, mono, w, h, CRect(0, 0, 9, 3), s, c));
    EXPECT_EQ(4 * (0 + 10), s);
    EXPECT_EQ(8, c);
    EXPECT_TRUE(u.Krio_GetBackGroundChar(img, mono, w, h, CRect(0, 0, 9, 3), s, c));
    EXPECT_EQ(4 * (20 + 30 + 40), s);  // 128 is neither ink nor background
    EXPECT_EQ(12, c);
    EXPECT_FALSE(u.Krio_GetBackGroundChar(img, mono, w, h, CRect(0, 0, 1, 3), s, c));
    EXPECT_EQ(0, c);
    EXPECT_FALSE(u.Krio_GetForeGroundChar(img, mono, w, h, CRect(0, 3, 5, 2), s, c));
    EXPECT_EQ(0, s);
    EXPECT_EQ(0, c);
    // Ink mean 5, non-ink (255 and 128) mean (20 + 30 + 40 + 50) / 4 = 35.
    EXPECT_EQ(30, u.Krio_GetDisFGAndBGChar(img, mono, w, h, CRect(0, 0, 5, 3)));
    EXPECT_EQ(0, u.Krio_GetDisFGAndBGChar(img, mono, w, h, CRect(2, 0, 5, 3)));  // no ink
}

TEST(CoreGreyStats, TypicalInkGreyOfARow)
{
    // Three 3 x 3 characters of ink grey 40, 50 and 60, all pixels ink.
    const int w = 20, h = 5;
    std::vector<unsigned char> img = Filled(w, h, 200);
    std::vector<unsigned char> mono = Filled(w, h, 255);
    const int grey[3] = {40, 50, 60};
    for (int k = 0; k < 3; k++)
        for (int y = 1; y <= 3; y++)
            for (int x = 5 * k; x < 5 * k + 3; x++) {
                img[y * w + x] = (unsigned char)grey[k];
                mono[y * w + x] = 0;
            }
    auto makeRow = [](CCharacterObjArr& row, bool withBlank) {
        for (int k = 0; k < 3; k++) AddObj(row, 5 * k, 1, 5 * k + 2, 3);
        if (withBlank) AddObj(row, 16, 0, 18, 4);  // no ink pixel
    };
    CImageUtility u;
    struct Case {
        bool blank;
        int skip1, skip2;
        int expected;
    } cases[] = {
        {false, -1, -1, (150 + 50) / 4},      // 50
        {false, 0, 0, (110 + 55) / 3},        // skip 0: F = 110, G = 990 / 18 = 55
        {false, 0, 2, (50 + 50) / 2},
        {true, -1, -1, (150 + 50) / 5},       // the blank still counts in m
    };
    for (const Case& c : cases) {
        CCharacterObjArr row;
        makeRow(row, c.blank);
        EXPECT_EQ(c.expected, u.Krio_GetForeGroundArrChar(img.data(), mono.data(), w, h, row, c.skip1, c.skip2));
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(grey[k], row[k].m_nMeanGray);  // skipped characters too
            EXPECT_EQ(5 * k, row[k].m_rcBox.left);
        }
    }
    CCharacterObjArr row;
    makeRow(row, true);
    // G = 1350 / 28 = 48; (150 + 48) / 5 = 39.6 -> 39; means are not written.
    EXPECT_EQ(39, u.Krio_GetForeGroundArrChar_ExTra(img.data(), mono.data(), w, h, row));
    EXPECT_EQ(0, row[0].m_nMeanGray);
    CCharacterObjArr none;
    EXPECT_EQ(0, u.Krio_GetForeGroundArrChar(img.data(), mono.data(), w, h, none, -1, -1));
}
