// Global, histogram-plateau, running-window and table-driven binarisations.
#include <gtest/gtest.h>

#include <memory>

#include "BasicTestUtil.h"

using namespace filtertest;

namespace {

// Column-wise running-window rule, pixel by pixel: rows 0 .. y + r near the
// top, y - r .. y + r in the middle, y - r .. h - 2 at the far end (the last
// row never counted), divisor at least 1.
Image BruteVer(const Image& src, int w, int h, int offset, int r, int percent)
{
    Image out(src.size(), 255);
    const int win = 2 * r + 1;
    if (!(win < h && win < w)) return out;
    const int k = 5 * (100 - percent);
    for (int x = 0; x < w; x++)
        for (int y = 0; y < h; y++) {
            int y0, y1;
            if (y <= r) y0 = 0, y1 = y + r;
            else if (y <= h - r - 2) y0 = y - r, y1 = y + r;
            else y0 = y - r, y1 = h - 2;
            int S = 0;
            for (int yy = y0; yy <= y1; yy++) S += src[yy * w + x];
            int n = y1 - y0 + 1;
            if (n < 1) n = 1;
            if (k * (S / n) > 512 * (src[y * w + x] + offset)) out[y * w + x] = 0;
        }
    return out;
}

Image Transpose(const Image& src, int w, int h)
{
    Image t(src.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) t[x * h + y] = src[y * w + x];
    return t;
}

Image Ver(Image src, int w, int h, int offset, int r, int percent)
{
    Image out(src.size(), 7);
    Krio_DS_8Bit_Gray_MonoImage_Ver(src.data(), w, h, offset, r, percent, out.data());
    return out;
}

Image Hor(Image src, int w, int h, int offset, int r, int percent)
{
    Image out(src.size(), 7);
    Krio_DS_Gray_MonoImage_Hor(src.data(), w, h, offset, r, percent, out.data());
    return out;
}

// Two-level image: `ink` in columns 30..49, `back` elsewhere.
Image TwoLevel(int w, int h, unsigned char back, unsigned char ink)
{
    Image img(w * h, back);
    for (int y = 0; y < h; y++)
        for (int x = 30; x < 50; x++) img[y * w + x] = ink;
    return img;
}

struct MinMaxResult {
    int ret, thresh;
    Image out;
};

MinMaxResult MinMax(Image img, int w, int h, int polarity)
{
    MinMaxResult r;
    r.out.assign(img.size(), 7);
    r.thresh = -1;
    Cache cache;
    r.ret = MonoImage_MinMaxGray(img.data(), w, h, r.out.data(), r.thresh, cache.arr, polarity);
    EXPECT_EQ(cache.arr.GetSize(), 1);
    return r;
}

} // namespace

TEST(MonoImageByThresh, GlobalThresholdWithPolarityAndMask)
{
    const Image img = {0, 10, 99, 100, 101, 255};
    Image in = img, out(6, 7);
    Krio_MonoImageByThresh_Total(in.data(), 6, 1, out.data(), 100, nullptr, 1);
    EXPECT_EQ(out, (Image{0, 0, 0, 255, 255, 255}));
    Krio_MonoImageByThresh_Total(in.data(), 6, 1, out.data(), 100, nullptr, 0);
    EXPECT_EQ(out, (Image{255, 255, 255, 0, 0, 0}));
    Krio_MonoImageByThresh_Total(in.data(), 6, 1, out.data(), 0, nullptr, 1);
    EXPECT_EQ(out, Image(6, 255));
    Krio_MonoImageByThresh_Total(in.data(), 6, 1, out.data(), 0, nullptr, 0);
    EXPECT_EQ(out, Image(6, 0));

    Image mask = {0, 1, 0, 0, 255, 0};
    Krio_MonoImageByThresh(in.data(), mask.data(), 6, 1, out.data(), 101);
    EXPECT_EQ(out, (Image{0, 255, 0, 0, 255, 255}));
}

TEST(MonoImageMinMaxGray, ThresholdInTheSparsestStretch)
{
    const int w = 100, h = 60;
    struct Case {
        unsigned char back, ink;
        int polarity, thresh;
    };
    // Dark ink: the last empty stretch below the background ends at coarse
    // bin 49, threshold 196. Light ink runs from the light end: 256 - 4 * 52.
    const Case cases[] = {{200, 40, 1, 196}, {40, 200, 0, 48}};
    for (const Case& c : cases) {
        MinMaxResult r = MinMax(TwoLevel(w, h, c.back, c.ink), w, h, c.polarity);
        EXPECT_EQ(r.ret, 1);
        EXPECT_EQ(r.thresh, c.thresh) << "polarity " << c.polarity;
        EXPECT_EQ(r.out, TwoLevel(w, h, 255, 0));
    }
}

TEST(MonoImageMinMaxGray, NoSearchWindowFallsBackToTheTenthPercentile)
{
    // Everything in the last coarse bin: t[15] = 62 lies past the search
    // limit 61, so the threshold is 4 * min(t[10], t[38]) = 248.
    MinMaxResult r = MinMax(Uniform(100, 60, 255), 100, 60, 1);
    EXPECT_EQ(r.thresh, 248);
    EXPECT_EQ(r.out, Uniform(100, 60, 255));

    // All black: every percentile is bin 0, threshold raised from 0 to 1.
    r = MinMax(Uniform(100, 60, 0), 100, 60, 1);
    EXPECT_EQ(r.thresh, 1);
    EXPECT_EQ(r.out, Uniform(100, 60, 0));
}

TEST(MonoImageMinMaxGray, SearchStopsAtTheLastCoarseBin)
{
    // A fifth at 0 and the rest at 250 (coarse bin 62) puts t[38] at 61: the
    // window starting at 61 would need a 65th cumulative count.
    const int w = 100, h = 60;
    Image img(w * h, 250);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < 32; x++) img[y * w + x] = 0;
    MinMaxResult r = MinMax(img, w, h, 1);
    EXPECT_EQ(r.thresh, 244);
    for (int i = 0; i < w * h; i++) ASSERT_EQ(r.out[i], img[i] == 0 ? 0 : 255);
}

TEST(RunningWindowBinarisation, UniformImages)
{
    struct Case {
        unsigned char value;
        int offset, percent;
        unsigned char expected;
    };
    // Ink when 5 (100 - P) p > 512 (p + offset).
    const Case cases[] = {{200, 0, 0, 255}, {200, -10, 0, 0}, {100, 0, 10, 255}, {100, -20, 10, 0}};
    for (const Case& c : cases) {
        const Image flat = Uniform(15, 11, c.value);
        // The last row (column) is decided against rows up to h - 2: same mean.
        EXPECT_EQ(Ver(flat, 15, 11, c.offset, 2, c.percent), Uniform(15, 11, c.expected));
        EXPECT_EQ(Hor(flat, 15, 11, c.offset, 2, c.percent), Uniform(15, 11, c.expected));
    }
}

TEST(RunningWindowBinarisation, MatchesPixelwiseReference)
{
    struct Case {
        int w, h, offset, r, percent;
    };
    // Radius 0 (the last line decided against an empty window), windows one
    // short of the height (no middle rows), ordinary and negative offsets.
    const Case cases[] = {{9, 7, 0, 0, 0},     {9, 7, -3, 0, 5},  {12, 8, 0, 3, 10}, {8, 12, 4, 3, 10},
                          {30, 20, -5, 2, 15}, {20, 30, 6, 4, 0}, {25, 25, 0, 7, 20}, {40, 9, 2, 1, 30}};
    unsigned seed = 70;
    for (const Case& c : cases) {
        const Image src = RandomImage(c.w, c.h, seed++);
        EXPECT_EQ(Ver(src, c.w, c.h, c.offset, c.r, c.percent), BruteVer(src, c.w, c.h, c.offset, c.r, c.percent))
            << "ver " << c.w << "x" << c.h << " r=" << c.r;
        // Rows of the image are columns of its transpose.
        const Image t = Transpose(src, c.w, c.h);
        EXPECT_EQ(Transpose(Hor(src, c.w, c.h, c.offset, c.r, c.percent), c.w, c.h),
                  BruteVer(t, c.h, c.w, c.offset, c.r, c.percent))
            << "hor " << c.w << "x" << c.h << " r=" << c.r;
    }
}

TEST(RunningWindowBinarisation, LastRowAgainstEmptyWindowWithRadiusZero)
{
    // Radius 0: the last row has S = 0, n = 1 and is ink only when p + offset < 0.
    const Image flat = Uniform(5, 4, 3);
    Image out = Ver(flat, 5, 4, -4, 0, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) EXPECT_EQ(out[y * 5 + x], 0) << x << "," << y;
    out = Ver(flat, 5, 4, -3, 0, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) EXPECT_EQ(out[y * 5 + x], y < 3 ? 0 : 255) << x << "," << y;
}

TEST(RunningWindowBinarisation, WindowThatDoesNotFitLeavesBackground)
{
    const Image src = RandomImage(10, 6, 80);
    EXPECT_EQ(Ver(src, 10, 6, 50, 3, 0), Image(60, 255));  // 7 >= 6 rows
    EXPECT_EQ(Hor(src, 10, 6, 50, 5, 0), Image(60, 255));  // 11 >= 10 columns
    EXPECT_EQ(Hor(src, 10, 6, 50, -1, 0), Image(60, 255));
}

TEST(HadCalculateArr, BuildsThresholdAndMeanTables)
{
    unsigned char* thresh = new unsigned char[4];  // old tables are freed
    unsigned char* mean = nullptr;
    Krio_HadCalculateArr(2, 0, 0, 1, thresh, mean);
    ASSERT_NE(thresh, nullptr);
    ASSERT_NE(mean, nullptr);
    for (int s = 0; s < 1276; s++) {
        ASSERT_EQ(thresh[s], s / 5) << s;
        ASSERT_EQ(mean[s], s / 5) << s;
    }

    // Radius 5, step 2: n = 2, win = 5. Percent 20, offset 3: s * 0.8 / 5 - 3.
    Krio_HadCalculateArr(5, 20, 3, 2, thresh, mean);
    EXPECT_EQ(thresh[0], 0);
    EXPECT_EQ(thresh[18], 0);     // 2.88 - 3 <= 0
    EXPECT_EQ(thresh[25], 1);     // 4 - 3
    EXPECT_EQ(thresh[1275], 201);  // 204 - 3
    EXPECT_EQ(mean[1274], 254);

    // Thresholds past 255 saturate instead of wrapping.
    Krio_HadCalculateArr(2, 0, -100, 1, thresh, mean);
    EXPECT_EQ(thresh[500], 200);
    EXPECT_EQ(thresh[775], 255);
    EXPECT_EQ(thresh[1275], 255);

    // A step outside 1..radius leaves both tables as they are.
    unsigned char* t0 = thresh;
    unsigned char* m0 = mean;
    Krio_HadCalculateArr(2, 0, 0, 0, thresh, mean);
    Krio_HadCalculateArr(2, 0, 0, 3, thresh, mean);
    EXPECT_EQ(thresh, t0);
    EXPECT_EQ(mean, m0);
    delete[] thresh;
    delete[] mean;
}

namespace {

struct RawTables {
    unsigned char* thresh = nullptr;
    unsigned char* mean = nullptr;
    RawTables(int radius, int percent, int offset, int step)
    {
        Krio_HadCalculateArr(radius, percent, offset, step, thresh, mean);
    }
    ~RawTables()
    {
        delete[] thresh;
        delete[] mean;
    }
};

// Output prefilled with x + 50 so that untouched samples can be told apart.
Image Prefilled(int w, int h)
{
    Image out(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) out[y * w + x] = static_cast<unsigned char>(x + 50);
    return out;
}

} // namespace

TEST(MonoImageHorRaw, BrightSamplesDarkRunsAndCopies)
{
    const int w = 12, h = 5;
    RawTables tables(1, 0, 0, 1);  // n = 1, win = 3, threshold = mean = S / 3
    Image img(w * h, 100);
    // Row 2: a dark sample at 5, and a pair of close dark samples at 8, 9.
    img[2 * w + 5] = 20;
    img[2 * w + 8] = 30;
    img[2 * w + 9] = 32;
    Image out = Prefilled(w, h);
    Krio_MonoImage_Hor_Raw(img.data(), w, h, 1, 5, out.data(), 1, 0, 100, tables.thresh, tables.mean);

    const Image before = Prefilled(w, h);
    // Rows 0 and 4 lie outside the row range max(1, 0) .. min(4, 100).
    for (int x = 0; x < w; x++) {
        EXPECT_EQ(out[x], before[x]);
        EXPECT_EQ(out[4 * w + x], before[4 * w + x]);
    }
    // Uniform rows: ends cleared, sample n untouched, the rest background.
    const Image plain = {0, 51, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0};
    EXPECT_EQ(Image(out.begin() + 1 * w, out.begin() + 2 * w), plain);
    EXPECT_EQ(Image(out.begin() + 3 * w, out.begin() + 4 * w), plain);
    // Row 2: the dark samples find bright ones within the window, so they
    // are not written; sample 9 is within the edge of sample 8 and copies it.
    const Image row2 = {0, 51, 255, 255, 255, 55, 255, 255, 58, 58, 0, 0};
    EXPECT_EQ(Image(out.begin() + 2 * w, out.begin() + 3 * w), row2);
}

TEST(MonoImageHorRaw, DarkSampleWithoutBrightNeighbourBecomesBackground)
{
    // With a large edge the bright level mean + 3e is out of reach: every
    // probe fails and the sample is set to background.
    const int w = 12, h = 5;
    RawTables tables(1, 0, 0, 1);
    Image img(w * h, 100);
    img[2 * w + 5] = 20;
    Image out = Prefilled(w, h);
    Krio_MonoImage_Hor_Raw(img.data(), w, h, 1, 10, out.data(), 1, 0, 100, tables.thresh, tables.mean);
    EXPECT_EQ(out[2 * w + 5], 255);

    // Nothing is done when the step or the window does not fit.
    Image untouched = Prefilled(w, h);
    Krio_MonoImage_Hor_Raw(img.data(), w, h, 1, 10, untouched.data(), 2, 0, 100, tables.thresh, tables.mean);
    Krio_MonoImage_Hor_Raw(img.data(), w, h, 6, 10, untouched.data(), 1, 0, 100, tables.thresh, tables.mean);
    Krio_MonoImage_Hor_Raw(img.data(), w, h, 1, 10, untouched.data(), 1, 3, 3, tables.thresh, tables.mean);
    EXPECT_EQ(untouched, Prefilled(w, h));
}

TEST(MonoImageHorizontal, DarkRunBetweenBrightPixelsBecomesInk)
{
    const int w = 80, h = 5;
    Image img(w * h, 100);
    for (int x = 30; x <= 35; x++) img[2 * w + x] = 20;
    Image out(w * h, 7);
    unsigned char* meanRow = new unsigned char[3];  // replaced
    unsigned char* markRow = nullptr;
    Krio_MonoImage_Horizontal(img.data(), w, h, 0, 8, out.data(), meanRow, markRow);
    ASSERT_NE(meanRow, nullptr);
    ASSERT_NE(markRow, nullptr);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char expected;
            if (y == 0 || y == h - 1 || x == w - 1) expected = 7;  // never touched
            else if (y == 2 && x >= 30 && x <= 35) expected = 0;
            else expected = 255;
            ASSERT_EQ(out[y * w + x], expected) << x << "," << y;
        }
    delete[] meanRow;
    delete[] markRow;
}

TEST(MonoImageHorizontal, NarrowImageIsLeftAlone)
{
    // The 64-pixel window does not fit 40 columns.
    const int w = 40, h = 4;
    std::unique_ptr<unsigned char[]> img(new unsigned char[w * h]);
    for (int i = 0; i < w * h; i++) img[i] = static_cast<unsigned char>(i);
    Image out(w * h, 7);
    unsigned char* meanRow = nullptr;
    unsigned char* markRow = nullptr;
    Krio_MonoImage_Horizontal(img.get(), w, h, 0, 8, out.data(), meanRow, markRow);
    EXPECT_EQ(out, Image(w * h, 7));
    EXPECT_EQ(meanRow, nullptr);
    EXPECT_EQ(markRow, nullptr);
}
