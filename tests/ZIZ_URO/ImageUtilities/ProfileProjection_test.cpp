// Projection profiles, their smoothing and maxima, the plate border and the
// left and right limits of a character row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageUtilities.h"
#include "ProfileTestImages.h"

using ptest::Image;
using ptest::MakeChar;

namespace {

class ProjectionTest : public ::testing::Test {
protected:
    CImageUtility util;
};

// ---------------------------------------------------------------------------
// Profiles

TEST_F(ProjectionTest, RowProfileDividesByTheCallersWidth)
{
    // Rectangle columns 2..5 on a 4-wide image: only columns 2 and 3 exist.
    Image img(4, 3, 100);
    std::vector<int> prof(3, -1);
    util.Krio_HHistogramArea(img.data(), 4, 3, CRect(2, 0, 6, 2), prof.data(), 3);
    EXPECT_EQ(prof[0], 50);
    EXPECT_EQ(prof[1], 50);
    EXPECT_EQ(prof[2], 0) << "rows outside the rectangle are zeroed";
}

TEST_F(ProjectionTest, ColumnProfileClampsTheRectangle)
{
    Image img(5, 4, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) img.at(x, y) = (unsigned char)(10 * x + y);
    std::vector<int> prof(5, -1);
    util.Krio_VHistogramArea(img.data(), 5, 4, CRect(-3, 1, 9, 3), prof.data(), 5);
    // Rows 1 and 2 of every column: (10x + 1 + 10x + 2) / 2.
    for (int x = 0; x < 5; x++) EXPECT_EQ(prof[x], (20 * x + 3) / 2) << x;

    // Inside the image the right edge is exclusive: columns 1..2 only, the
    // profile longer than the image.
    std::vector<int> wide(8, -1);
    util.Krio_VHistogramArea(img.data(), 5, 4, CRect(1, 0, 3, 4), wide.data(), 8);
    EXPECT_EQ(wide, (std::vector<int>{0, 11, 21, 0, 0, 0, 0, 0}));
}

TEST(ProjectionDeathTest, RowProfilePreconditions)
{
    CImageUtility util;
    Image img(4, 4, 1);
    std::vector<int> prof(4);
    EXPECT_DEATH(util.Krio_HHistogramArea(img.data(), 4, 4, CRect(2, 0, 2, 4), prof.data(), 4), "rect.Width\\(\\)>0");
    EXPECT_DEATH(util.Krio_HHistogramArea(img.data(), 4, 4, CRect(0, 0, 4, 4), prof.data(), 2),
                 "y > -1 && y < hsize");
}

TEST_F(ProjectionTest, SmoothingShrinksItsWindowAtTheEnds)
{
    std::vector<int> five = {10, 20, 30, 40, 50};
    EXPECT_EQ(util.Krio_SmoothGraph(five.data(), 2, 5), 0);
    EXPECT_EQ(five, (std::vector<int>{10, 20, 30, 40, 50}));
    EXPECT_EQ(util.Krio_SmoothGraph(five.data(), 0, 5), 1);
    EXPECT_EQ(five, (std::vector<int>{10, 20, 30, 40, 50}));

    std::vector<int> six = {10, 20, 30, 40, 50, 61};
    CArray<int, int&> arr;
    arr.SetSize(6);
    for (int i = 0; i < 6; i++) arr[i] = six[i];
    EXPECT_EQ(util.Krio_SmoothGraph(six.data(), 2, 6), 1);
    // Means of 0..2, 0..3, 0..4, 1..5, 2..5, 3..5 (truncated).
    EXPECT_EQ(six, (std::vector<int>{20, 25, 30, 40, 45, 50}));
    EXPECT_EQ(util.Krio_SmoothGraph(arr, 2), 1);
    for (int i = 0; i < 6; i++) EXPECT_EQ(arr[i], six[i]);
}

// ---------------------------------------------------------------------------
// Maxima

TEST_F(ProjectionTest, AmplitudeOfHandComputedProfiles)
{
    struct Case {
        const char* name;
        std::vector<int> prof;
        int expect;
    };
    const std::vector<Case> cases = {
        // Peaks at 1 and 3, valley at 2: s = 1 + |5-20| + |5-30| = 41; (41 + 1) / 3.
        {"peaks and valley", {10, 20, 5, 30, 0, 0}, 14},
        // Lone valley at 2: s = 1 + max(5, 12) - 0 = 13; (13 + 1) / 2.
        {"lone valley", {10, 5, 0, 5, 10, 12}, 7},
        {"flat", {7, 7, 7, 7, 7, 7}, 1},
        // A drop of 1 is not above the minimum drop: no peak.
        {"small drops", {1, 2, 3, 2, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        std::vector<int> p = c.prof;
        int drop = 1;
        EXPECT_EQ(util.Krio_GetMaxCucDai_H(p.data(), (int)p.size(), CRect(0, 0, (int)p.size(), 0), drop), c.expect)
            << c.name;
    }
    int drop = 1;
    EXPECT_EQ(util.Krio_GetMaxCucDai_H(nullptr, 0, CRect(0, 0, 0, 0), drop), 0);
}

TEST_F(ProjectionTest, FirstMaximumOfAStepFromEitherSide)
{
    // Forward: amplitude of [0, 10) is 46; the rise at 4 exceeds it one step later.
    std::vector<int> up(20, 100);
    for (int i = 0; i < 4; i++) up[i] = 10;
    EXPECT_EQ(util.Krio_GetFirstCucDai(up.data(), 20, 0, 9, 1), 5);
    // Backward over the mirrored step: amplitude 1, result one inside the rise.
    std::vector<int> down(20, 100);
    for (int i = 16; i < 20; i++) down[i] = 10;
    EXPECT_EQ(util.Krio_GetFirstCucDai(down.data(), 20, 20, 11, 1), 14);
    // Backward from the right end: 100, a rise to 110, a fall to 103. The
    // amplitude of entries 10..19 is 4; the fall lands 3 from the reference
    // 100, not above 0.85 x 4, so it ends the rise, and the flat rest never
    // rises again: no maximum.
    std::vector<int> bump(20, 103);
    bump[18] = 110;
    bump[19] = 100;
    EXPECT_EQ(util.Krio_GetFirstCucDai(bump.data(), 20, 20, 11, 1), 0);
    // A flat profile has no maximum in either direction.
    std::vector<int> flat(20, 60);
    EXPECT_EQ(util.Krio_GetFirstCucDai(flat.data(), 20, 0, 9, 1), 0);
    EXPECT_EQ(util.Krio_GetFirstCucDai(flat.data(), 20, 20, 11, 1), 0);
}

TEST(ProjectionDeathTest, FirstMaximumPreconditions)
{
    CImageUtility util;
    std::vector<int> p(10, 1);
    EXPECT_DEATH(util.Krio_GetFirstCucDai(p.data(), 10, 1, 0, 1), "begin>=2");
    EXPECT_DEATH(util.Krio_GetFirstCucDai(p.data(), 10, 9, 9, 1), "end\\+1<hsize");
    int low = 0, high = 0;
    EXPECT_DEATH(util.Krio_ReCalHistogram_1(p.data(), 1, low, high), "hsize > 1");
}

TEST_F(ProjectionTest, BorderCutsTrimTheDarkEnds)
{
    // Dark ends 0..2 and 17..19 around a bright plateau.
    std::vector<int> p(20, 150);
    for (int i : {0, 1, 2, 17, 18, 19}) p[i] = 20;
    int low = -1, high = -1;
    util.Krio_ReCalHistogram_Big(p.data(), 20, low, high);
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 16);

    std::vector<int> flat(20, 80);
    util.Krio_ReCalHistogram_Big(flat.data(), 20, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 19);

    // The variant clears the dark ends and cuts at their innermost entries.
    std::vector<int> q = p;
    util.Krio_ReCalHistogram_1(q.data(), 20, low, high);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 17);
    for (int i = 0; i < 20; i++) EXPECT_EQ(q[i], (i <= 2 || i >= 17) ? 0 : 150) << i;

    // Too short for the maximum scans: the whole profile, no stop.
    std::vector<int> tiny = {5, 200, 5};
    util.Krio_ReCalHistogram_Big(tiny.data(), 3, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 2);
}

// ---------------------------------------------------------------------------
// Plate border

// 120 x 40 grey plate: dark surround (30), bright plate at columns 10..109
// and rows 6..33 (180), seven dark characters (40) on it.
Image DrawnPlate()
{
    Image img(120, 40, 30);
    img.Fill(10, 6, 109, 33, 180);
    for (int k = 0; k < 7; k++) img.Fill(16 + 13 * k, 12, 16 + 13 * k + 6, 27, 40);
    return img;
}

TEST_F(ProjectionTest, BorderOfADrawnPlate)
{
    // The smoothed edges put each cut on the first dark row or column
    // outside the plate: the border is the plate grown by one pixel.
    Image img = DrawnPlate();
    for (float angle : {0.0f, 3.0f, -3.0f}) {
        CRect rc(-1, -1, -1, -1);
        ASSERT_EQ(util.Krio_GetBorderPlate(img.data(), img.w, img.h, rc, angle), 1);
        EXPECT_EQ(rc.left, 9) << angle;
        EXPECT_EQ(rc.right, 110) << angle;
        EXPECT_EQ(rc.top, 5) << angle;
        EXPECT_EQ(rc.bottom, 34) << angle;
    }
}

TEST_F(ProjectionTest, BorderOfAFullHeightPlateKeepsTheShearOutOfTopAndBottom)
{
    Image img(120, 40, 30);
    img.Fill(10, 0, 109, 39, 180);
    for (int k = 0; k < 7; k++) img.Fill(16 + 13 * k, 12, 16 + 13 * k + 6, 27, 40);
    CRect rc;
    ASSERT_EQ(util.Krio_GetBorderPlate(img.data(), 120, 40, rc, 0.0f), 1);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.bottom, 39);
    // 3 degrees: shear shift (int)(tan(3 * 3.14 / 180) * 120) = 6, margin 3.
    ASSERT_EQ(util.Krio_GetBorderPlate(img.data(), 120, 40, rc, 3.0f), 1);
    EXPECT_EQ(rc.top, 3);
    EXPECT_EQ(rc.bottom, 36);
}

TEST_F(ProjectionTest, BorderSizeLimitsAndTheNoSearchAngle)
{
    Image img = DrawnPlate();
    CRect rc(1, 2, 3, 4);
    EXPECT_EQ(util.Krio_GetBorderPlate(img.data(), 120, 40, rc, 1000.0f), 1);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 119);
    EXPECT_EQ(rc.bottom, 39);

    Image small(10, 30, 100);
    rc = CRect(1, 2, 3, 4);
    EXPECT_EQ(util.Krio_GetBorderPlate(small.data(), 10, 30, rc, 0.0f), 0);
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.bottom, 4);
    Image low(30, 8, 100);
    EXPECT_EQ(util.Krio_GetBorderPlate(low.data(), 30, 8, rc, 0.0f), 0);
    Image least(11, 9, 100);
    EXPECT_EQ(util.Krio_GetBorderPlate(least.data(), 11, 9, rc, 0.0f), 1);
}

// ---------------------------------------------------------------------------
// Row limits

// Binary plate 100 x 40 (ink 0) with a row of four characters, 16 high and
// 10 wide, at columns 30..69 and rows 12..27; tall bands are added per case.
class RowLimitsTest : public ProjectionTest {
protected:
    Image img{100, 40, 255};
    CCharacterObjArr row;

    void SetUp() override
    {
        for (int k = 0; k < 4; k++) {
            CCharacterObj o = MakeChar(30 + 10 * k, 12, 38 + 10 * k, 27);
            row.Add(o);
            img.Fill(30 + 10 * k, 12, 38 + 10 * k, 27, 0);
        }
        row.m_fCharHeight = 16;
        row.m_fCharWidth = 10;
        row.m_nLeft = 30;
        row.m_nRight = 69;
        row.m_nTop = 12;
        row.m_nBottom = 27;
    }
    // Vertical ink band over rows 2..37 (a run of 36 rows through the row's band).
    void Band(int x0, int x1) { img.Fill(x0, 2, x1, 37, 0); }
};

TEST_F(RowLimitsTest, BandCases)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> bands;
        int useLines;
        int left, right;
    };
    const std::vector<Case> cases = {
        {"nothing limits the row", {}, 1, 0, 100},
        {"wide bands on both sides", {{15, 19}, {80, 84}}, 0, 19, 80},
        {"one and two columns are never enough", {{18, 18}, {15, 16}, {80, 80}, {83, 84}}, 1, 0, 100},
        {"three columns on the left are never enough", {{17, 19}}, 1, 0, 100},
        {"three columns on the right pass the line test", {{80, 82}}, 1, 0, 80},
        {"without line tests three columns do not limit", {{80, 82}}, 0, 0, 100},
        // Without line tests a band must be wider than Bmax = 3: on the left
        // N counts the band's columns less one, on the right all of them.
        {"without line tests four columns on the left do not limit", {{16, 19}}, 0, 0, 100},
        {"without line tests five columns on the left limit", {{15, 19}}, 0, 19, 100},
        {"without line tests four columns on the right limit", {{80, 83}}, 0, 0, 80},
        {"a rejected band does not end the walk", {{75, 76}, {85, 89}}, 0, 0, 85},
        // The first band that limits ends the walk: a second one further out
        // is never reached, by the width test or by the line test.
        {"the innermost wide band limits on the left", {{5, 9}, {15, 19}}, 0, 19, 100},
        {"the innermost wide band limits on the right", {{80, 84}, {90, 94}}, 0, 0, 80},
        {"the innermost band that passes the line test limits on the left", {{6, 9}, {16, 19}}, 1, 19, 100},
        {"the innermost band that passes the line test limits on the right", {{80, 82}, {90, 92}}, 1, 0, 80},
    };
    for (const Case& c : cases) {
        img = Image(100, 40, 255);
        for (int k = 0; k < 4; k++) img.Fill(30 + 10 * k, 12, 38 + 10 * k, 27, 0);
        for (auto& b : c.bands) Band(b.first, b.second);
        CCharacterObjArr r;
        r.Copy(row);
        int left = -1, right = -1;
        EXPECT_EQ(util.FindLeftRight(img.data(), img.w, img.h, r, left, right, c.useLines), 1);
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(right, c.right) << c.name;
    }
}

TEST_F(RowLimitsTest, AColumnIsTallFromOneAndAHalfCharacterHeights)
{
    // Runs of 24 rows (1.5 x 16) and of 23 rows in a five-column band on the
    // left, both crossing the row's band.
    for (int rows : {24, 23}) {
        img = Image(100, 40, 255);
        for (int k = 0; k < 4; k++) img.Fill(30 + 10 * k, 12, 38 + 10 * k, 27, 0);
        img.Fill(15, 6, 19, 6 + rows - 1, 0);
        int left = -1, right = -1;
        util.FindLeftRight(img.data(), img.w, img.h, row, left, right, 0);
        EXPECT_EQ(left, rows == 24 ? 19 : 0) << rows;
        EXPECT_EQ(right, 100);
    }
}

TEST_F(RowLimitsTest, ShortBandsThatStayInsideTheRowAreNotTall)
{
    // A band of rows 14..25 is shorter than 1.5 x the character height.
    img.Fill(10, 14, 20, 25, 0);
    int left = -1, right = -1;
    util.FindLeftRight(img.data(), img.w, img.h, row, left, right, 1);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 100);
}

TEST_F(ProjectionTest, RunAnalysisKeepsTheLongestRunThroughTheBand)
{
    // Column 0: runs 1..3 and 5..9 (the last row never counts).
    Image img(2, 11, 255);
    img.Fill(0, 1, 0, 3, 0);
    img.Fill(0, 5, 0, 10, 0);
    img.Fill(1, 0, 1, 2, 0);
    DATACOL cols[2];
    util.Krio_AnalyseWave(img.data(), 2, 11, -1, 100, cols);
    EXPECT_EQ(cols[0].m_nStart, 5);
    EXPECT_EQ(cols[0].m_nEnd, 10);
    EXPECT_EQ(cols[0].m_nLength, 5);
    EXPECT_EQ(cols[1].m_nLength, 3);
    // The band must be crossed: end > low and start < high.
    util.Krio_AnalyseWave(img.data(), 2, 11, 3, 4, cols);
    EXPECT_EQ(cols[0].m_nStart, 1);
    EXPECT_EQ(cols[0].m_nLength, 3);
    EXPECT_EQ(cols[1].m_nLength, 0);
}


TEST_F(ProjectionTest, RunAnalysisTiesAndBandEdges)
{
    // Column 0: two runs of three rows, 1..3 and 5..7; column 1: a short run
    // 1..2 and a longer one 5..9. The first of equally long runs stays; a run
    // ending on the low band row or starting on the high band row misses the band.
    Image img(2, 12, 255);
    img.Fill(0, 1, 0, 3, 0);
    img.Fill(0, 5, 0, 7, 0);
    img.Fill(1, 1, 1, 2, 0);
    img.Fill(1, 5, 1, 9, 0);
    const struct {
        int low, high;
        int start0, start1;
    } cases[] = {
        {-1, 100, 1, 5},
        {4, 100, 5, 5},  // the first runs end on row 4: not below the band
        {3, 100, 1, 5},
        {-1, 5, 1, 1},   // the second runs start on row 5: not above the band
        {-1, 6, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        DATACOL cols[2];
        util.Krio_AnalyseWave(img.data(), 2, 12, c.low, c.high, cols);
        EXPECT_EQ(cols[0].m_nStart, c.start0);
        EXPECT_EQ(cols[1].m_nStart, c.start1);
    }
    // The window form keeps the first of equal runs too.
    DATACOL cols[2];
    util.Krio_AnalyseWave(img.data(), 2, 12, 0, 1, 0, 12, cols);
    EXPECT_EQ(cols[0].m_nStart, 1);
    EXPECT_EQ(cols[0].m_nLength, 3);
}

TEST_F(ProjectionTest, RunAnalysisVariants)
{
    Image img(20, 8, 255);
    img.Fill(1, 1, 1, 6, 0);   // column 1: rows 1..6
    img.Fill(2, 0, 2, 2, 0);   // column 2: rows 0..2
    img.Fill(2, 4, 2, 7, 0);   // and rows 4..7
    img.Fill(2, 5, 12, 5, 0);  // row 5: columns 2..12

    // Window form: rows 0..3 of columns 1..2; other records untouched.
    DATACOL cols[20];
    for (DATACOL& c : cols) c = DATACOL{9, 9, 9};
    util.Krio_AnalyseWave(img.data(), 20, 8, 1, 3, 0, 4, cols);
    EXPECT_EQ(cols[1].m_nStart, 1);
    EXPECT_EQ(cols[1].m_nEnd, 4);
    EXPECT_EQ(cols[1].m_nLength, 3);
    EXPECT_EQ(cols[2].m_nStart, 0);
    EXPECT_EQ(cols[2].m_nLength, 3);
    EXPECT_EQ(cols[0].m_nLength, 9);
    EXPECT_EQ(cols[3].m_nLength, 9);

    // Ink counts per column of the clipped window.
    std::vector<int> counts(20, -1);
    util.Krio_AnalyseWave_FULL(img.data(), 20, 8, 0, 4, 0, 100, counts.data());
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 6);
    EXPECT_EQ(counts[2], 7);
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(counts[4], 0) << "outside the window";

    // Row runs measured in steps of three: row 5 is ink from column 1 on;
    // columns 1, 4, 7, 10 are ink and 13 is not, so the run counts
    // 13 - 1 + 1 = 13 pixels; it must start left of 5 and end right of 10.
    std::vector<int> rows(8, -1);
    util.Krio_AnalyseWaveVer(img.data(), 20, 8, 5, 10, rows.data());
    EXPECT_EQ(rows[5], 13);
    EXPECT_EQ(rows[0], 0);
    util.Krio_AnalyseWaveVer(img.data(), 20, 8, 1, 10, rows.data());
    EXPECT_EQ(rows[5], 0) << "a run starting at the low column does not count";
}

TEST_F(ProjectionTest, PlainRowLimitsFromTallColumns)
{
    // Tall columns (30 rows >= 1.5 x 16) in bands of 4 left and of 2 right
    // of the rectangle's centre; only bands wider than 3 columns limit.
    Image img(100, 40, 255);
    img.Fill(10, 5, 13, 34, 0);
    img.Fill(80, 5, 81, 34, 0);
    img.Fill(90, 5, 95, 34, 0);
    int left = -1, right = -1;
    EXPECT_EQ(util.Krio_FindLeftRight(img.data(), 100, 40, 10, 16, CRect(30, 12, 69, 27), left, right), 1);
    EXPECT_EQ(left, 13);
    EXPECT_EQ(right, 90);
}

TEST_F(ProjectionTest, FlatStretchRefinementOfTheColumnCuts)
{
    // Flat profile (50) with jumps next to both cuts: each cut moves to the
    // flat stretch behind the jumps.
    std::vector<int> c(100, 50);
    c[40] = 60;
    c[39] = 10;
    c[37] = 10;
    c[60] = 60;
    c[61] = 10;
    c[63] = 10;
    int nl = -1, nr = -1;
    EXPECT_EQ(util.ReFindLeftRight___H(c.data(), 100, 40, 60, 0, 0, nl, nr), 1);
    EXPECT_EQ(nl, 37);
    EXPECT_EQ(nr, 63);
    // A cut entry no higher than the stretch on the right is kept.
    c[60] = 50;
    EXPECT_EQ(util.ReFindLeftRight___H(c.data(), 100, 40, 60, 0, 0, nl, nr), 1);
    EXPECT_EQ(nr, 60);
    // Refused arguments leave the outputs alone.
    nl = nr = -7;
    EXPECT_EQ(util.ReFindLeftRight___H(c.data(), 100, 40, 100, 0, 0, nl, nr), 0);
    EXPECT_EQ(util.ReFindLeftRight___H(c.data(), 100, -1, 60, 0, 0, nl, nr), 0);
    EXPECT_EQ(nl, -7);
    EXPECT_EQ(nr, -7);
}

}  // namespace
