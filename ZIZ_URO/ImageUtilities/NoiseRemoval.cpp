// Noise removal on binary plate images and character containers: flood fill
// of solid regions from three scan rows, clearing of everything but the first
// solid region of a rectangle, trimming of narrow noise at a rectangle's
// sides, container crops to the inked rows or columns, and cutting of thin
// bridges between characters with the help of the grey image.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageUtilities.h"
#include "MyAssert.h"

namespace {

// 8-neighbourhood as (dx, dy), in the order the flood fill visits it.
const int g_PixBound[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// In these binary images 255 is background; every other byte, 0 included, counts as ink.
inline bool IsInk(const unsigned char* img, int idx) { return img[idx] != 255; }

}  // namespace

// The four point buffers must each hold W x H points (one per image pixel):
// every pixel joins at most one layer and one region, so no append can pass
// that capacity; the all-points total is bounded against it as well.
bool Loang_GetData_ForRect(unsigned char* pImage, BorderPoint* pCurLayer, BorderPoint* pNextLayer,
                           BorderPoint* pAllPoints, BorderPoint* pRegion, CArray<int, int>& arrStart,
                           CArray<int, int>& arrCount, int W, int H, int minHeight, int maxHeight, int left,
                           int right, int top, int bottom, int& nIdBase, int& nTotal, int& nUnused)
{
    // Right and bottom are exclusive bounds, so right may equal W and bottom may equal H.
    MY_ASSERT(pCurLayer != NULL && pNextLayer != NULL);
    MY_ASSERT(left >= 0);
    MY_ASSERT(right <= W);
    MY_ASSERT(top >= 0);
    MY_ASSERT(bottom <= H);

    // Every buffer index stays below W*H: layer appends, region appends and the all-points total
    // are each checked against it.
    const int capacity = W * H;
    // Three scan rows are spread around the centre row c. Example: H = 40, top = 10, bottom = 30
    // gives d = 20, step = 5, c = 20 and scan rows 15, 20 and 25; a band shorter than 8 rows uses
    // adjacent rows.
    int d = std::min(H / 2, bottom - top);
    int step = (d < 8) ? 1 : d / 4;
    int c = (top + bottom) / 2;
    MY_ASSERT(c - step >= 0);
    MY_ASSERT(c + step <= H);
    // An accepted region must be at least hmin rows tall and minHeight/2 columns wide.
    int hmin = std::max(d / 5, minHeight);
    int wmin = minHeight / 2;

    // One visited map serves all three scan rows, so a region reached from an earlier row is not
    // collected again from a later one.
    std::vector<unsigned char> visited((size_t)capacity, 0);
    int accepted = 0;
    const int scanRows[3] = {c - step, c, c + step};
    for (int sr : scanRows) {
        // c + step may equal H, so scan rows outside the image are skipped rather than read.
        if (sr < 0 || sr >= H) continue;
        for (int x = left; x < right; x++) {
            int idx = sr * W + x;
            if (visited[idx]) continue;
            visited[idx] = 1;
            if (!IsInk(pImage, idx)) continue;

            // Breadth-first growth in layers; the region buffer holds the
            // points layer by layer from the seed.
            BorderPoint* cur = pCurLayer;
            BorderPoint* next = pNextLayer;
            int nCur = 1;
            cur[0].x = x;
            cur[0].y = sr;
            int nRegion = 0;
            int bl = x, br = x, bt = sr, bb = sr;
            while (nCur > 0) {
                // Each finished layer is appended before the next is built, so region points lie
                // in order of distance from the seed.
                for (int i = 0; i < nCur && nRegion < capacity; i++) pRegion[nRegion++] = cur[i];
                int nNext = 0;
                for (int i = 0; i < nCur; i++) {
                    for (int k = 0; k < 8; k++) {
                        int nx = cur[i].x + g_PixBound[k][0];
                        int ny = cur[i].y + g_PixBound[k][1];
                        // Growth never leaves the rectangle, so ink running past its border is cut
                        // off there.
                        if (nx < left || nx >= right || ny < top || ny >= bottom) continue;
                        int nidx = ny * W + nx;
                        if (visited[nidx] || !IsInk(pImage, nidx)) continue;
                        // Pixels are marked when queued, not when expanded, so no pixel enters a
                        // layer twice.
                        visited[nidx] = 1;
                        if (nNext >= capacity) continue;
                        next[nNext].x = nx;
                        next[nNext].y = ny;
                        nNext++;
                        bl = std::min(bl, nx);
                        br = std::max(br, nx);
                        bt = std::min(bt, ny);
                        bb = std::max(bb, ny);
                    }
                }
                // The two layer buffers alternate; after the swap cur holds the layer just built.
                std::swap(cur, next);
                nCur = nNext;
            }

            int bw = br - bl + 1, bh = bb - bt + 1;
            // Besides the size limits, the points must fill at least a fifth of their bounding
            // box. Example: a 10 x 20 box needs at least 40 points.
            bool ok = nRegion > 4 && bh >= hmin && bb - bt < maxHeight && bw >= wmin &&
                      nRegion >= 0.2 * bw * bh;
            // A region that does not fit in the remaining all-points space is dropped; nTotal
            // carries across calls, and each region's offset in pAllPoints is its arrStart entry.
            if (ok && nTotal >= 0 && nTotal + nRegion <= capacity) {
                std::memcpy(pAllPoints + nTotal, pRegion, sizeof(BorderPoint) * nRegion);
                arrStart.Add(nTotal);
                arrCount.Add(nRegion);
                nTotal += nRegion;
                accepted++;
            }
        }
    }
    // The last reference receives the number of regions accepted by this call.
    nUnused = accepted;
    // With no accepted region nIdBase is left unchanged and false is returned.
    if (accepted == 0) return false;
    nIdBase += accepted;
    return true;
}

void CImageUtility::ClearNoiseRect(unsigned char* pImage, int W, int H, CRect rect)
{
    // rect is inclusive; rectangles ending on or below the last row, fewer than 6 rows tall or
    // fewer than 3 columns wide are left as they are.
    if (rect.top < 0 || rect.bottom >= H - 1 || rect.bottom - rect.top < 5 || rect.right - rect.left < 2) return;
    const size_t n = (size_t)W * H;
    // Four buffers of W*H points each meet the capacity rule of Loang_GetData_ForRect.
    std::vector<BorderPoint> cur(n), next(n), all(n), region(n);
    CArray<int, int> arrStart, arrCount;
    int idBase = 0, total = 0, unused = 0;
    // A kept region must span at least 80% of the rectangle's height (top 10, bottom 30 gives
    // minHeight 16); right and bottom are passed one past the inclusive edges.
    bool found = Loang_GetData_ForRect(pImage, cur.data(), next.data(), all.data(), region.data(), arrStart,
                                       arrCount, W, H, (int)(0.8 * (rect.bottom - rect.top)),
                                       rect.bottom - rect.top + 1, rect.left, rect.right + 1, rect.top,
                                       rect.bottom + 1, idBase, total, unused);
    if (!found) return;
    // The whole rectangle is wiped to background before the kept region is drawn back, so every
    // other ink pixel inside it is removed.
    for (int y = rect.top; y <= rect.bottom; y++) {
        for (int x = rect.left; x <= rect.right; x++) {
            int idx = y * W + x;
            MY_ASSERT(idx >= 0 && idx < W * H);
            pImage[idx] = 255;
        }
    }
    // Only the first region met on the scan rows is kept.
    int nKeep = arrCount[0];
    // The first region starts at offset 0 of all because total starts at zero; it is the first
    // accepted seed on the topmost scan row, scanning left to right, and its pixels are written as
    // 0 whatever value they had.
    for (int i = 0; i < nKeep; i++) {
        int idx = all[i].y * W + all[i].x;
        MY_ASSERT(idx >= 0 && idx < W * H);
        pImage[idx] = 0;
    }
}

// Only rect changes: noise clearing and all column tests run on a copy, so pImage keeps its
// pixels.
void CImageUtility::TrimLeftRight(unsigned char* pImage, int W, int H, CRect& rect, int nMode)
{
    if (rect.right >= W || rect.left < 0) return;
    std::vector<unsigned char> copy(pImage, pImage + (size_t)W * H);

    const double w = rect.right - rect.left;
    const double h = rect.bottom - rect.top;
    if (w > 1.5 * h || nMode == 1) ClearNoiseRect(copy.data(), W, H, rect);
    int bandTop, bandBottom;
    // Columns trimmed as noise must lie inside a vertical band: the top 30% of rect in mode 1,
    // otherwise the middle 70%. Example: top 0, h 40 gives rows 0..12 or 6..34.
    if (nMode == 1) {
        bandTop = rect.top;
        bandBottom = (int)(rect.top + 0.3 * h);
    } else {
        bandTop = (int)(rect.top + 0.15 * h);
        bandBottom = (int)(rect.bottom - 0.15 * h);
    }
    const int m = rect.left + (rect.right - rect.left) / 2;

    // Ink extent of one column over rows top..bottom-1; false when it has no ink.
    auto extent = [&](int x, int& t, int& b) -> bool {
        t = -1;
        b = -1;
        for (int y = rect.top; y < rect.bottom; y++) {
            int idx = y * W + x;
            MY_ASSERT(idx >= 0 && idx < W * H);
            if (copy[idx] != 255) {
                if (t < 0) t = y;
                b = y;
            }
        }
        return t >= 0;
    };

    // Left pass.
    {
        // Empty columns are skipped and the scan stops at the first column that is tall (0.4h or
        // more) or leaves the band. Once more than 0.3h short columns are seen, cand follows the
        // scan; with h = 20 the seventh short column is the first candidate.
        int count = 0, e1 = -1, cand = rect.left, G = 0;
        for (int x = rect.left; x < m; x++) {
            int t, b;
            if (!extent(x, t, b)) continue;
            int e = b - t;
            if (e >= 0.4 * h || t < bandTop || b > bandBottom) break;
            count++;
            if (count == 1) e1 = e;
            if (count > 0.3 * h) {
                cand = x;
                G = std::max(G, e);
            }
        }
        // The cut is refused when the first short column had some height and the tallest candidate
        // exceeds 0.3 of the width; with too few short columns cand stays at rect.left.
        if (!(e1 >= 1 && G / w > 0.3)) rect.left = cand;
    }

    // Right pass.
    {
        // The right pass starts at the inclusive right edge, allows columns up to half the height,
        // needs ink strictly inside the band and has no refusal test.
        int count = 0;
        int newRight = rect.right;
        for (int x = rect.right; x >= m; x--) {
            int t, b;
            if (!extent(x, t, b)) continue;
            int e = b - t;
            if (e >= 0.5 * h || !(t > bandTop && b < bandBottom)) break;
            count++;
            if (count > 0.3 * h) newRight = x;
        }
        rect.right = newRight;
    }
}

int CImageUtility::Krio_FilterCharStickTopBottom(unsigned char* pContainer, int& nWidth, int& nHeight,
                                                 int& nCutTop, int& nCutBottom, int nStride, unsigned char* pOut)
{
    // Containers outside 1..200 rows or columns, or with a non-positive stride, are left unchanged
    // and 0 is returned.
    if (nWidth > 200 || nWidth <= 0 || nStride <= 0 || nHeight < 1 || nHeight > 200) return 0;
    auto rowInk = [&](int y) {
        const unsigned char* row = pContainer + y * nStride;
        for (int x = 0; x < nWidth; x++)
            if (row[x] != 0) return true;
        return false;
    };
    int first = 0;
    while (first < nHeight && !rowInk(first)) first++;
    int last = nHeight - 1;
    while (last >= 0 && !rowInk(last)) last--;
    // No inked row, or ink on a single row, leaves the size unchanged, zeroes both cuts and
    // returns 0.
    if (first >= last) {
        nCutTop = nCutBottom = 0;
        return 0;
    }
    // Rows keep the original stride; copying in increasing row order lets pOut be the container
    // itself, since each destination row is at or above its source.
    for (int y = first; y <= last; y++)
        std::memmove(pOut + (y - first) * nStride, pContainer + y * nStride, nStride);
    nCutTop = first;
    // Example: 20 rows with ink on rows 3..16 give nCutTop 3, nCutBottom 3 and nHeight 14.
    nCutBottom = nHeight - 1 - last;
    nHeight = last - first + 1;
    return 1;
}

int CImageUtility::Krio_FilterCharStickleftright(unsigned char* pContainer, int& nWidth, int& nHeight,
                                                 int& nCutLeft, int& nCutRight, int nStride, unsigned char* pOut)
{
    // Only bytes equal to 1 count as ink here, while the top-bottom crop counts any nonzero byte.
    auto colInk = [&](int x) {
        for (int y = 0; y < nHeight; y++)
            if (pContainer[y * nStride + x] == 1) return true;
        return false;
    };
    int first = 0;
    while (first < nWidth && !colInk(first)) first++;
    int last = nWidth - 1;
    while (last >= 1 && !colInk(last)) last--;
    // The search for last stops at column 1, so ink in column 0 alone also returns 0 with both
    // cuts zeroed.
    if (first >= last) {
        nCutLeft = nCutRight = 0;
        return 0;
    }
    int newW = last - first + 1;
    // Rows are packed with the new width as stride; copying row by row in
    // increasing order is safe even when the output is the container itself.
    for (int y = 0; y < nHeight; y++)
        std::memmove(pOut + y * newW, pContainer + y * nStride + first, newW);
    // Example: width 30 with ink in columns 4..25 gives nCutLeft 4, nCutRight 4 and width 22.
    nCutLeft = first;
    nCutRight = nWidth - 1 - last;
    nWidth = newW;
    return 1;
}

void CImageUtility::Krio_RemoveNoiseStick(unsigned char* pGray, unsigned char* pBinary, int W, int H, int nMinRun)
{
    if (nMinRun < 1) return;
    // delta is the distance over which grey rises are measured: 2 below 24 rows, else H/12 (36
    // rows give 3).
    const int delta = (H < 24) ? 2 : H / 12;

    // Contrast threshold from the means above and below the global mean.
    int T = 5;
    const long long n = (long long)W * H;
    if (n > 0) {
        long long sum = 0;
        for (long long i = 0; i < n; i++) sum += pGray[i];
        int m = (int)(sum / n);
        // Pixels equal to the mean join neither side; max(..., 1) keeps a uniform image from
        // dividing by zero.
        long long sa = 0, sb = 0, ca = 0, cb = 0;
        for (long long i = 0; i < n; i++) {
            int v = pGray[i];
            if (v > m) {
                sa += v;
                ca++;
            } else if (v < m) {
                sb += v;
                cb++;
            }
        }
        int D = (int)(sa / std::max(ca, 1LL)) - (int)(sb / std::max(cb, 1LL));
        // Example: upper mean 180 and lower mean 60 give D = 120 and T = 29; a spread under 28
        // keeps T = 5.
        T = (D < 28) ? 5 : D / 4 - 1;
    }
    auto g = [&](int x, int y) -> int { return pGray[y * W + x]; };
    auto ink = [&](int x, int y) -> bool { return pBinary[y * W + x] != 255; };

    // Rows.
    for (int y = 0; y < H; y++) {
        int x = 0;
        while (x < W) {
            if (!ink(x, y)) {
                x++;
                continue;
            }
            int a = x;
            while (x + 1 < W && ink(x + 1, y)) x++;
            int b = x;
            x++;
            // A run is tested only if it has at least nMinRun pixels and more than delta + 1, so
            // the window p - delta..p fits inside it.
            if (b - a + 1 < nMinRun || !(b - delta > a)) continue;
            int best = 0, peak = -1;
            // The cut point is the pixel with the largest grey rise over the delta pixels to its
            // left that is also brighter than the pixel delta to its right, clamped to the row
            // end; with >= a later equal rise wins.
            for (int p = a + delta; p <= b - 1; p++) {
                int r = g(p, y) - g(p - delta, y);
                if (r >= best && g(std::min(p + delta, W - 1), y) < g(p, y)) {
                    best = r;
                    peak = p;
                }
            }
            // The ridge pixel becomes background, splitting the run; its right neighbour, which
            // lies inside the run, is cleared too when its grey is within T/3.
            if (peak >= 0 && best >= T) {
                pBinary[y * W + peak] = 255;
                if (std::abs(g(peak + 1, y) - g(peak, y)) < T / 3) pBinary[y * W + peak + 1] = 255;
            }
        }
    }

    // Columns.
    const int near = (T < 15) ? 4 : T / 3;
    for (int x = 0; x < W; x++) {
        int y = 0;
        while (y < H) {
            if (!ink(x, y)) {
                y++;
                continue;
            }
            int a = y;
            while (y + 1 < H && ink(x, y + 1)) y++;
            int b = y;
            y++;
            if (b - a + 1 < nMinRun || !(b - (delta + 1) > a)) continue;
            int best = 0, peak = -1;
            for (int p = a + delta; p <= b - 2; p++) {
                int r = g(x, p) - g(x, p - delta);
                if (r >= best && g(x, std::min(p + delta + 2, H - 1)) < g(x, p)) {
                    best = r;
                    peak = p;
                }
            }
            if (peak >= 0 && best >= T) {
                pBinary[peak * W + x] = 255;
                if (std::abs(g(x, peak + 1) - g(x, peak)) <= near) pBinary[(peak + 1) * W + x] = 255;
            }
        }
    }
}
