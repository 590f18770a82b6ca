// Skew slopes measured on character containers (0 = ink, 255 = background).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ImageFilter.h"

namespace {

struct Container {
    int w, h;
    std::vector<unsigned char> px;
    Container(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_, 255) {}
    void Ink(int x, int y) { px[(size_t)y * w + x] = 0; }
    unsigned char* data() { return px.data(); }
};

// One ink pixel per row at column x0 + slope * y (slope 0: a vertical stroke).
Container Stroke(int w, int h, int x0, int slope)
{
    Container c(w, h);
    for (int y = 0; y < h; y++) c.Ink(x0 + slope * y, y);
    return c;
}

CArray<float, float>* Values(std::initializer_list<float> v)
{
    auto* a = new CArray<float, float>;
    for (float f : v) a->Add(f);
    return a;
}

TEST(SkewAgreement, PercentOfValuesNearTheMean)
{
    struct Case {
        std::initializer_list<float> values;
        int expected;
    } cases[] = {
        {{}, 0},
        {{1.0f, 1.0f, 1.0f, 1.4f}, 75},  // mean 1.1: the 1.4 lies 0.3 away
        {{0.0f, 0.0f, 0.0f}, 100},
        {{0.0f, 1.0f}, 0},  // mean 0.5: both lie 0.5 away
    };
    for (const Case& c : cases) {
        CArray<float, float>* a = Values(c.values);
        EXPECT_EQ(GetAccArrValue(*a), c.expected) << "size " << a->GetSize();
        delete a;
    }
}

// The row-wise estimators that take two robust-mean factors; each passes them
// on in its own order, so a swap removes every slope and gives 0.
struct RowEstimator {
    const char* name;
    std::function<void(Container&, float&, float, float, int*)> run;
};

const RowEstimator kRowEstimators[] = {
    {"Hor side 0",
     [](Container& c, float& a, float f1, float f2, int* agree) {
         CPoint pt;
         Krio_GetAnglefromCharcontainer_Hor(c.data(), c.w, c.h, a, pt, 0, f1, f2, 3, agree);
     }},
    {"Hor side 1",
     [](Container& c, float& a, float f1, float f2, int* agree) {
         CPoint pt;
         Krio_GetAnglefromCharcontainer_Hor(c.data(), c.w, c.h, a, pt, 1, f1, f2, 3, agree);
     }},
    {"Hor_Private",
     // Passes f1 as the upper factor: the same slopes need the factors swapped.
     [](Container& c, float& a, float f1, float f2, int* agree) {
         CPoint pt;
         Krio_GetAnglefromCharcontainer_Hor_Private(c.data(), c.w, c.h, a, pt, f2, f1, 3, agree);
     }},
};

TEST(SkewRowEstimators, VerticalStrokeHasSlopeZeroAndFullAgreement)
{
    for (const RowEstimator& e : kRowEstimators) {
        Container c = Stroke(20, 40, 7, 0);
        float angle = -5.0f;
        int agree = -1;
        e.run(c, angle, 0.8f, 1.2f, &agree);
        EXPECT_EQ(angle, 0.0f) << e.name;
        EXPECT_EQ(agree, 100) << e.name;
    }
}

TEST(SkewRowEstimators, LeaningStrokeGivesOnePixelPerRow)
{
    for (const RowEstimator& e : kRowEstimators) {
        Container c = Stroke(60, 40, 5, 1);
        float angle = 0.0f;
        int agree = -1;
        e.run(c, angle, 0.8f, 1.2f, &agree);
        EXPECT_FLOAT_EQ(angle, 1.0f) << e.name;
        EXPECT_EQ(agree, 100) << e.name;

        // Swapped factors keep no slope inside the band.
        e.run(c, angle, 1.2f, 0.8f, nullptr);
        EXPECT_EQ(angle, 0.0f) << e.name;
    }
}

TEST(SkewRowEstimators, ContainerTooLowForTwoRowsGivesZero)
{
    Container c = Stroke(10, 3, 2, 1);
    float angle = 7.0f;
    int agree = -1;
    CPoint pt;
    Krio_GetAnglefromCharcontainer_Hor(c.data(), c.w, c.h, angle, pt, 0, 0.8f, 1.2f, 3, &agree);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(agree, 0);
}

TEST(SkewRowEstimators, RightBorderPairsStopOneStepShortOfTheBottom)
{
    // Height 40, step 4: the left side pairs rows 0 .. 36, the right side
    // only rows below 36. Moving the stroke pixel of row 36 spoils the left
    // side alone.
    Container c = Stroke(60, 40, 5, 1);
    c.px[(size_t)36 * 60 + 41] = 255;
    c.Ink(20, 36);
    CPoint pt;
    float left = 0.0f, right = 0.0f;
    int agreeLeft = -1, agreeRight = -1;
    Krio_GetAnglefromCharcontainer_Hor(c.data(), c.w, c.h, right, pt, 1, 0.8f, 1.2f, 3, &agreeRight);
    Krio_GetAnglefromCharcontainer_Hor(c.data(), c.w, c.h, left, pt, 0, 0.8f, 1.2f, 3, &agreeLeft);
    EXPECT_FLOAT_EQ(right, 1.0f);
    EXPECT_EQ(agreeRight, 100);
    EXPECT_LT(agreeLeft, 100);
}

TEST(SkewRowEstimators, HeightLimitedEstimatorTakesThePlainMean)
{
    Container c = Stroke(60, 40, 5, 1);
    CPoint pt;
    float angle = 0.0f;
    // 40 > 1.5 * 10: step 15 / 3 = 5 rows.
    Krio_GetAnglefromCharcontainerLimH_Hor(c.data(), c.w, c.h, angle, pt, 10, 0);
    EXPECT_FLOAT_EQ(angle, 1.0f);

    // One jog in row 35 shifts the left border by 10: the plain mean keeps it.
    c.px[(size_t)35 * 60 + 40] = 255;
    c.Ink(50, 35);
    Krio_GetAnglefromCharcontainerLimH_Hor(c.data(), c.w, c.h, angle, pt, 10, 0);
    // Rows 0, 5, ..., 35: 28 pairs, 7 of them end at row 35 with slope 1 + 10 / (35 - a).
    float sum = 21.0f;
    for (int a = 0; a < 35; a += 5) sum += (float)(35 - a + 10) / (float)(35 - a);
    EXPECT_NEAR(angle, sum / 28, 1e-5);
}

TEST(SkewRowEstimators, HeightLimitedEstimatorWithoutARowStepGivesZero)
{
    // A limit of 0 (or below) gives a step of 0 rows, which would never advance.
    for (int limit : {0, 1, -4}) {
        Container c = Stroke(60, 40, 5, 1);
        CPoint pt;
        float angle = 3.0f;
        Krio_GetAnglefromCharcontainerLimH_Hor(c.data(), c.w, c.h, angle, pt, limit, 0);
        EXPECT_EQ(angle, 0.0f) << "limit " << limit;
    }
}

TEST(SkewRowEstimators, BandedEstimatorUsesTheMiddleRows)
{
    // Height 40: rows 5, 7, .. below 35 are sampled; spoil all the others.
    Container c = Stroke(60, 40, 5, 1);
    for (int y : {0, 1, 2, 3, 4, 35, 36, 37, 38, 39}) {
        for (int x = 0; x < 60; x++) c.px[(size_t)y * 60 + x] = 255;
        c.Ink(59 - y, y);
    }
    for (int side : {0, 1}) {
        float angle = 0.0f;
        CPoint pt;
        GetAngleCharcontainer_Hor(c.data(), c.w, c.h, angle, pt, side);
        EXPECT_FLOAT_EQ(angle, 1.0f) << "side " << side;
    }
}

// Ink filled from row 2 down to the bottom border b(x).
Container BottomProfile(int w, int h, const std::function<int(int)>& b)
{
    Container c(w, h);
    for (int x = 0; x < w; x++)
        for (int y = 2; y <= b(x); y++) c.Ink(x, y);
    return c;
}

TEST(SkewColumnEstimators, CornerCutKeepsTheLongerSide)
{
    // Slope 0.25 up to column 40, then the border turns upward steeply.
    auto bend = [](int x) { return x <= 40 ? 10 + x / 4 : 20 - (x - 40); };
    Container right = BottomProfile(60, 40, bend);
    Container left = BottomProfile(60, 40, [&](int x) { return bend(59 - x); });

    CPoint pt;
    float angle = 0.0f;
    int used = 0;
    // Corner right of the middle: columns 0 .. 40 are kept.
    Krio_GetAnglefromCharcontainer(right.data(), right.w, right.h, angle, pt, used, 2);
    EXPECT_EQ(used, 40);
    EXPECT_FLOAT_EQ(angle, 0.25f);
    // Mirrored: corner at 19, columns 19 .. 59 kept, used width 59 - 19.
    Krio_GetAnglefromCharcontainer(left.data(), left.w, left.h, angle, pt, used, 2);
    EXPECT_EQ(used, 40);
    EXPECT_FLOAT_EQ(angle, -0.25f);

    Krio_GetAnglefromCharcontainer(right.data(), right.w, right.h, angle, pt);
    EXPECT_FLOAT_EQ(angle, 0.25f);
    Krio_GetAnglefromCharcontainer(left.data(), left.w, left.h, angle, pt);
    EXPECT_FLOAT_EQ(angle, -0.25f);
}

TEST(SkewColumnEstimators, CornerCutHalfWidthBoundary)
{
    // A bottom border falling 1 row per 4 columns up to column k and rising 1
    // row per 2 columns after it; the corner is found at column k + 1. The kept
    // side decides the sign of the slope. The seven-argument form compares the
    // corner with (to - from) / 2 = 29, the five-argument form with width / 2 = 30.
    const struct {
        int bend;
        int used;  // seven-argument form
        bool leftKept7, leftKept5;
    } cases[] = {
        {28, 30, false, false},  // corner 29: right side in both forms
        {29, 30, true, false},   // corner 30: above 29, not above 30
        {30, 31, true, true},    // corner 31
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bend);
        const int k = c.bend;
        Container img = BottomProfile(60, 40, [k](int x) { return x <= k ? 10 + x / 4 : 10 + k / 4 - (x - k) / 2; });
        CPoint pt;
        float angle = 0.0f;
        int used = 0;
        Krio_GetAnglefromCharcontainer(img.data(), img.w, img.h, angle, pt, used, 2);
        EXPECT_EQ(used, c.used);
        EXPECT_NEAR(angle, c.leftKept7 ? 0.25f : -0.5f, 0.02f);
        Krio_GetAnglefromCharcontainer(img.data(), img.w, img.h, angle, pt);
        EXPECT_NEAR(angle, c.leftKept5 ? 0.25f : -0.5f, 0.02f);
    }
}

TEST(SkewColumnEstimators, LastStepOfColumnsIsNeverSampled)
{
    // Bottom border 5 + x over 40 columns (step 4), lowered by 3 rows in
    // columns 36..39. Pairs end before column end - s (40 - 4 = 36 over the
    // whole width), so the step never enters a slope: the angle stays 1.
    Container img = BottomProfile(40, 50, [](int x) { return 5 + x + (x >= 36 ? 3 : 0); });
    CPoint pt;
    float angle = 0.0f;
    int used = 0;
    Krio_GetAnglefromCharcontainer(img.data(), img.w, img.h, angle, pt, used, 2);
    EXPECT_FLOAT_EQ(angle, 1.0f);
    Krio_GetAnglefromCharcontainer(img.data(), img.w, img.h, angle, pt);
    EXPECT_FLOAT_EQ(angle, 1.0f);
}

TEST(SkewColumnEstimators, AutomaticSideTakesTheBottomOnEqualGaps)
{
    // Top border steps from row 3 to row 5 (top gaps 120 in all); the bottom
    // border is flat at row 15 (bottom gaps 30 * 4 = 120).
    auto build = [](bool bLowerLastColumn) {
        Container c(30, 20);
        for (int x = 0; x < 30; x++) {
            int top = x < 15 ? 3 : 5;
            int bottom = bLowerLastColumn && x == 29 ? 16 : 15;
            for (int y = top; y <= bottom; y++) c.Ink(x, y);
        }
        return c;
    };
    CPoint pt;
    float angle = 0.0f, topAngle = 0.0f;
    int used = 0;
    Container tie = build(false);
    Krio_GetAnglefromCharcontainer(tie.data(), tie.w, tie.h, topAngle, pt, used, 1);
    ASSERT_GT(topAngle, 0.05f);
    Krio_GetAnglefromCharcontainer(tie.data(), tie.w, tie.h, angle, pt, used, 0);
    EXPECT_EQ(angle, 0.0f);  // bottom border: flat
    Krio_GetAnglefromCharcontainer(tie.data(), tie.w, tie.h, angle, pt);
    EXPECT_EQ(angle, 0.0f);

    // Bottom gaps 119 < 120: the top border is taken.
    Container top = build(true);
    Krio_GetAnglefromCharcontainer(top.data(), top.w, top.h, angle, pt, used, 0);
    EXPECT_FLOAT_EQ(angle, topAngle);
    EXPECT_EQ(used, 30);
}

TEST(SkewColumnEstimators, EmptyContainerWidthGivesZero)
{
    CPoint pt;
    float angle = 4.0f;
    int used = -1;
    unsigned char dummy = 0;
    Krio_GetAnglefromCharcontainer(&dummy, 0, 1, angle, pt, used, 0);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(used, 0);
}

TEST(SkewCentroidEstimators, SlopeBetweenTheBandCentroids)
{
    // Column bands of a 40 x 20 container (step 2): left ink in row 5,
    // right ink in row 9; sampled columns 0, 2, .. 8 and 30, 32, .. 38.
    Container cols(40, 20);
    for (int x = 0; x < 10; x++) cols.Ink(x, 5);
    for (int x = 30; x < 40; x++) cols.Ink(x, 9);
    float angle = 0.0f;
    EXPECT_EQ(GetAnglefromCharcontainer_Q(cols.data(), cols.w, cols.h, angle), 4);
    EXPECT_FLOAT_EQ(angle, 4.0f / 30.0f);  // centroids (4, 5) and (34, 9)

    // Row bands of a 20 x 40 container (step 2): rows 5, 7, .. 13 and 25, 27, .. 33.
    Container rows(20, 40);
    for (int y = 5; y < 15; y++) rows.Ink(3, y);
    for (int y = 25; y < 35; y++) rows.Ink(7, y);
    EXPECT_EQ(GetAnglefromCharcontainer_Hor_Q(rows.data(), rows.w, rows.h, angle), 4);
    EXPECT_FLOAT_EQ(angle, 4.0f / 20.0f);  // centroids (3, 9) and (7, 29)
}

TEST(SkewCentroidEstimators, CentroidsSharingTheDividingCoordinateGiveZero)
{
    // No ink: both centroids are (0, 0).
    Container blank(40, 40);
    float angle = 9.0f;
    EXPECT_EQ(GetAnglefromCharcontainer_Q(blank.data(), blank.w, blank.h, angle), 0);
    EXPECT_EQ(angle, 0.0f);
    angle = 9.0f;
    EXPECT_EQ(GetAnglefromCharcontainer_Hor_Q(blank.data(), blank.w, blank.h, angle), 0);
    EXPECT_EQ(angle, 0.0f);

}

} // namespace
