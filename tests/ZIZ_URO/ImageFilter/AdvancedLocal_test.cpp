// Local enhancement, directional statistics, background estimation, the
// ratio-power enhancers, the inverse-square filter and the edge marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ImageFilter.h"

namespace {

std::vector<unsigned char> Random(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> v((size_t)w * h);
    for (auto& p : v) p = (unsigned char)(gen() & 255);
    return v;
}

TEST(LocalEnhancement, BranchesOnTheHalfOpenWindow)
{
    // r = 1 on a 3 x 3 image: only the centre is processed, with the window
    // rows 0 .. 1 and columns 0 .. 1. The bottom row and the right column
    // (255) lie outside that window.
    struct Case {
        unsigned char tl, tr, bl, centre;
        int T;
        int expected;
    } cases[] = {
        {100, 110, 120, 105, 20, 108},  // max - mean = 12 <= T: the mean
        {0, 200, 200, 120, 20, 130},    // |mean - p| = 10 < T: the mean
        {0, 200, 200, 50, 10, 25},      // darker than the mean: (p + min) >> 1
        {255, 0, 0, 100, 10, 177},      // brighter than the mean: (p + max) >> 1
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> img = {c.tl, c.tr, 255, c.bl, c.centre, 255, 255, 255, 255};
        std::vector<unsigned char> out(9, 1);
        Krio_8Bit_Local_enhancement(img.data(), 3, 3, 1, c.T, out.data());
        EXPECT_EQ(out[4], c.expected) << (int)c.centre;
        for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(out[i], img[i]) << i;
    }
}

TEST(LocalEnhancement, RadiusZeroAndOversizedWindows)
{
    std::vector<unsigned char> img = Random(8, 8, 1), out(64, 42);
    Krio_8Bit_Local_enhancement(img.data(), 8, 8, 0, 10, out.data());
    EXPECT_EQ(out, std::vector<unsigned char>(64, 42));
    Krio_8Bit_Local_enhancement(img.data(), 8, 8, 4, 10, out.data());  // 4 >= 8 - 4
    EXPECT_EQ(out, img);
    std::vector<unsigned char> wide = Random(6, 20, 2), wout(120, 0);
    Krio_8Bit_Local_enhancement(wide.data(), 6, 20, 3, 10, wout.data());  // 2r >= width
    EXPECT_EQ(wout, wide);
    std::vector<unsigned char> flat(100, 77), fout(100, 0);
    Krio_8Bit_Local_enhancement(flat.data(), 10, 10, 2, 5, fout.data());
    EXPECT_EQ(fout, flat);
}

// Brute-force reference of one direction: window of L pixels from (x, y)
// stepping (dx, dy), clipped at the border.
void DirectionRef(const std::vector<unsigned char>& img, int w, int h, int L, int dx, int dy, int x, int y,
                  int& ave, int& mx, int& mn)
{
    int sum = 0, n = 0;
    mx = 0;
    mn = 255;
    for (int i = 0; i < L; i++) {
        int xx = x + dx * i, yy = y + dy * i;
        if (xx < 0 || xx >= w || yy < 0 || yy >= h) break;
        int v = img[(size_t)yy * w + xx];
        sum += v;
        n++;
        mx = std::max(mx, v);
        mn = std::min(mn, v);
    }
    ave = sum / n;
}

struct Planes {
    std::vector<std::vector<unsigned char>> p;
    explicit Planes(size_t n) : p(12, std::vector<unsigned char>(n, 3)) {}
    void Run(std::vector<unsigned char>& img, int w, int h, int n)
    {
        CalAveMaxMinUpg(img.data(), w, h, n, p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(),
                        p[5].data(), p[6].data(), p[7].data(), p[8].data(), p[9].data(), p[10].data(),
                        p[11].data());
    }
};

TEST(DirectionalStatistics, MatchBruteForceWindows)
{
    // Small grey range so that extremes repeat and leave windows often.
    struct Case {
        int w, h, n;
    } cases[] = {{17, 13, 1}, {17, 13, 4}, {17, 13, 13}, {17, 13, 40}, {3, 10, 6}};
    const int dirs[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    for (const Case& c : cases) {
        std::vector<unsigned char> img = Random(c.w, c.h, 9);
        for (auto& v : img) v = (unsigned char)(v % 6 * 40);
        Planes pl((size_t)c.w * c.h);
        pl.Run(img, c.w, c.h, c.n);
        int L = std::min(c.n, c.h);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                for (int d = 0; d < 4; d++) {
                    int ave, mx, mn;
                    DirectionRef(img, c.w, c.h, L, dirs[d][0], dirs[d][1], x, y, ave, mx, mn);
                    size_t i = (size_t)y * c.w + x;
                    ASSERT_EQ(pl.p[3 * d][i], ave) << c.w << "x" << c.h << " n " << c.n << " dir " << d + 1;
                    ASSERT_EQ(pl.p[3 * d + 1][i], mx) << c.w << "x" << c.h << " n " << c.n << " dir " << d + 1;
                    ASSERT_EQ(pl.p[3 * d + 2][i], mn) << c.w << "x" << c.h << " n " << c.n << " dir " << d + 1;
                }
        if (c.n == 1) {
            for (const auto& plane : pl.p) EXPECT_EQ(plane, img);
        }
    }
}

TEST(DirectionalStatistics, NoWindowWritesNothing)
{
    std::vector<unsigned char> img = Random(5, 5, 4);
    Planes pl(25);
    pl.Run(img, 5, 5, 0);
    for (const auto& plane : pl.p) EXPECT_EQ(plane, std::vector<unsigned char>(25, 3));
}

TEST(Background, WorkedPixelsOfASmallRamp)
{
    // n = 3 on
    //   10 20 30
    //   40 50 60
    //   70 80 90
    // Centre: right {50, 60}, up {20, 50}, left {40, 50}, down {50, 80}:
    // lo 20, hi 80, t = (80 + 50) >> 1 = 65, 20 + 235 * 30 / 46 = 173.26.
    struct Case {
        int x, y, thr, expected;
    } cases[] = {
        {1, 1, 0, 173}, {1, 1, 10, 173},  // spreads of 10 are not below 10
        {1, 1, 11, 255},                  // the right window varies by 10 < 11
        {2, 2, 0, 255},                   // 90 > t = (90 + 80) >> 1
        {0, 0, 0, 10},                    // the pixel is the smallest minimum
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> img = {10, 20, 30, 40, 50, 60, 70, 80, 90}, out(9, 0);
        DS_8Bit_FindBackground(img.data(), 3, 3, 3, c.thr, out.data());
        EXPECT_EQ(out[c.y * 3 + c.x], c.expected) << c.x << "," << c.y << " thr " << c.thr;
    }
}

TEST(Background, FlatImages)
{
    std::vector<unsigned char> img(40, 90), out(40, 0);
    DS_8Bit_FindBackground(img.data(), 8, 5, 3, 0, out.data());
    EXPECT_EQ(out, img);  // thr 0: nothing is flat enough; q = 0 keeps the value
    DS_8Bit_FindBackground(img.data(), 8, 5, 3, 1, out.data());
    EXPECT_EQ(out, std::vector<unsigned char>(40, 255));
}

TEST(RatioPower, FlatImagesAndPowers)
{
    struct Case {
        int p;
        unsigned char expected;
    } cases[] = {{0, 253}, {1, 251}};  // 255 / 257.001 = 0.99222, squared 0.98449
    for (const Case& c : cases) {
        for (int form = 0; form < 2; form++) {
            const int w = 70, h = 12;
            std::vector<unsigned char> img((size_t)w * h, 255), out((size_t)w * h, 0);
            if (form == 0)
                DS_8Bit_Dat4_(img.data(), w, h, 0, c.p, out.data());
            else
                DS_8Bit_Dat4(img.data(), w, h, 0, c.p, out.data());
            EXPECT_EQ(img, std::vector<unsigned char>((size_t)w * h, c.expected)) << form << " p " << c.p;
            EXPECT_EQ(out, std::vector<unsigned char>((size_t)w * h, c.expected)) << form << " p " << c.p;
        }
    }
}

TEST(RatioPower, OutputIsTheDarkerOfImageAndItsMean)
{
    // A dark dot in a flat field: the rewritten dot stays darker than its
    // radius-2 mean, its neighbours take the mean pulled down by the dot.
    const int w = 30, h = 15;
    std::vector<unsigned char> img((size_t)w * h, 200), out((size_t)w * h, 0);
    img[(size_t)7 * w + 15] = 20;
    DS_8Bit_Dat4_(img.data(), w, h, 0, 0, out.data());
    std::vector<unsigned char> mean((size_t)w * h);
    DS_8Bit_AverRadius(img.data(), w, h, 2, mean.data());
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], std::min(mean[i], img[i])) << i;
    EXPECT_LT(out[(size_t)7 * w + 15], out[(size_t)7 * w + 16]);
    EXPECT_LT(out[(size_t)7 * w + 16], out[0]);
}

TEST(RatioPower, NegativeScaleIsRefused)
{
    std::vector<unsigned char> img(20, 100), out(20, 5);
    DS_8Bit_Dat4_(img.data(), 5, 4, -1, 0, out.data());
    EXPECT_EQ(img, std::vector<unsigned char>(20, 100));
    EXPECT_EQ(out, std::vector<unsigned char>(20, 5));
}

TEST(InverseSquare, FlatImagesGiveAboutTheCubeOver256)
{
    struct Case {
        unsigned char v;
        int k;
        int expected;
    } cases[] = {{10, 0, 3}, {10, 1, 1}, {30, 0, 105}, {30, 1, 52}, {41, 0, 255}, {41, 1, 134}};
    for (const Case& c : cases)
        for (int r : {1, 2}) {
            const int w = 15, h = 11;
            std::vector<unsigned char> img((size_t)w * h, c.v), out((size_t)w * h, 0);
            DS_8Bit_Test1(img.data(), w, h, r, c.k, 0, 0, 0, out.data());
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    bool band = x < r || y < r || x >= w - r || y >= h - r;
                    ASSERT_EQ(out[(size_t)y * w + x], band ? c.v : c.expected)
                        << (int)c.v << " k " << c.k << " r " << r << " at " << x << "," << y;
                }
        }
}

TEST(EdgeMarker, DarkerNeighbourCountAndContrast)
{
    // Centre 100 of a 3 x 3 image; c darker neighbours of 50, the others 150.
    struct Case {
        int darker, thr, expected;
    } cases[] = {
        {0, 0, 255},    // uniform or brighter: c = 0
        {2, 0, 255},
        {3, 75, 0},     // 250 / 5 + 150 / 3 = 100
        {4, 100, 0},    // 200 / 4 + 200 / 4 = 100
        {4, 101, 255},
        {6, 100, 0},    // 100 / 2 + 300 / 6 = 100
        {7, 0, 255},    // seven or eight darker: never an edge
        {8, 0, 255},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> img(9, 150), out(9, 9);
        img[4] = 100;
        int order[8] = {0, 1, 2, 3, 5, 6, 7, 8};
        for (int i = 0; i < c.darker; i++) img[order[i]] = 50;
        Krio_DS_GetEdge(img.data(), 3, 3, c.thr, out.data());
        EXPECT_EQ(out[4], c.expected) << c.darker << " thr " << c.thr;
        for (int i : order) EXPECT_EQ(out[i], 9) << "border " << i;
    }
}

TEST(EdgeMarker, UniformAreaAndLowImages)
{
    std::vector<unsigned char> img(30, 60), out(30, 0);
    Krio_DS_GetEdge(img.data(), 6, 5, -10, out.data());
    for (int y = 1; y < 4; y++)
        for (int x = 1; x < 5; x++) EXPECT_EQ(out[(size_t)y * 6 + x], 255);
    std::vector<unsigned char> low(12, 0), lout(12, 4);
    Krio_DS_GetEdge(low.data(), 6, 2, 0, lout.data());
    EXPECT_EQ(lout, std::vector<unsigned char>(12, 4));
}

} // namespace
