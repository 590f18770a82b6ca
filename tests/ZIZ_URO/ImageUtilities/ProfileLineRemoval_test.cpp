// Removal of long horizontal and vertical runs, base-line cuts, band edges
// and polygonal base lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageUtilities.h"
#include "ProfileTestImages.h"

using ptest::Image;
using ptest::MakeChar;

namespace {

class LineRemovalTest : public ::testing::Test {
protected:
    CImageUtility util;
};

// Row 2 of a 60 x 5 image: ink (0) at columns 5..54 with a one-pixel gap at
// 15 and a two-pixel gap at 30..31: segments of 10, 14 and 23 pixels.
Image GappedLine()
{
    Image img(60, 5, 255);
    img.Fill(5, 2, 54, 2, 0);
    img.at(15, 2) = 255;
    img.at(30, 2) = 255;
    img.at(31, 2) = 255;
    return img;
}

int CountValue(const Image& img, unsigned char v)
{
    int n = 0;
    for (unsigned char p : img.px) n += (p == v);
    return n;
}

TEST_F(LineRemovalTest, GapsAreBridgedByTheRunRemoversOnly)
{
    // Run removers: one run of 50 pixels, removed with L = 40.
    {
        Image img = GappedLine();
        util.Krio_EliminateHorzLineMinusSome(img.data(), 60, 5, 40, 0, 60, 0, 5, (unsigned char)0, (unsigned char)255);
        EXPECT_EQ(CountValue(img, 0), 0) << "continuation form";
    }
    {
        Image img = GappedLine();
        Image mark(60, 5, 255);
        util.Krio_EliminateHorzLineMinusSome(img.data(), mark.data(), 60, 5, 40, 0, 60, 0, 5, (unsigned char)0,
                                             (unsigned char)128);
        EXPECT_EQ(img.px, GappedLine().px) << "the measured image is unchanged";
        for (int x = 5; x <= 54; x++) EXPECT_EQ(mark.at(x, 2), 0) << "two-image form, column " << x;
        EXPECT_EQ(CountValue(mark, 128), 0);
    }
    {
        // The border-touching form also needs fill next to the run's first pixel.
        Image img = GappedLine();
        util.Krio_EliminateHorzLineMinusSome(img.data(), 60, 5, 0, 40, 5, 60, 0, 5, (unsigned char)0,
                                             (unsigned char)128);
        EXPECT_EQ(CountValue(img, 128), 0) << "no fill touches the run";
        img.at(5, 3) = 128;
        util.Krio_EliminateHorzLineMinusSome(img.data(), 60, 5, 0, 40, 5, 60, 0, 5, (unsigned char)0,
                                             (unsigned char)128);
        for (int x = 5; x <= 54; x++) EXPECT_EQ(img.at(x, 2), 128) << "border form, column " << x;
    }
    // Gap-free forms: the longest segment has 23 pixels.
    for (int L : {40, 20}) {
        Image img = GappedLine();
        Image mask(60, 5, 0);
        util.Krio_EliminateHorzLineMinusSome(img.data(), 60, 5, L, 0, 60, 0, 5, 0);
        util.Krio_GetMaskEnoughtLongLine(GappedLine().data(), mask.data(), 60, 5, L, 0, 60, 0, 5, 0);
        for (int x = 0; x < 60; x++) {
            bool removed = (L == 20 && x >= 32 && x <= 54);
            bool ink = GappedLine().at(x, 2) == 0;
            EXPECT_EQ(img.at(x, 2), (ink && !removed) ? 0 : 255) << "L " << L << " x " << x;
            EXPECT_EQ(mask.at(x, 2), removed ? 255 : 0) << "L " << L << " x " << x;
        }
    }
}

TEST_F(LineRemovalTest, StaircaseContinuation)
{
    // L = 50: row 10 ink at 100..129 (its table run is 98..129, 32 long);
    // row 11 has 25 ink pixels from 130 + k.
    for (int k = 0; k <= 3; k++) {
        Image img(200, 20, 255);
        img.Fill(100, 10, 129, 10, 0);
        img.Fill(130 + k, 11, 154 + k, 11, 0);
        Image mark(200, 20, 255);
        Image measured = img;
        util.Krio_EliminateHorzLineMinusSome(img.data(), 200, 20, 50, 0, 200, 0, 20, (unsigned char)0,
                                             (unsigned char)128);
        util.Krio_EliminateHorzLineMinusSome(measured.data(), mark.data(), 200, 20, 50, 0, 200, 0, 20,
                                             (unsigned char)0, (unsigned char)128);
        if (k <= 2) {
            // Row 10's run from 98 and row 11's table run from column 130 on.
            for (int x = 98; x <= 129; x++) EXPECT_EQ(img.at(x, 10), 128) << k;
            for (int x = 130; x <= 154 + k; x++) EXPECT_EQ(img.at(x, 11), 128) << k;
            EXPECT_EQ(CountValue(img, 0), 0) << k;
            EXPECT_EQ(CountValue(mark, 0), 32 + 25 + k) << k;
        } else {
            EXPECT_EQ(CountValue(img, 128), 0);
            EXPECT_EQ(CountValue(img, 0), 55);
            EXPECT_EQ(CountValue(mark, 0), 0);
        }
    }
}

TEST_F(LineRemovalTest, WindowLimits)
{
    // A single-row window removes only runs that are long by themselves.
    Image img(200, 20, 255);
    img.Fill(100, 10, 129, 10, 0);
    img.Fill(130, 11, 154, 11, 0);
    Image before = img;
    util.Krio_EliminateHorzLineMinusSome(img.data(), 200, 20, 50, 0, 200, 10, 11, (unsigned char)0,
                                         (unsigned char)128);
    EXPECT_EQ(img.px, before.px);
    // Empty windows return at once.
    util.Krio_EliminateHorzLineMinusSome(img.data(), 200, 20, 1, 50, 50, 0, 20, (unsigned char)0, (unsigned char)128);
    util.Krio_EliminateHorzLineMinusSome(img.data(), 200, 20, 0, 1, 0, 200, 25, 30, (unsigned char)0,
                                         (unsigned char)128);
    EXPECT_EQ(img.px, before.px);

    // The last two columns of the window never join a run; the border form
    // takes one more column.
    Image full(30, 3, 255);
    full.Fill(0, 0, 29, 2, 0);
    Image border = full;
    util.Krio_EliminateHorzLineMinusSome(full.data(), 30, 3, 5, 0, 30, 0, 3, (unsigned char)0, (unsigned char)128);
    border.Fill(0, 0, 29, 0, 128);
    util.Krio_EliminateHorzLineMinusSome(border.data(), 30, 3, 0, 5, 0, 30, 0, 3, (unsigned char)0,
                                         (unsigned char)128);
    for (int y = 0; y < 3; y++) {
        EXPECT_EQ(full.at(27, y), 128);
        EXPECT_EQ(full.at(28, y), 0);
        EXPECT_EQ(full.at(29, y), 0);
    }
    EXPECT_EQ(border.at(28, 1), 128);
    EXPECT_EQ(border.at(29, 1), 0);
}

TEST_F(LineRemovalTest, BorderFormLooksAcrossTheWindowEdgeRows)
{
    // A 60-pixel run at row 10, columns 100..159, L = 50; the window starts at
    // column 100. Fill next to the run's first pixel, outside or inside the window.
    struct Case {
        const char* name;
        int y0, y1;   // window rows
        int runRow;
        int fillRow;  // row of the fill pixel at column 100
        bool removed;
    };
    const Case cases[] = {
        // A one-row window is its first row only: it looks below, never above.
        {"one row, fill below", 10, 11, 10, 11, true},
        {"one row, fill above", 10, 11, 10, 9, false},
        // The last row of a two-row window looks above.
        {"two rows, last row, fill above", 10, 12, 11, 10, true},
        {"two rows, last row, fill below", 10, 12, 11, 12, false},
        {"two rows, first row, fill below", 10, 12, 10, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img(200, 20, 255);
        img.Fill(100, c.runRow, 159, c.runRow, 0);
        img.at(100, c.fillRow) = 128;
        util.Krio_EliminateHorzLineMinusSome(img.data(), 200, 20, 0, 50, 100, 200, c.y0, c.y1, (unsigned char)0,
                                             (unsigned char)128);
        for (int x = 100; x <= 159; x++) ASSERT_EQ(img.at(x, c.runRow), c.removed ? 128 : 0) << "column " << x;
        EXPECT_EQ(CountValue(img, 128), c.removed ? 61 : 1);
    }
}

// ---------------------------------------------------------------------------
// Vertical runs

TEST_F(LineRemovalTest, VerticalRunsLongerThanTheMaximumAreCleared)
{
    struct Case {
        const char* name;
        int from, to;  // zero rows, inclusive
        bool cleared;
    };
    const Case cases[] = {
        {"six rows", 0, 5, true},
        {"five rows", 0, 4, false},
        {"seven rows from row 2", 2, 8, true},
        // The scan steps two rows past the non-zero pixel at row 0, so the
        // run 1..6 is measured from row 2 and counts five rows.
        {"six rows after a background row", 1, 6, false},
    };
    for (const Case& c : cases) {
        Image img(1, 12, 255);
        img.Fill(0, c.from, 0, c.to, 0);
        EXPECT_EQ(util.Krio_ClearLinebyVertical(img.data(), 1, 12, 5, 77), 1);
        int changed = CountValue(img, 77);
        EXPECT_EQ(changed > 0, c.cleared) << c.name;
    }
}

TEST_F(LineRemovalTest, VerticalStrokesNearTheEdge)
{
    Image img(4, 10, 255);
    img.Fill(0, 1, 0, 7, 0);    // 7 rows
    img.Fill(1, 1, 1, 4, 100);  // 4 rows, any non-background value
    img.Fill(3, 0, 3, 9, 0);    // outside the columns
    util.Krio_CutVerticalNearEdge(img.data(), 4, 10, 0, 3, 5);
    EXPECT_EQ(CountValue(img, 0), 10) << "column 3 untouched, column 0 cleared";
    EXPECT_EQ(img.at(1, 2), 100);
}

// ---------------------------------------------------------------------------
// Straight base lines

TEST_F(LineRemovalTest, AboveCutKeepsTheTwoRowsNearTheLineWhenAlreadyCleared)
{
    util.DeltaCutAboveBaseLine = 2;
    Image img(2, 10, 0);
    img.at(0, 4) = 255;  // two rows above the line row 6
    util.Krio_CutAboveByBaseLine(img.data(), 2, 10, 0, CPoint(0, 6), 0.0, 0, 1);
    for (int y = 0; y <= 4; y++) EXPECT_EQ(img.at(0, y), 255) << y;
    EXPECT_EQ(img.at(0, 5), 0);
    EXPECT_EQ(img.at(0, 6), 0);
    for (int y = 0; y <= 6; y++) EXPECT_EQ(img.at(1, y), 255) << y;
    for (int y = 7; y < 10; y++) {
        EXPECT_EQ(img.at(0, y), 0);
        EXPECT_EQ(img.at(1, y), 0);
    }
}

TEST_F(LineRemovalTest, UnderCutAndTwoLineCut)
{
    // Mode 1 writes 0; the line falls by one row per column; columns whose
    // line row leaves the image are left alone.
    util.DeltaCutUnderBaseLine = 0;
    Image img(4, 6, 255);
    util.Krio_CutUnderByBaseLine(img.data(), 4, 6, 1, CPoint(0, 3), 1.0, 0, 3);
    const std::vector<std::string> under = {"....", "....", "....", "#...", "##..", "###."};
    EXPECT_EQ(img.px, ptest::FromRows(under, 0, 255).px);

    // Top line at row 1 or above the image: only the bottom cut, or nothing.
    Image two(3, 8, 0);
    util.Krio_CutByBaseLine(two.data(), 3, 8, 0, CPoint(0, 1), CPoint(0, 5), 0.0, 0, 0);
    util.Krio_CutByBaseLine(two.data(), 3, 8, 0, CPoint(1, 4), CPoint(1, 6), 0.0, 1, 1);
    util.Krio_CutByBaseLine(two.data(), 3, 8, 0, CPoint(2, -2), CPoint(2, 6), 0.0, 2, 2);
    const std::vector<std::string> cut = {"#.#", "#.#", "#.#", "#.#", "#.#", ".##", "..#", "..#"};
    EXPECT_EQ(two.px, ptest::FromRows(cut, 255, 0, '.').px);
}

// ---------------------------------------------------------------------------
// Band edges

class BandTest : public LineRemovalTest {
protected:
    Image img{30, 20, 255};
    CCharacterObjArr row;
    void SetUp() override
    {
        row.m_fCharHeight = 4;
        util.ClearTempOnTopLeft = 0;
        util.ClearTempOnTopRight = 0;
        img.Fill(5, 12, 20, 12, 0);  // 16 ink probes on the bottom probe row
        img.Fill(5, 6, 8, 6, 0);     // 4 ink probes on the top probe row
    }
};

TEST_F(BandTest, EdgesAreDrawnAndLongProbeRunsCleared)
{
    // Bottom line row 12 -> edge rows 13, 14, probe row 12; top line row 6 ->
    // edge rows 4, 5, probe row 6. M = 10.
    util.CutBaseLine_ClearLineToolong(row, 0.0f, CPoint(0, 12), 0.0f, CPoint(0, 6), 0, 30, 128, 10, img.data(), 30,
                                      20);
    for (int x = 0; x <= 28; x++) {
        for (int y : {4, 5, 13, 14}) EXPECT_EQ(img.at(x, y), 128) << x << "," << y;
        EXPECT_EQ(img.at(x, 12), (x >= 5 && x <= 20) ? 128 : 255) << "bottom probe run of 16";
        EXPECT_EQ(img.at(x, 6), (x >= 5 && x <= 8) ? 0 : 255) << "top probe run of 4 kept";
    }
    for (int y = 0; y < 20; y++) EXPECT_NE(img.at(29, y), 128) << "columns end before width - 1";
}

TEST_F(BandTest, SingleEdgeForms)
{
    util.CutBaseLine_ClearLineToolong_Bottom(row, 0.0f, CPoint(0, 12), 0.0f, CPoint(0, 6), 0, 30, 128, 10,
                                             img.data(), 30, 20);
    EXPECT_EQ(img.at(3, 13), 128);
    EXPECT_EQ(img.at(3, 4), 255);
    EXPECT_EQ(img.at(6, 12), 128);
    Image top(30, 20, 255);
    top.Fill(5, 12, 20, 12, 0);
    util.CutBaseLine_ClearLineToolong_Top(row, 0.0f, CPoint(0, 12), 0.0f, CPoint(0, 6), 0, 30, 128, 3, top.data(),
                                          30, 20);
    EXPECT_EQ(top.at(3, 4), 128);
    EXPECT_EQ(top.at(3, 13), 255);
    EXPECT_EQ(top.at(6, 12), 0);
    Image under(30, 20, 255);
    util.CutBaseLine_ClearLineToolong_Under(row, 0.0f, CPoint(0, 12), 0, 30, 128, 10, under.data(), 30, 20);
    EXPECT_EQ(under.at(3, 14), 128);
    EXPECT_EQ(CountValue(under, 128), 2 * 29);
}

TEST_F(BandTest, CornerOptionDrawsTheUnshiftedTopEdgeAndNeverRowMinusOne)
{
    util.ClearTempOnTopLeft = 1;
    util.CutBaseLine_ClearLineToolong(row, 0.0f, CPoint(0, 12), 0.0f, CPoint(0, 6), 0, 30, 128, 100, img.data(), 30,
                                      20);
    // Columns below 1.3 x 4 = 5.2: rows 5, 6, 7; further right rows 4, 5.
    for (int x = 0; x <= 5; x++)
        for (int y : {5, 6, 7}) EXPECT_EQ(img.at(x, y), 128) << x << "," << y;
    EXPECT_EQ(img.at(0, 4), 255);
    EXPECT_EQ(img.at(6, 4), 128);
    EXPECT_EQ(img.at(6, 7), 255);

    // A top line on row 0: rows 0 and 1 only (the image is first in its buffer).
    std::vector<unsigned char> buf(30 * 20, 255);
    util.CutBaseLine_ClearLineToolong(row, 0.0f, CPoint(0, 12), 0.0f, CPoint(0, 0), 0, 30, 128, 100, buf.data(), 30,
                                      20);
    EXPECT_EQ(buf[0], 128);
    EXPECT_EQ(buf[30], 128);
}

TEST_F(BandTest, CornerLimitsAreSinglePrecision)
{
    // Height 140/13: 1.3 x height is 14.0 in single precision (14.0000001 in
    // double), so column 14 on the left and column xe - 14 = 16 on the right
    // lie outside the corners. Top line on row 6: corner columns draw rows
    // 5, 6, 7, the others rows 4, 5.
    row.m_fCharHeight = 140.0f / 13.0f;
    struct Case {
        const char* name;
        int left, right;
        int lastCorner, firstPlain;  // columns on either side of the limit
    };
    const Case cases[] = {
        {"left corner", 1, 0, 13, 14},
        {"right corner", 0, 1, 17, 16},
    };
    for (const Case& c : cases) {
        util.ClearTempOnTopLeft = c.left;
        util.ClearTempOnTopRight = c.right;
        Image band(40, 20, 255);
        util.CutBaseLine_ClearLineToolong(row, 0.0f, CPoint(0, 12), 0.0f, CPoint(0, 6), 0, 30, 128, 100, band.data(),
                                          40, 20);
        EXPECT_EQ(band.at(c.lastCorner, 7), 128) << c.name;
        EXPECT_EQ(band.at(c.lastCorner, 4), 255) << c.name;
        EXPECT_EQ(band.at(c.firstPlain, 7), 255) << c.name;
        EXPECT_EQ(band.at(c.firstPlain, 4), 128) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Polygonal base lines

TEST_F(LineRemovalTest, BaseLinePointsOfARow)
{
    CCharacterObjArr row;
    CCharacterObj a = MakeChar(10, 5, 19, 24), b = MakeChar(30, 7, 39, 26);
    row.Add(a);
    row.Add(b);
    CArray<CPoint, CPoint> pts;
    pts.Add(CPoint(99, 99));  // emptied first
    // Offset 2 from the bottoms, slope 0.1, four characters expected: the
    // ends lie 2 x (4 - 2) = 4 beyond the row.
    EXPECT_EQ(util.Krio_GetArrPixel(row, 2, 0.1f, 1, 4, pts), 4);
    const int expect[4][2] = {{14, 22}, {34, 24}, {10, 22}, {43, 24}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(pts[i].x, expect[i][0]) << i;
        EXPECT_EQ(pts[i].y, expect[i][1]) << i;
    }
    // Text-line form: lefts and tops, ends one line height beyond.
    WordImg line;
    CRect r1(10, 5, 19, 24), r2(30, 7, 39, 26);
    line.m_arrRect.Add(r1);
    line.m_arrRect.Add(r2);
    line.m_fCharHeight = 20;
    EXPECT_EQ(util.Krio_GetArrPixel(line, 0, pts), 4);
    const int expectLine[4][2] = {{10, 5}, {30, 7}, {0, 5}, {59, 7}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(pts[i].x, expectLine[i][0]) << i;
        EXPECT_EQ(pts[i].y, expectLine[i][1]) << i;
    }
    // Lefts two rows below the bottoms; ends one character height (20)
    // beyond the row, kept 0.1 x 20 inside the limits, on the given line.
    row.m_fCharHeight = 20;
    EXPECT_EQ(util.Krio_GetArrPixel(row, 0.0f, CPoint(0, 30), 0, 100, 1, 2, pts), 4);
    const int expectLimits[4][2] = {{10, 26}, {30, 28}, {2, 32}, {59, 32}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(pts[i].x, expectLimits[i][0]) << i;
        EXPECT_EQ(pts[i].y, expectLimits[i][1]) << i;
    }
    CCharacterObjArr empty;
    EXPECT_EQ(util.Krio_GetArrPixel(empty, 2, 0.1f, 1, 4, pts), 0);
    EXPECT_EQ(pts.GetSize(), 0);
}

TEST_F(LineRemovalTest, PolylineDrawing)
{
    // Fewer than two points draw nothing.
    Image img(10, 10, 0);
    CArray<CPoint, CPoint> pts;
    pts.Add(CPoint(3, 3));
    EXPECT_EQ(util.Krio_CutBasePixel(pts, img.data(), 10, 10), 1);
    EXPECT_EQ(CountValue(img, 192), 0);

    // Points are sorted by x; a level segment is drawn three pixels thick.
    pts.RemoveAll();
    pts.Add(CPoint(9, 5));
    pts.Add(CPoint(0, 5));
    EXPECT_EQ(util.Krio_CutBasePixel(pts, img.data(), 10, 10), 1);
    EXPECT_EQ(pts[0].x, 0);
    for (int x = 0; x < 10; x++)
        for (int y = 0; y < 10; y++) EXPECT_EQ(img.at(x, y), (y >= 4 && y <= 6) ? 192 : 0) << x << "," << y;

    // Mode forms: two pixels, above (mode 1) or below (mode 0).
    Image up(10, 10, 0), down(10, 10, 0);
    util.Krio_SetPixelImage(up.data(), 10, 10, 1, CPoint(0, 5), CPoint(9, 5), 192);
    util.Krio_SetPixelImage(down.data(), 10, 10, 0, CPoint(0, 5), CPoint(9, 5), 192);
    EXPECT_EQ(CountValue(up, 192), 20);
    EXPECT_EQ(up.at(0, 4), 192);
    EXPECT_EQ(down.at(0, 6), 192);

    // One-pixel form with both points on one column draws that column.
    Image col(10, 10, 0);
    util.Krio_SetPixelOneLine(col.data(), 10, 10, CPoint(3, 2), CPoint(3, 7), 192);
    for (int y = 0; y < 10; y++) EXPECT_EQ(col.at(3, y), (y >= 2 && y <= 7) ? 192 : 0) << y;
    EXPECT_EQ(CountValue(col, 192), 6);

    // A segment on row 0 has no row above it (the image is first in its buffer).
    std::vector<unsigned char> buf(100, 0);
    util.Krio_SetPixelImage(buf.data(), 10, 10, CPoint(0, 0), CPoint(9, 0), 192);
    for (int x = 0; x < 10; x++) {
        EXPECT_EQ(buf[x], 192);
        EXPECT_EQ(buf[10 + x], 192);
    }
}

TEST(LineRemovalDeathTest, PixelWritesOutsideTheImageStop)
{
    CImageUtility util;
    Image img(4, 4, 255);
    EXPECT_DEATH(util.Krio_CutUnderByBaseLine(img.data(), 4, 4, 1, CPoint(0, 1), 0.0, 0, 4), "idx < w \\* h");
}

}  // namespace

namespace {

// Ink everywhere but a few columns, so that the run table of the line
// removal is full of long runs.
Image Bars(int w, int h)
{
    Image img(w, h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 7; x < w; x += 29) img.at(x, y) = 255, img.at(x + 1, y) = 255, img.at(x + 2, y) = 255;
    return img;
}

// A plate-like image: short and long strokes on a light ground.
Image Strokes(int w, int h)
{
    Image img(w, h, 255);
    for (int y = 2; y < h - 2; y += 5) img.Fill(3, y, w - 4, y, 0);
    for (int x = 5; x < w - 5; x += 9) img.Fill(x, 1, x + 2, h - 2, 0);
    img.Fill(10, h / 2, 10 + w / 3, h / 2 + 1, 0);
    return img;
}

// Every form of the horizontal line removal and the plate border on one image.
std::vector<std::vector<unsigned char>> RunAll(CImageUtility& u, const Image& src)
{
    std::vector<std::vector<unsigned char>> out;
    const int w = src.w, h = src.h;
    Image a = src;
    u.Krio_EliminateHorzLineMinusSome(a.data(), w, h, 12, 0, w, 0, h, (unsigned char)0, (unsigned char)128);
    out.push_back(a.px);
    Image measured = src, mark(w, h, 255);
    u.Krio_EliminateHorzLineMinusSome(measured.data(), mark.data(), w, h, 12, 1, w - 1, 1, h - 1, (unsigned char)0,
                                      (unsigned char)0);
    out.push_back(mark.px);
    Image c = src;
    u.Krio_EliminateHorzLineMinusSome(c.data(), w, h, 0, 10, 2, w - 2, 1, h - 1, (unsigned char)0,
                                      (unsigned char)255);
    out.push_back(c.px);
    Image d = src;
    CRect rc(0, 0, w - 1, h - 1);
    u.Krio_GetBorderPlate(d.data(), w, h, rc, 3.0f);
    out.push_back({(unsigned char)rc.left, (unsigned char)rc.top, (unsigned char)rc.right, (unsigned char)rc.bottom});
    return out;
}

}  // namespace

TEST(LineRemovalReuse, ALargerThenASmallerThenALargerImageGiveWhatAFreshObjectGives)
{
    const Image large = Strokes(180, 40), small = Strokes(61, 23);
    CImageUtility used;
    RunAll(used, Bars(200, 50));  // leaves long runs in the kept table
    const struct {
        const char* what;
        const Image& img;
    } steps[] = {{"smaller", small}, {"larger", large}, {"smaller again", small}};
    for (const auto& s : steps) {
        CImageUtility fresh;
        EXPECT_EQ(RunAll(used, s.img), RunAll(fresh, s.img)) << s.what;
    }
}
