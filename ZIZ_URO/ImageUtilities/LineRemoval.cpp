// Removal of long strokes from binary plate images: horizontal line runs
// (with gap bridging and a one-row staircase continuation), long vertical
// runs, everything beyond a row's straight or polygonal base lines, and long
// runs along the edges of a character band.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "ImageUtilities.h"
#include "MyAssert.h"
#include "MySort.h"

namespace {

// Window clipped to the image: columns xs..xe-1, rows ys..ye-1.
struct Window {
    int xs, xe, ys, ye;
    // Empty also covers a request lying wholly outside the image: x0 = 120 with w = 100 clips to
    // xs = 120 and xe ≤ 100.
    bool Empty() const { return xs >= xe || ys >= ye; }
};

Window ClipWindow(int w, int h, int x0, int x1, int y0, int y1)
{
    Window win;
    win.xs = std::max(x0, 0);
    win.xe = std::min(x1, w);
    win.ys = std::max(y0, 0);
    win.ye = std::min(y1, h);
    return win;
}

// Run table of the window: for a run over columns a..b-1 the entry at a+k
// holds b-(a+k). A run bridges gaps of one or two non-ink pixels. With
// 'extended' a run may also take column xe-2 (the pixel two to the right then
// counts only inside the image row).
// tab holds w * h entries; every entry outside a run is 0.
void BuildRunTable(const unsigned char* img, int w, int h, const Window& win, unsigned char ink, bool extended,
                   int* tab)
{
    // The whole table is cleared, not just the window, so lookups of neighbouring rows or columns
    // outside the window read 0.
    std::fill(tab, tab + (size_t)w * h, 0);
    for (int y = win.ys; y < win.ye; y++) {
        const unsigned char* row = img + y * w;
        int* trow = tab + (size_t)y * w;
        int x = win.xs;
        // Run starts stop before xe - 2 because the non-extended test reads row[p + 2], which must
        // stay below xe.
        while (x < win.xe - 2) {
            int p = x;
            // A column joins the run when it or the column two to the right is ink, so a run's
            // first column can itself be blank. Example: row "I.II." with xs = 0 and xe = 5 gives
            // p = 3 and entries 3, 2, 1 at columns 0..2. The extended branch lets p reach xe - 2.
            if (!extended) {
                while (p < win.xe - 2 && (row[p] == ink || row[p + 2] == ink)) p++;
            } else {
                while (p < win.xe - 1 && (row[p] == ink || (p + 2 < w && row[p + 2] == ink))) p++;
            }
            // Each entry is the distance from column k to the break column p.
            for (int k = x; k < p; k++) trow[k] = p - k;
            // Column p failed the test, so it starts no run and keeps entry 0. Callers that step
            // by R + 1 land on the same column.
            x = p + 1;
        }
    }
}

// The role tells a visitor which neighbour rows lie inside the window.
enum RowRole { kFirstRow, kLastRow, kMiddleRow };

// Visits the window's rows: first, last, then the rows between, top to bottom.
template <class F>
void ForEachWindowRow(const Window& win, F visit)
{
    // A one-row window gets only this kFirstRow visit. Callers that write in place see the first
    // and last rows already changed when the middle rows are visited.
    visit(win.ys, kFirstRow);
    if (win.ye - 1 == win.ys) return;
    visit(win.ye - 1, kLastRow);
    for (int y = win.ys + 1; y < win.ye - 1; y++) visit(y, kMiddleRow);
}

// Line removal with continuation: runs of at least L pixels, or shorter runs
// whose neighbouring row continues them exactly where they end, are written
// with 'value' into 'out' (which may be the measured image itself).
void RemoveLinesWithContinuation(const unsigned char* img, unsigned char* out, int w, int h, int L,
                                 const Window& win, unsigned char ink, unsigned char value, int* tab)
{
    // The table is built once before any write. When out is img, pixels cleared here therefore do
    // not change later run lengths in the same call.
    BuildRunTable(img, w, h, win, ink, false, tab);
    // Lookups outside the image read 0, so there is no continuation beyond the first or last image
    // row.
    auto entry = [&](int y, int x) -> int {
        if (y < 0 || y >= h || x < 0 || x >= w) return 0;
        return tab[(size_t)y * w + x];
    };
    ForEachWindowRow(win, [&](int y, RowRole role) {
        int x = win.xs;
        while (x < win.xe) {
            // R is the run length from x. A value of 0 means x is a break column or lies outside
            // any run.
            int R = entry(y, x);
            if (R >= L) {
                for (int k = 0; k < R; k++) out[y * w + x + k] = value;
            } else {
                // c is the column that ended the run, and a continuation must begin exactly there.
                // With R = 0 the check still runs, so a neighbour run starting at x that alone
                // reaches L is also written from here.
                int c = x + R;
                int nr = -1, M = 0;
                if (role == kFirstRow) {
                    nr = y + 1;
                    M = entry(nr, c);
                } else if (role == kLastRow) {
                    nr = y - 1;
                    M = entry(nr, c);
                } else {
                    nr = y - 1;
                    M = entry(nr, c);
                    // The lower row is tried only when the upper one falls short, and a middle row
                    // never adds both neighbours.
                    if (R + M < L) {
                        nr = y + 1;
                        M = entry(nr, c);
                    }
                }
                // Example: with L = 10, a run of R = 6 at columns 3..8 ends at c = 9. If the row
                // above has entry 5 at column 9, then 6 + 5 = 11 reaches L, and columns 3..8 of
                // row y plus columns 9..13 of the row above are written.
                if (R + M >= L) {
                    for (int k = 0; k < R; k++) out[y * w + x + k] = value;
                    for (int k = 0; k < M; k++) out[nr * w + c + k] = value;
                }
            }
            // Stepping by R + 1 jumps over the run and its break column.
            x += R + 1;
        }
    });
}

inline void SetPixel(unsigned char* img, int w, int h, int x, int y, unsigned char v)
{
    // The assertion checks only the flat index against w*h, not x and y separately.
    int idx = y * w + x;
    MY_ASSERT(idx >= 0 && idx < w * h);
    img[idx] = v;
}

inline unsigned char GetPixel(const unsigned char* img, int w, int h, int x, int y)
{
    int idx = y * w + x;
    MY_ASSERT(idx >= 0 && idx < w * h);
    return img[idx];
}

}  // namespace

// ---------------------------------------------------------------------------
// Horizontal runs

void CImageUtility::Krio_EliminateHorzLineMinusSome(unsigned char* pImage, int w, int h, int nLength, int x0,
                                                    int x1, int y0, int y1, unsigned char byInk,
                                                    unsigned char byFill)
{
    Window win = ClipWindow(w, h, x0, x1, y0, y1);
    if (win.Empty()) return;
    // Measures and writes the same buffer, using a run table sized for the whole image.
    RemoveLinesWithContinuation(pImage, pImage, w, h, nLength, win, byInk, byFill,
                                m_runTable.Get((size_t)w * h));
}

void CImageUtility::Krio_EliminateHorzLineMinusSome(unsigned char* pMeasure, unsigned char* pMark, int w, int h,
                                                    int nLength, int x0, int x1, int y0, int y1,
                                                    unsigned char byInk, unsigned char byUnused)
{
    (void)byUnused;
    Window win = ClipWindow(w, h, x0, x1, y0, y1);
    if (win.Empty()) return;
    // Runs are measured in pMeasure and marked with 0 in pMark. pMeasure is not written, and pMark
    // keeps its values outside the marked runs.
    RemoveLinesWithContinuation(pMeasure, pMark, w, h, nLength, win, byInk, 0, m_runTable.Get((size_t)w * h));
}

void CImageUtility::Krio_EliminateHorzLineMinusSome(unsigned char* pImage, int w, int h, int nUnused,
                                                    int nLength, int x0, int x1, int y0, int y1,
                                                    unsigned char byInk, unsigned char byFill)
{
    (void)nUnused;
    Window win = ClipWindow(w, h, x0, x1, y0, y1);
    if (win.Empty()) return;
    int* tab = m_runTable.Get((size_t)w * h);
    // The extended table lets runs reach column xe - 2.
    BuildRunTable(pImage, w, h, win, byInk, true, tab);
    // A pixel outside the image is never fill.
    auto isFill = [&](int x, int y) { return y >= 0 && y < h && pImage[y * w + x] == byFill; };
    ForEachWindowRow(win, [&](int y, RowRole role) {
        int x = win.xs;
        while (x < win.xe) {
            int R = tab[(size_t)y * w + x];
            // A run can begin on a blank column whose +2 neighbour is ink, so the start pixel
            // itself must be ink.
            if (R >= nLength && pImage[y * w + x] == byInk) {
                // Only the run's first column is tested against the neighbouring rows. Because
                // isFill reads the live image and rows are visited first, last, then middle, a run
                // cleared in row ys can make the run directly below it touch fill later in the
                // same call.
                bool touch;
                if (role == kFirstRow)
                    touch = isFill(x, y + 1);
                else if (role == kLastRow)
                    touch = isFill(x, y - 1);
                else
                    touch = isFill(x, y - 1) || isFill(x, y + 1);
                if (touch)
                    for (int k = 0; k < R; k++) pImage[y * w + x + k] = byFill;
            }
            x += R + 1;
        }
    });
}

void CImageUtility::Krio_EliminateHorzLineMinusSome(unsigned char* pImage, int w, int h, int nLength, int x0,
                                                    int x1, int y0, int y1, int nInk)
{
    // When x1 exceeds w, X = w - 1 and the last tested column is w - 2. Otherwise X = x1 and the
    // last column is x1 - 1. Rows end at Y - 2 in the same way.
    int X = (x1 > w) ? w - 1 : x1;
    int Y = (y1 > h) ? h - 1 : y1;
    int xs = std::max(x0, 0), ys = std::max(y0, 0);
    // Returns when no start column or start row is left.
    if (xs > X - 2 || ys > Y - 2) return;
    for (int y = ys; y <= Y - 2; y++) {
        int x = xs;
        // Runs must start by column X - 2 but may extend to X - 1.
        while (x <= X - 2) {
            if (GetPixel(pImage, w, h, x, y) != nInk) {
                x++;
                continue;
            }
            int p = x;
            while (p <= X - 1 && GetPixel(pImage, w, h, p, y) == nInk) p++;
            // Only exact nInk runs count, with no gap bridging. Long runs become 255.
            if (p - x >= nLength)
                for (int k = x; k < p; k++) SetPixel(pImage, w, h, k, y, 255);
            // x = p lands on the non-ink pixel, which the next pass steps over.
            x = p;
        }
    }
}

void CImageUtility::Krio_GetMaskEnoughtLongLine(unsigned char* pSrc, unsigned char* pMask, int w, int h,
                                                int nLength, int x0, int x1, int y0, int y1, int nInk)
{
    Window win = ClipWindow(w, h, x0, x1, y0, y1);
    if (win.Empty()) return;
    // Runs are exact nInk pixels with no gap bridging. pMask is written only along runs of at
    // least nLength and keeps its other values.
    for (int y = win.ys; y < win.ye; y++) {
        int x = win.xs;
        while (x < win.xe) {
            if (GetPixel(pSrc, w, h, x, y) != nInk) {
                x++;
                continue;
            }
            int p = x;
            while (p < win.xe && GetPixel(pSrc, w, h, p, y) == nInk) p++;
            if (p - x >= nLength)
                for (int k = x; k < p; k++) SetPixel(pMask, w, h, k, y, 255);
            x = p;
        }
    }
}

// ---------------------------------------------------------------------------
// Vertical runs

int CImageUtility::Krio_ClearLinebyVertical(unsigned char* pImage, int w, int h, int nMaxLength,
                                            unsigned char byValue)
{
    // Every column of the whole image is scanned for runs of 0 pixels; no window applies.
    for (int x = 0; x < w; x++) {
        int y = 0;
        while (y < h) {
            // When the pixel at y is non-zero, p = y and the scan moves two rows on. A non-zero
            // pixel at row 4 sends the scan to row 6, so a zero run starting at row 5 is measured
            // from row 6.
            int p = y;
            while (p < h && GetPixel(pImage, w, h, x, p) == 0) p++;
            // A run is cleared only when strictly longer than nMaxLength.
            if (p - y > nMaxLength)
                for (int k = y; k < p; k++) SetPixel(pImage, w, h, x, k, byValue);
            // Resume two rows below the pixel that ended the run.
            y = p + 2;
        }
    }
    // The return value is always 1.
    return 1;
}

void CImageUtility::Krio_CutVerticalNearEdge(unsigned char* pImage, int w, int h, int nFirstCol, int nEndCol,
                                             int nMaxLength)
{
    // Columns nFirstCol..nEndCol-1 are used as given. Only GetPixel's assertion checks them.
    for (int x = nFirstCol; x < nEndCol; x++) {
        int y = 0;
        while (y < h) {
            if (GetPixel(pImage, w, h, x, y) == 255) {
                y++;
                continue;
            }
            int p = y;
            while (p < h && GetPixel(pImage, w, h, x, p) != 255) p++;
            // Runs of non-255 pixels strictly longer than nMaxLength become 255.
            if (p - y > nMaxLength)
                for (int k = y; k < p; k++) SetPixel(pImage, w, h, x, k, 255);
            // Row p is already known to be 255 (or p equals h), so the scan resumes one row after
            // it.
            y = p + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Straight base lines

namespace {

inline int LineRow(CPoint p, double slope, int x)
{
    // Adding 0.5 and then casting truncates toward zero. So -0.7 maps to row 0 just as 0.3 does,
    // while 1.6 maps to row 2.
    return (int)((x - p.x) * slope + p.y + 0.5);
}

// Above-cut of one column: when the pixel d rows above the line row already
// holds the value, rows y-d up to 0 are set, otherwise rows y up to 0.
void CutAboveColumn(unsigned char* img, int w, int h, int x, int y, int d, unsigned char v)
{
    int yy = y - d;
    // When the line row is less than d, the column is left unchanged.
    if (yy < 0) return;
    int from = (GetPixel(img, w, h, x, yy) == v) ? yy : y;
    for (int r = from; r >= 0; r--) SetPixel(img, w, h, x, r, v);
}

}  // namespace

void CImageUtility::Krio_CutUnderByBaseLine(unsigned char* pImage, int w, int h, int nMode, CPoint pt,
                                            double dSlope, int nFirstCol, int nLastCol)
{
    // A non-zero nMode writes 0, and zero writes 255.
    unsigned char v = nMode ? 0 : 255;
    // The column range is not clipped to w. Columns whose line row falls outside the image are
    // skipped.
    for (int x = nFirstCol; x <= nLastCol; x++) {
        int y = LineRow(pt, dSlope, x);
        if (y < 0 || y > h - 1) continue;
        // Sets every row from DeltaCutUnderBaseLine rows above the line (clamped to row 0) down to
        // the last row.
        for (int r = std::max(y - DeltaCutUnderBaseLine, 0); r <= h - 1; r++) SetPixel(pImage, w, h, x, r, v);
    }
}

void CImageUtility::Krio_CutAboveByBaseLine(unsigned char* pImage, int w, int h, int nMode, CPoint pt,
                                            double dSlope, int nFirstCol, int nLastCol)
{
    unsigned char v = nMode ? 0 : 255;
    for (int x = nFirstCol; x <= nLastCol; x++) {
        int y = LineRow(pt, dSlope, x);
        if (y < 0 || y > h - 1) continue;
        // Example: with d = 2 and line row 10, rows 8..0 are set if row 8 already holds v,
        // otherwise rows 10..0.
        CutAboveColumn(pImage, w, h, x, y, DeltaCutAboveBaseLine, v);
    }
}

void CImageUtility::Krio_CutByBaseLine(unsigned char* pImage, int w, int h, int nMode, CPoint ptTop,
                                       CPoint ptBottom, double dSlope, int nFirstCol, int nLastCol)
{
    unsigned char v = nMode ? 0 : 255;
    for (int x = nFirstCol; x <= nLastCol; x++) {
        int yt = LineRow(ptTop, dSlope, x);
        if (yt < 0 || yt > h - 1) continue;
        // The top line uses a fixed look-up distance of 2 rows.
        CutAboveColumn(pImage, w, h, x, yt, 2, v);
        int yb = LineRow(ptBottom, dSlope, x);
        // A column whose top-line row lies outside the image has already been skipped, so its
        // bottom line is never applied.
        if (yb < 0 || yb > h - 1) continue;
        for (int r = yb; r <= h - 1; r++) SetPixel(pImage, w, h, x, r, v);
    }
}

// ---------------------------------------------------------------------------
// Band edges with long-run clearing

namespace {

// Selects which edges are drawn and probed. corners affects only the top edge.
struct BandOptions {
    bool bottom;
    bool top;
    bool corners;
};

// Probe positions of consecutive ink columns along one edge; a closed run
// longer than M has its probe pixels set to the value.
struct ProbeRun {
    // Flat pixel indices of the current stretch of consecutive zero probes.
    std::vector<int> pos;
    void Close(unsigned char* img, int M, unsigned char v)
    {
        // A run must be strictly longer than M: with M = 5, six consecutive probe hits are set,
        // while five are dropped.
        if ((int)pos.size() > M)
            for (int idx : pos) img[idx] = v;
        // The list is emptied either way, so the next run starts fresh.
        pos.clear();
    }
};

void ClearBand(unsigned char* img, int w, int h, float slopeB, CPoint pB, float slopeT, CPoint pT, int x0, int x1,
               unsigned char v, int M, const BandOptions& opt, float charHeight, int clearLeft, int clearRight)
{
    const int xs = std::max(x0, 0);
    // xe is min(x1, w - 1) and the loop stops before it, so column w - 1 is never visited.
    const int xe = std::min(x1, w - 1);
    ProbeRun runB, runT;
    for (int x = xs; x < xe; x++) {
        int yb = 0, yt = 0;
        if (opt.bottom) {
            // Rounded bottom line plus 2 rows: a line at 10.3 gives 12, so rows 11 and 12 are
            // written. Clamping to 1..h-1 keeps yb - 1 in range.
            yb = (int)((x - pB.x) * slopeB + pB.y + 0.5f + 2.0f);
            yb = std::min(std::max(yb, 1), h - 1);
            SetPixel(img, w, h, x, yb - 1, v);
            SetPixel(img, w, h, x, yb, v);
        }
        if (opt.top) {
            // Corner limits in single precision, like the edge rows.
            const float reach = 1.3f * charHeight;
            // Corner columns lie within 1.3 character heights of an end flagged with 1. They use
            // the rounded top line itself instead of two rows above it, and they get a third row.
            // With charHeight 20, clearLeft == 1 and xs = 5, columns 5..30 are corners.
            bool corner = opt.corners && ((clearLeft == 1 && (float)x < (float)xs + reach) ||
                                          (clearRight == 1 && (float)x > (float)xe - reach));
            float line = (x - pT.x) * slopeT + pT.y;
            yt = corner ? (int)(line + 0.5f) : (int)(line + 0.5f - 2.0f);
            // Clamping to 0..h-2 keeps yt + 1 inside the image.
            yt = std::min(std::max(yt, 0), h - 2);
            SetPixel(img, w, h, x, yt, v);
            SetPixel(img, w, h, x, yt + 1, v);
            // Row 0 has no row above it.
            if (corner && yt > 0) SetPixel(img, w, h, x, yt - 1, v);
        }
        // Probes two rows inside each drawn edge.
        if (opt.bottom) {
            // Both edges of this column are drawn before either probe is read, so a probe that
            // meets a drawn row reads v. When yb is below 3, the probe uses row 0.
            int py = (yb < 3) ? 0 : yb - 2;
            // A zero probe extends the run. Any other value ends it and clears it if it is long
            // enough.
            if (GetPixel(img, w, h, x, py) == 0)
                runB.pos.push_back(py * w + x);
            else
                runB.Close(img, M, v);
        }
        if (opt.top) {
            // The top probe is two rows below yt, capped at the last row.
            int py = std::min(yt + 2, h - 1);
            if (GetPixel(img, w, h, x, py) == 0)
                runT.pos.push_back(py * w + x);
            else
                runT.Close(img, M, v);
        }
    }
    // Runs still open at the last visited column are closed here.
    runB.Close(img, M, v);
    runT.Close(img, M, v);
}

}  // namespace

void CImageUtility::CutBaseLine_ClearLineToolong(CCharacterObjArr& row, float fSlopeBottom, CPoint ptBottom,
                                                 float fSlopeTop, CPoint ptTop, int x0, int x1,
                                                 unsigned char byValue, int nMaxRun, unsigned char* pImage, int w,
                                                 int h)
{
    // Top corners use the row's character height and the ClearTempOnTopLeft and
    // ClearTempOnTopRight members, each compared with 1.
    BandOptions opt = {true, true, true};
    ClearBand(pImage, w, h, fSlopeBottom, ptBottom, fSlopeTop, ptTop, x0, x1, byValue, nMaxRun, opt,
              row.m_fCharHeight, ClearTempOnTopLeft, ClearTempOnTopRight);
}

void CImageUtility::CutBaseLine_ClearLineToolong_Bottom(CCharacterObjArr& row, float fSlopeBottom,
                                                        CPoint ptBottom, float fSlopeTop, CPoint ptTop, int x0,
                                                        int x1, unsigned char byValue, int nMaxRun,
                                                        unsigned char* pImage, int w, int h)
{
    (void)row;
    BandOptions opt = {true, false, false};
    // The top slope and point are passed but never read, because only the bottom edge is on.
    ClearBand(pImage, w, h, fSlopeBottom, ptBottom, fSlopeTop, ptTop, x0, x1, byValue, nMaxRun, opt, 0, 0, 0);
}

void CImageUtility::CutBaseLine_ClearLineToolong_Top(CCharacterObjArr& row, float fSlopeBottom, CPoint ptBottom,
                                                     float fSlopeTop, CPoint ptTop, int x0, int x1,
                                                     unsigned char byValue, int nMaxRun, unsigned char* pImage,
                                                     int w, int h)
{
    (void)row;
    BandOptions opt = {false, true, false};
    ClearBand(pImage, w, h, fSlopeBottom, ptBottom, fSlopeTop, ptTop, x0, x1, byValue, nMaxRun, opt, 0, 0, 0);
}

void CImageUtility::CutBaseLine_ClearLineToolong_Under(CCharacterObjArr& row, float fSlope, CPoint pt, int x0,
                                                       int x1, unsigned char byValue, int nMaxRun,
                                                       unsigned char* pImage, int w, int h)
{
    (void)row;
    BandOptions opt = {true, false, false};
    // The single line is drawn as the bottom edge, and the top arguments are not read.
    ClearBand(pImage, w, h, fSlope, pt, 0.0f, CPoint(0, 0), x0, x1, byValue, nMaxRun, opt, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Polygonal base lines

namespace {

// A shared box form, so that character rows and word rectangles both feed CentrePoints.
struct BoxView {
    int left, right, top, bottom;
};

// Points at the box centres (offset d from the bottom or top edge) and two
// end points extrapolated with slope k beyond the row.
int CentrePoints(const std::vector<BoxView>& boxes, int d, float k, int nMode, int nExpected,
                 CArray<CPoint, CPoint>& pts)
{
    // pts is emptied first. With no boxes the function returns 0 and leaves pts empty.
    pts.RemoveAll();
    int n = (int)boxes.size();
    if (n == 0) return 0;
    int minX = INT_MAX, minY = 0, maxR = INT_MIN, maxRY = 0;
    for (const BoxView& b : boxes) {
        int x = (b.left + b.right) / 2;
        // A non-zero nMode places the point d rows up from the bottom edge, zero places it d rows
        // down from the top. Rows below 0 are clamped to 0.
        int y = nMode ? b.bottom - d : b.top + d;
        if (y < 0) y = 0;
        pts.Add(CPoint(x, y));
        // Strict comparisons keep the first box when boxes tie.
        if (x < minX) {
            minX = x;
            minY = y;
        }
        // The right end is anchored at the largest right edge, not at a centre, and takes that
        // box's y.
        if (b.right > maxR) {
            maxR = b.right;
            maxRY = y;
        }
    }
    // Example: d = 3, n = 5 and nExpected = 7 give e = 6. A leftmost centre at 40 then puts the
    // left end at x = 34 with y = minY - 6k, rounded. When n reaches nExpected, e = d.
    int e = d * std::max(nExpected - n, 1);
    int lx = minX - e;
    // Only the left end is clamped, so rx may exceed the image width.
    if (lx < 0) lx = 0;
    int rx = maxR + e;
    pts.Add(CPoint(lx, (int)(minY + (lx - minX) * k + 0.5)));
    pts.Add(CPoint(rx, (int)(maxRY + (rx - maxR) * k + 0.5)));
    // Returns the number of boxes plus 2.
    return pts.GetSize();
}

std::vector<BoxView> RowBoxes(CCharacterObjArr& row)
{
    // Boxes are copied in the row's order.
    std::vector<BoxView> boxes;
    for (int i = 0; i < row.GetSize(); i++) {
        const CCharacterObj& o = row[i];
        boxes.push_back({o.m_nLeft, o.m_nRight, o.m_nTop, o.m_nBottom});
    }
    return boxes;
}

std::vector<BoxView> LineBoxes(WordImg& line)
{
    // Rectangles are copied in the line's order.
    std::vector<BoxView> boxes;
    for (int i = 0; i < line.m_arrRect.GetSize(); i++) {
        const CRect& r = line.m_arrRect[i];
        boxes.push_back({r.left, r.right, r.top, r.bottom});
    }
    return boxes;
}

}  // namespace

int CImageUtility::Krio_GetArrPixel(CCharacterObjArr& row, int nOffset, float fSlope, int nMode, int nExpected,
                                    CArray<CPoint, CPoint>& arrPoints)
{
    return CentrePoints(RowBoxes(row), nOffset, fSlope, nMode, nExpected, arrPoints);
}

int CImageUtility::Krio_GetArrPixel(WordImg& line, int nOffset, float fSlope, int nMode, int nExpected,
                                    CArray<CPoint, CPoint>& arrPoints)
{
    return CentrePoints(LineBoxes(line), nOffset, fSlope, nMode, nExpected, arrPoints);
}

int CImageUtility::Krio_GetArrPixel(CCharacterObjArr& row, float fSlope, CPoint pt, int xa, int xb, int nMode,
                                    int nExpected, CArray<CPoint, CPoint>& arrPoints)
{
    // The array is emptied first. An empty row returns 0.
    arrPoints.RemoveAll();
    int n = row.GetSize();
    if (n == 0) return 0;
    int minL = INT_MAX, maxR = INT_MIN;
    for (int i = 0; i < n; i++) {
        const CCharacterObj& o = row[i];
        int y;
        // Each point sits at the box's left edge, 2 rows below the bottom or 2 rows above the top.
        // The checks keep y at 0 or above: a bottom below -2 or a top below 2 gives 0.
        if (nMode)
            y = (o.m_nBottom < -2) ? 0 : o.m_nBottom + 2;
        else
            y = (o.m_nTop < 2) ? 0 : o.m_nTop - 2;
        arrPoints.Add(CPoint(o.m_nLeft, y));
        minL = std::min(minL, (int)o.m_nLeft);
        maxR = std::max(maxR, (int)o.m_nRight);
    }
    const float H = row.m_fCharHeight;
    // Example: H = 20, n = 5 and nExpected = 6 give e = 20. With xa = 10 and minL = 50, the left
    // end is max(12, 30) = 30. The right end is min(xb - 2, maxR + 20).
    float e = H * std::max(nExpected - n, 1);
    int lx = (int)std::max(xa + 0.1 * H, (double)(minL - e));
    int rx = (int)std::min(xb - 0.1 * H, (double)(maxR + e));
    // The end points lie on the line through pt with fSlope, shifted by the same 2 rows as the box
    // points.
    int shift = nMode ? 2 : -2;
    arrPoints.Add(CPoint(lx, (int)((lx - pt.x) * fSlope + pt.y + 0.5) + shift));
    arrPoints.Add(CPoint(rx, (int)((rx - pt.x) * fSlope + pt.y + 0.5) + shift));
    return arrPoints.GetSize();
}

int CImageUtility::Krio_GetArrPixel(WordImg& line, int nMode, CArray<CPoint, CPoint>& arrPoints)
{
    arrPoints.RemoveAll();
    int n = line.m_arrRect.GetSize();
    if (n == 0) return 0;
    int minL = INT_MAX, minLY = 0, maxR = INT_MIN, maxRY = 0;
    for (int i = 0; i < n; i++) {
        const CRect& r = line.m_arrRect[i];
        // Uses the bottom or top edge with no margin, clamped to 0.
        int y = nMode ? r.bottom : r.top;
        if (y < 0) y = 0;
        arrPoints.Add(CPoint(r.left, y));
        if (r.left < minL) {
            minL = r.left;
            minLY = y;
        }
        if (r.right > maxR) {
            maxR = r.right;
            maxRY = y;
        }
    }
    // The ends sit one character height beyond the outermost boxes, at the same rows as those
    // boxes. Only the left end is clamped to 0.
    int lx = (int)(minL - line.m_fCharHeight);
    if (lx < 0) lx = 0;
    int rx = (int)(maxR + line.m_fCharHeight);
    arrPoints.Add(CPoint(lx, minLY));
    arrPoints.Add(CPoint(rx, maxRY));
    return arrPoints.GetSize();
}

int CImageUtility::Krio_CutBasePixel(CArray<CPoint, CPoint>& arrPoints, unsigned char* pImage, int w, int h)
{
    int n = arrPoints.GetSize();
    // Fewer than two points draw nothing, and the function still returns 1.
    if (n < 2) return 1;
    // Sorts the caller's array in place. DrawSegment's shallow branch steps x from the first point
    // to the second, so a pair whose first point lies to the right draws nothing in that branch.
    MyQsort(arrPoints.GetData(), n, sizeof(CPoint), CPoint_Horz_Compare);
    // Consecutive points are joined with the fixed value 192.
    for (int i = 0; i + 1 < n; i++) Krio_SetPixelImage(pImage, w, h, arrPoints[i], arrPoints[i + 1], 192);
    return 1;
}

int CImageUtility::Krio_CutBasePixel(CArray<CPoint, CPoint>& arrPoints, int nMode, unsigned char* pImage, int w,
                                     int h)
{
    int n = arrPoints.GetSize();
    if (n < 2) return 1;
    MyQsort(arrPoints.GetData(), n, sizeof(CPoint), CPoint_Horz_Compare);
    // nMode is passed through and selects the extra row above or below each segment.
    for (int i = 0; i + 1 < n; i++) Krio_SetPixelImage(pImage, w, h, nMode, arrPoints[i], arrPoints[i + 1], 192);
    return 1;
}

int CImageUtility::Krio_CutBasePixelOneline(CArray<CPoint, CPoint>& arrPoints, unsigned char* pImage, int w,
                                            int h)
{
    int n = arrPoints.GetSize();
    if (n < 2) return 1;
    MyQsort(arrPoints.GetData(), n, sizeof(CPoint), CPoint_Horz_Compare);
    // Consecutive points are joined with one-pixel segments.
    for (int i = 0; i + 1 < n; i++) Krio_SetPixelOneLine(pImage, w, h, arrPoints[i], arrPoints[i + 1], 192);
    return 1;
}

namespace {

// Segment drawing. thick: 0 one pixel, 3 also the pixels above and below,
// 1 also the pixel above (row kept within 1..h-1), 2 also the pixel below.
// slopeDen is x2 - x1 + 1 or x2 - x1; steepFirst and steepLast bound the
// rows of the steep branch. A pixel above row 0 is never written.
void DrawSegment(unsigned char* img, int w, int h, CPoint p1, CPoint p2, unsigned char v, int thick,
                 int slopeDen, int steepFirst, int steepLast)
{
    const int x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    // slopeDen is 0 for Krio_SetPixelOneLine when x1 == x2, or for the +1 forms when x2 = x1 - 1.
    if (slopeDen == 0) {
        // Both ends on one column (no finite slope): draw the column directly.
        int x = std::min(std::max(x1, 0), w - 1);
        for (int y = std::max(std::min(y1, y2), steepFirst); y <= std::min(std::max(y1, y2), steepLast); y++)
            SetPixel(img, w, h, x, y, v);
        return;
    }
    float slope = (float)(y2 - y1) / (float)slopeDen;
    // The shallow branch handles segments whose horizontal extent exceeds the vertical one, or
    // flat segments. Thickness is applied only here.
    if (x2 - x1 > std::abs(y2 - y1) || slope == 0) {
        int rowLo = (thick == 1) ? 1 : 0;
        // The clamp leaves room for the extra row above or below.
        int rowHi = (thick == 1) ? h - 1 : h - 2;
        for (int x = std::max(x1, 0); x <= std::min(x2, w - 1); x++) {
            // Example: Krio_SetPixelImage from (10,5) to (19,8) has slopeDen 10 and slope 0.3. At
            // x = 15, 0.3*5 + 5 + 0.5 = 7, so row 7 is written along with rows 6 and 8.
            int y = (int)(slope * (x - x1) + y1 + 0.5);
            y = std::min(std::max(y, rowLo), rowHi);
            SetPixel(img, w, h, x, y, v);
            if ((thick == 3 || thick == 1) && y > 0) SetPixel(img, w, h, x, y - 1, v);
            if (thick == 3 || thick == 2) SetPixel(img, w, h, x, y + 1, v);
        }
    } else {
        // The steep branch writes one pixel per row, taking the column from the inverse slope and
        // clamping it into the image.
        for (int y = std::max(std::min(y1, y2), steepFirst); y <= std::min(std::max(y1, y2), steepLast); y++) {
            int x = (int)((y - y1) / slope + x1 + 0.5);
            x = std::min(std::max(x, 0), w - 1);
            SetPixel(img, w, h, x, y, v);
        }
    }
}

}  // namespace

void CImageUtility::Krio_SetPixelImage(unsigned char* pImage, int w, int h, CPoint pt1, CPoint pt2,
                                       unsigned char byValue)
{
    // Draws a three-row segment. The steep part covers rows 0..h-2.
    DrawSegment(pImage, w, h, pt1, pt2, byValue, 3, pt2.x - pt1.x + 1, 0, h - 2);
}

void CImageUtility::Krio_SetPixelImage(unsigned char* pImage, int w, int h, int nMode, CPoint pt1, CPoint pt2,
                                       unsigned char byValue)
{
    // A non-zero nMode adds the row above, zero adds the row below. The steep part covers rows
    // 1..h-2.
    DrawSegment(pImage, w, h, pt1, pt2, byValue, nMode ? 1 : 2, pt2.x - pt1.x + 1, 1, h - 2);
}

void CImageUtility::Krio_SetPixelOneLine(unsigned char* pImage, int w, int h, CPoint pt1, CPoint pt2,
                                         unsigned char byValue)
{
    // Uses the exact x2 - x1 denominator. The steep part covers rows 0..h-1.
    DrawSegment(pImage, w, h, pt1, pt2, byValue, 0, pt2.x - pt1.x, 0, h - 1);
}
