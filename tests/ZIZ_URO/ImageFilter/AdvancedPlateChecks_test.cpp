// Plate accuracy and the open-right character test.
#include <gtest/gtest.h>

#include <vector>

#include "ImageFilter.h"

namespace {

struct Reading {
    std::vector<float> recog, error;
};

TEST(PlateAccuracy, WorkedReadings)
{
    struct Case {
        const char* name;
        Reading r;
        int expected1, expected2;
        float size;
        int expected;
    } cases[] = {
        // All values <= 10, no error, count as expected, size 14: 100 - 8 / 4.
        {"clean", {{1, 2, 8.7f, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0, 0}}, 7, 8, 14.0f, 98},
        {"clean, large size", {{1, 2, 8.7f, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0, 0}}, 7, 8, 30.0f, 98},
        // Six values of 5 and one of 30 (score 90), errors 0.5, size 12 (Z 87.5):
        // (180 + 591.43 + 200 + 87.5 + 598.5) / 17 - 30 * 5 / 20 = 89.996.
        {"one weak character", {{5, 5, 5, 30, 5, 5, 5}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}}, 7, 8, 12.0f,
         89},
        // Seven markers: K = -700.
        {"markers only", {{200, 200, 200, 200, 200, 200, 200}, {0, 0, 0, 0, 0, 0, 0}}, 7, 8, 20.0f, 0},
        // Five characters and one marker against 7 or 8: K = (5 - 2) / 5 * 100 = 60,
        // (20 + 6 * 85 + 120 + 100 + 600) / 17 - 5 - 5 * 5 / 20 = 73.16.
        {"short reading", {{1, 2, 3, 200, 4, 5}, {0, 0, 0, 0, 0, 0}}, 7, 8, 20.0f, 73},
        // Negative recognition values leave M at 0.
        {"negative values", {{-3, -1, -2, -5, -4, -6, -7}, {0, 0, 0, 0, 0, 0, 0}}, 7, 8, 20.0f, 100},
    };
    for (Case& c : cases) {
        int n = (int)c.r.recog.size();
        EXPECT_EQ(GetAccurencyPlate_AAA(c.r.recog.data(), c.r.error.data(), n, c.expected1, c.expected2, false,
                                        c.size),
                  c.expected)
            << c.name;
        EXPECT_EQ(GetAccurencyPlate_AAA(c.r.recog.data(), c.r.error.data(), n, c.expected1, c.expected2, true,
                                        c.size),
                  c.expected)
            << c.name << " (flag set)";
    }
}

TEST(PlateAccuracyDeathTest, EmptyReadingStops)
{
    float v = 1.0f, e = 0.0f;
    EXPECT_DEATH(GetAccurencyPlate_AAA(&v, &e, 0, 7, 8, false, 20.0f), "length > 0");
}

// A w x h ring of ink (1) one pixel inside the image border: columns 1 and
// w - 2, rows 1 and h - 2.
struct Ring {
    int w, h;
    std::vector<unsigned char> px;
    Ring(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_, 0)
    {
        for (int y = 1; y <= h - 2; y++) px[(size_t)y * w + 1] = px[(size_t)y * w + w - 2] = 1;
        for (int x = 1; x <= w - 2; x++) px[(size_t)w + x] = px[(size_t)(h - 2) * w + x] = 1;
    }
    void Clear(int x, int y) { px[(size_t)y * w + x] = 0; }
    void Ink(int x, int y) { px[(size_t)y * w + x] = 1; }
};

TEST(OpenCharacter, GapInTheRightStrokeWithinTheBand)
{
    // 10 x 12: band rows 3 .. 9, seed column 5, right stroke at column 8.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> clear, ink;
        int expected;
    } cases[] = {
        {"closed ring", {}, {}, 0},
        {"gap in the band", {{8, 5}}, {}, 1},
        {"gap on the band's last row", {{8, 9}}, {}, 1},
        {"gap above the band", {{8, 2}}, {}, 0},
        {"gap below the band", {{8, 10}}, {}, 0},
        {"gap in the left stroke", {{1, 5}}, {}, 0},
        {"seed column inked across the band", {{8, 5}}, {{5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}, {5, 9}}, 0},
        // The way to the gap leads up and down around a bar inside the band.
        {"winding path", {{8, 8}}, {{6, 4}, {6, 5}, {6, 6}, {6, 7}, {6, 8}, {6, 9}}, 1},
    };
    for (const Case& c : cases) {
        Ring ring(10, 12);
        for (auto p : c.clear) ring.Clear(p.first, p.second);
        for (auto p : c.ink) ring.Ink(p.first, p.second);
        char ch = '0';
        EXPECT_EQ(is_0_O_ok_orC(ring.px.data(), ring.w, ring.h, ch), c.expected) << c.name;
        EXPECT_EQ(ch, c.expected ? 'C' : '0') << c.name;
    }
}

TEST(OpenCharacter, SmallestExaminedSize)
{
    struct Case {
        int w, h, expected;
    } cases[] = {{8, 8, 1}, {7, 8, 0}, {8, 7, 0}};
    for (const Case& c : cases) {
        std::vector<unsigned char> blank((size_t)c.w * c.h, 0);
        char ch = 'O';
        EXPECT_EQ(is_0_O_ok_orC(blank.data(), c.w, c.h, ch), c.expected) << c.w << "x" << c.h;
        EXPECT_EQ(ch, c.expected ? 'C' : 'O') << c.w << "x" << c.h;
    }
}

} // namespace
