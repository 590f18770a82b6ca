// Band histograms with and without the memo, masked histograms and the
// percentile searches.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "BasicTestUtil.h"

using namespace filtertest;

namespace {

// Pixel value = column, so a histogram shows which columns were read.
Image ColumnImage(int w, int h)
{
    // The value is cast to a byte, so widths above 256 would wrap; these tests stay at 100 or
    // below.
    Image img(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img[y * w + x] = static_cast<unsigned char>(x);
    return img;
}

// Total of the first n bins, used to compare sampled pixels with the reported count.
int Sum(const int* hist, int n) { return std::accumulate(hist, hist + n, 0); }

} // namespace

TEST(BandHistogram, WholeImageCountsOfMemoAndPlainForms)
{
    // 100 x 60: band columns 24..73, rows 10..49.
    const int w = 100, h = 60;
    Image img = ColumnImage(w, h);
    Cache cache;
    // The count starts at -1 so a call that fails to set it shows.
    int hist[256], count = -1;
    Krio_GetData_Total_InRect_1(img.data(), w, h, 0, w, 0, h, hist, count, cache.arr);
    // With the memo the count comes from the band size and is not the number of samples: 500
    // against 475 in the histogram.
    EXPECT_EQ(count, 500);            // 25 x 20 by formula
    EXPECT_EQ(Sum(hist, 256), 475);   // 25 columns 22, 24, .., 70 on 19 rows 10, .., 46
    for (int v = 0; v < 256; v++) {
        bool sampled = v >= 22 && v <= 70 && v % 2 == 0;
        // The sampled columns start at 22, two before the band, and step by 2.
        ASSERT_EQ(hist[v], sampled ? 19 : 0) << v;
    }

    int plain[256], plainCount = -1;
    // The overload without a memo counts every band pixel: 50 columns x 40 rows = 2000, and each
    // column value appears 40 times.
    Krio_GetData_Total_InRect_1(img.data(), w, h, 0, w, 0, h, plain, plainCount);
    EXPECT_EQ(plainCount, 2000);
    for (int v = 0; v < 256; v++) ASSERT_EQ(plain[v], v >= 24 && v <= 73 ? 40 : 0) << v;
}

TEST(BandHistogram, MemoKeysOnAddressSizeAndRectangle)
{
    const int w = 100, h = 60;
    Image img = ColumnImage(w, h);
    Cache cache;
    int first[256], hist[256], count = 0;
    Krio_GetData_Total_InRect_1(img.data(), w, h, 0, w, 0, h, first, count, cache.arr);
    // The first call stores one record describing the image, size and rectangle, with the count
    // kept in m_fValue.
    ASSERT_EQ(cache.arr.GetSize(), 1);
    const DATAAVERGRAY* rec = cache.arr[0];
    EXPECT_EQ(rec->m_nWidth, w);
    EXPECT_EQ(rec->m_nHeight, h);
    EXPECT_EQ(rec->m_pImage, img.data());
    EXPECT_EQ(rec->m_nKey, -1);
    EXPECT_EQ(rec->m_rcKey.left, 0);
    EXPECT_EQ(rec->m_rcKey.top, 0);
    EXPECT_EQ(rec->m_rcKey.right, w);
    EXPECT_EQ(rec->m_rcKey.bottom, h);
    EXPECT_EQ(rec->m_fValue, 500.0f);
    EXPECT_EQ(rec->m_pData, nullptr);
    EXPECT_EQ(rec->m_pContainer, nullptr);
    EXPECT_EQ(rec->m_pDataEx, nullptr);
    EXPECT_EQ(rec->m_arrData.GetSize(), 0);

    // A hit reads no pixel: new content at the same address is not seen.
    std::fill(img.begin(), img.end(), 7);
    count = 0;
    Krio_GetData_Total_InRect_1(img.data(), w, h, 0, w, 0, h, hist, count, cache.arr);
    EXPECT_EQ(cache.arr.GetSize(), 1);
    EXPECT_EQ(count, 500);
    EXPECT_TRUE(std::equal(hist, hist + 256, first));

    // Another rectangle, and another buffer of the same size, add records.
    Krio_GetData_Total_InRect_1(img.data(), w, h, 10, 90, 0, h, hist, count, cache.arr);
    EXPECT_EQ(cache.arr.GetSize(), 2);
    EXPECT_EQ(hist[7], Sum(hist, 256));
    Image other = ColumnImage(w, h);
    // A second buffer of the same size also misses, since the address is part of the key.
    Krio_GetData_Total_InRect_1(other.data(), w, h, 0, w, 0, h, hist, count, cache.arr);
    EXPECT_EQ(cache.arr.GetSize(), 3);

    // img now has records 0 and 1, and the search reports 0; a different height or an empty array
    // gives -1.
    EXPECT_EQ(FindPosSameData(img.data(), w, h, cache.arr), 0);
    EXPECT_EQ(FindPosSameData(other.data(), w, h, cache.arr), 2);
    EXPECT_EQ(FindPosSameData(other.data(), w, h + 1, cache.arr), -1);
    Cache empty;
    EXPECT_EQ(FindPosSameData(img.data(), w, h, empty.arr), -1);
}

TEST(BandHistogram, FlatRectangleHasNoSamplesButAFormulaCount)
{
    const int w = 40, h = 10;
    Image img = ColumnImage(w, h);
    Cache cache;
    int hist[256], count = -1;
    // top 0, bottom 2: dy = 0, rows 0..2 exclusive; columns 6..30 give C0 12, C1 24.
    Krio_GetData_Total_InRect_1(img.data(), w, h, 6, 30, 0, 2, hist, count, cache.arr);
    EXPECT_EQ(Sum(hist, 256), 0);
    // Columns 6..30 give C0 = 12 and C1 = 24, so the count is (24 - 12) / 2 = 6 although no row is
    // sampled.
    EXPECT_EQ(count, (24 - 12) / 2);
}

TEST(BandHistogram, TinyImageSkipsSamplesBeforeTheBuffer)
{
    // 6 x 6: the band starts at column 0 of row 0, so the grid's first
    // sample would lie two bytes before the image.
    const int w = 6, h = 6;
    // The buffer is exactly w * h bytes with no slack before it, so any read before the image
    // would leave the allocation.
    std::unique_ptr<unsigned char[]> img(new unsigned char[w * h]);
    for (int i = 0; i < w * h; i++) img[i] = static_cast<unsigned char>(100 + i);
    Cache cache;
    int hist[256], count = -1;
    Krio_GetData_Total_InRect_1(img.get(), w, h, 0, w, 0, h, hist, count, cache.arr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Sum(hist, 256), 1);
    // img[0] holds 100, so that bin alone must be set.
    EXPECT_EQ(hist[100], 1);  // (0, 0); (-2, 0) is skipped
}

TEST(PercentileSearch, IncrementalWalkPicksNearestBin)
{
    int hist[4] = {10, 10, 10, 10};
    // bin and count carry the walk between calls, and count must stay the cumulative total through
    // bin.
    int bin = 0, count = hist[0];
    struct Step {
        int percent, expected;
    };
    // With 40 in total, 25% is 10 and ends at bin 0 (cumulative 10), 50% is 20 and ends at bin 1,
    // and 99% is 39.6 and ends at bin 3.
    const Step steps[] = {{0, 0}, {25, 0}, {50, 1}, {99, 3}, {100, 3}};
    for (const Step& s : steps) {
        int result = -1;
        Krio_GetThreshByPercent_Total_Optial(hist, 40, s.percent, result, 4, bin, count);
        EXPECT_EQ(result, s.expected) << "percent " << s.percent;
        EXPECT_EQ(bin, result);
        EXPECT_EQ(count, std::accumulate(hist, hist + bin + 1, 0));
    }
}

TEST(PercentileSearch, OneShotSearch)
{
    int hist[4] = {10, 10, 10, 10};
    struct Case {
        int percent, expected;
    };
    // 60% is 24, nearer the cumulative 20 of bin 1 than the 30 of bin 2, so bin 1; 70% is 28,
    // nearer 30, so bin 2.
    const Case cases[] = {{0, 0}, {25, 0}, {50, 1}, {60, 1}, {70, 2}, {99, 3}, {100, 3}};
    for (const Case& c : cases) {
        int result = -1;
        Krio_GetThreshByPercent_Total(hist, 40, c.percent, result, 4);
        EXPECT_EQ(result, c.expected) << "percent " << c.percent;
    }
    // A total above the counts ends at the last bin.
    int sparse[5] = {1, 0, 0, 0, 0};
    int result = -1;
    // 50% of 100 is 50, which the single count of 1 never reaches, so the search runs to the last
    // bin.
    Krio_GetThreshByPercent_Total(sparse, 100, 50, result, 5);
    EXPECT_EQ(result, 4);
}

TEST(MaskedHistogram, CountsOnlyPixelsWithZeroMask)
{
    const int w = 20, h = 12;
    const Image img = RandomImage(w, h, 50);
    // Right and bottom are exclusive, as the expected loop shows: columns 3..16 and rows 2..10.
    const CRect rc(3, 2, 17, 11);
    int hist[256];

    // Every mask byte is non-zero, so no pixel is counted and the histogram sums to 0.
    Image mask(w * h, 255);
    // The call takes a non-const image pointer, though only reads are expected.
    AnalyseGrayRect_RectandMask(const_cast<unsigned char*>(img.data()), mask.data(), w, h, rc, hist, 256);
    EXPECT_EQ(Sum(hist, 256), 0);

    std::fill(mask.begin(), mask.end(), 0);
    mask[5 * w + 8] = 1;  // any non-zero byte excludes its pixel
    AnalyseGrayRect_RectandMask(const_cast<unsigned char*>(img.data()), mask.data(), w, h, rc, hist, 256);
    // The reference counts the same rectangle, skipping only the masked pixel (8, 5).
    int expected[256] = {};
    for (int y = rc.top; y < rc.bottom; y++)
        for (int x = rc.left; x < rc.right; x++)
            if (!(x == 8 && y == 5)) expected[img[y * w + x]]++;
    EXPECT_TRUE(std::equal(hist, hist + 256, expected));
}
