// Binarisation of grey images: local mean, fixed thresholds, half-histogram
// percentile thresholds of a region, rectangle masks and three helpers off
// the recognition road (light balancing, box mean, sampled strokes).
#include "ImageUtilities.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "MyAssert.h"
#include "PercentWalk.h"

namespace {

// Region bound of the InRegion and Invert forms: negative -> 0, beyond the
// size -> size - 1, a bound equal to the size is kept.
int BoundToSize(int v, int size)
{
    if (v < 0) return 0;
    // With a size of 100, a bound of 150 becomes 99 while a bound of exactly 100 stays 100. An
    // exclusive right or bottom edge can therefore reach the full size.
    if (v > size) return size - 1;
    return v;
}

// Left and right half histograms of the region cols [x0, x1), rows [y0, y1),
// split at the middle column; pixels whose mask byte equals nExclude are left
// out when a mask is given.
void HalfHistograms(const unsigned char* pImage, const unsigned char* pMask, int w, int x0, int x1, int y0,
                    int y1, int nExclude, int* hLeft, int* hRight)
{
    // Both outputs must hold 256 ints and are zeroed here, so callers can pass uninitialised stack
    // arrays.
    std::memset(hLeft, 0, 256 * sizeof(int));
    std::memset(hRight, 0, 256 * sizeof(int));
    // Example: x0 = 10 and x1 = 31 give xm = 20. Columns 10..19 go to hLeft and 20..30 to hRight,
    // so with an odd width the right half gets the extra column.
    int xm = (x0 + x1) / 2;
    for (int y = y0; y < y1; y++) {
        int nRow = y * w;
        for (int x = x0; x < x1; x++) {
            int i = nRow + x;
            // The mask shares the image's layout and stride w. A pixel is excluded only when its
            // mask byte equals nExclude exactly.
            if (pMask != nullptr && pMask[i] == nExclude) continue;
            if (x < xm)
                hLeft[pImage[i]]++;
            else
                hRight[pImage[i]]++;
        }
    }
}

// Bright-tail walk from bin 255 downwards; the boundary above is taken only
// when the overshoot is both over a quarter of T and nearer.
int BrightTail(const int* H, int T)
{
    // The walk accumulates from the brightest bin down and stops at the first bin j where the
    // running count exceeds T.
    int cum = H[255];
    int j;
    for (j = 254; j >= 0; j--) {
        cum += H[j];
        if (cum > T) break;
    }
    // If the whole histogram never exceeds T, the loop leaves j at -1 and bin 0 is used instead.
    if (j < 0) j = 0;
    // Example with T = 100: the count before bin j is 90 and H[j] = 40, so cum = 130. The
    // overshoot of 30 beats both 25 (T/4) and the shortfall of 10, so j + 1 is returned.
    return (cum - T > T / 4 && cum - T > T - (cum - H[j])) ? j + 1 : j;
}

int CombineDark(int tL, int tR)
{
    // The result is the mean of the two half thresholds, floored at 1. For example, 3 and 4 give
    // 3, while 0 and 1 give 1.
    return (tL + tR > 1) ? (tL + tR) / 2 : 1;
}

int CombineBright(int tL, int tR)
{
    int s = tL + tR;
    // The result is the mean minus one. For example, 200 and 210 give 204, and any pair summing
    // below 4 gives 1.
    return s < 4 ? 1 : s / 2 - 1;
}

}  // namespace

void CImageUtility::Krio_MonoImage_Throught(unsigned char* pImage, int w, int h, int nOffset, int nRadius,
                                            unsigned char* pOut)
{
    // The output is prefilled white, so every early return below leaves an all-255 image.
    if (w > 0 && h > 0) std::memset(pOut, 255, (size_t)w * h);
    // The window 2r+1 must be narrower than the row. With w = 10, radii up to 4 are processed.
    if (2 * nRadius + 1 >= w || h <= 1 || nRadius < 0) return;
    // Every row, the first included, is judged against the mean of its own
    // pixels over the window; prefix sums keep the cost independent of r.
    std::vector<int> prefix(w + 1);
    for (int y = 0; y < h; y++) {
        const unsigned char* pRow = pImage + (size_t)y * w;
        unsigned char* pDst = pOut + (size_t)y * w;
        prefix[0] = 0;
        for (int x = 0; x < w; x++) prefix[x + 1] = prefix[x] + pRow[x];
        for (int x = 0; x < w; x++) {
            // The window is clipped at the row ends and divided by its real length. At x = 0 with
            // r = 2, the mean covers only pixels 0..2.
            int lo = x - nRadius > 0 ? x - nRadius : 0;
            int hi = x + nRadius < w - 1 ? x + nRadius : w - 1;
            int M = (prefix[hi + 1] - prefix[lo]) / (hi - lo + 1);
            // A pixel turns black only when it is darker than its window mean by more than
            // nOffset. No other write happens, so every other pixel keeps its 255.
            if (pRow[x] + nOffset < M) pDst[x] = 0;
        }
    }
}

void CImageUtility::Krio_SetMaskInRect(unsigned char* pBuf, int w, int h, CRect rect)
{
    // rect is passed through Krio_StandarRect with the image size first; the tests below then
    // treat right and bottom as exclusive.
    Krio_StandarRect(&rect, 0, 0, w, h);
    for (int y = 0; y < h; y++) {
        bool bRowIn = y >= rect.top && y < rect.bottom;
        for (int x = 0; x < w; x++) {
            int pos = y * w + x;
            MY_ASSERT(pos>=0&&pos<w*h);
            // Outside the rectangle every byte becomes 255. Inside, 255 bytes are kept and any
            // other value collapses to 0.
            if (!bRowIn || x < rect.left || x >= rect.right)
                pBuf[pos] = 255;
            else if (pBuf[pos] != 255)
                pBuf[pos] = 0;
        }
    }
}

// This overload takes the mask last and ignores its second pointer. A mask byte of 255 forces
// background (255) whatever the grey value.
void CImageUtility::Krio_MonoImageByThresh_Total(unsigned char* pImage, unsigned char* /*pUnused*/, int w,
                                                 int h, unsigned char* pOut, int nThresh, unsigned char* pMask)
{
    int n = w * h;
    if (n < 1) return;
    if (pMask == nullptr) {
        for (int i = 0; i < n; i++) pOut[i] = pImage[i] >= nThresh ? 255 : 0;
    } else {
        // Masked pixels become background.
        for (int i = 0; i < n; i++) pOut[i] = (pImage[i] < nThresh && pMask[i] != 255) ? 0 : 255;
    }
}

// This overload takes the mask second. A mask byte of 255 forces 0 here, the opposite of the other
// overload.
void CImageUtility::Krio_MonoImageByThresh_Total(unsigned char* pImage, unsigned char* pMask, int w, int h,
                                                 unsigned char* pOut, int nThresh)
{
    int n = w * h;
    if (n < 1) return;
    if (pMask == nullptr) {
        for (int i = 0; i < n; i++) pOut[i] = pImage[i] >= nThresh ? 255 : 0;
    } else {
        // Masked pixels become ink.
        for (int i = 0; i < n; i++) pOut[i] = (pImage[i] >= nThresh && pMask[i] != 255) ? 255 : 0;
    }
}

int CImageUtility::Krio_MonoArea_Improve_InRegion(unsigned char* pImage, int w, int h, int left, int right,
                                                  int top, int bottom, int nPercent, unsigned char* pOut,
                                                  unsigned char* pMask)
{
    left = BoundToSize(left, w);
    right = BoundToSize(right, w);
    top = BoundToSize(top, h);
    bottom = BoundToSize(bottom, h);
    int hL[256], hR[256];
    // Pixels whose mask byte is 128 are left out of both half histograms.
    HalfHistograms(pImage, pMask, w, left, right, top, bottom, 128, hL, hR);
    // Each half histogram covers about half the region, hence the division by 200. For example, a
    // 40 x 50 region at nPercent = 10 gives T = 200 pixels per half.
    int T = (bottom - top) * (right - left) * nPercent / 200;
    // The dark-side bins of the two halves are merged by CombineDark. Its floor of 1 means grey
    // value 0 always counts as ink.
    int t = CombineDark(imageutil::DarkTailBin(hL, T), imageutil::DarkTailBin(hR, T));
    // Only the region is written; the rest of pOut is left as the caller had it. The returned
    // value is the threshold that was used.
    for (int y = top; y < bottom; y++) {
        for (int x = left; x < right; x++) {
            int i = y * w + x;
            pOut[i] = pImage[i] >= t ? 255 : 0;
        }
    }
    return t;
}

void CImageUtility::Krio_MonoArea_Improve_Invert(unsigned char* pImage, int w, int h, int left, int right,
                                                 int top, int bottom, int nPercent, unsigned char* pOut,
                                                 unsigned char* pMask)
{
    left = BoundToSize(left, w);
    right = BoundToSize(right, w);
    top = BoundToSize(top, h);
    bottom = BoundToSize(bottom, h);
    // Margins are trimmed before the histogram. For example, an 80 x 50 region gives m = 10 and v
    // = 5, so the histogram uses the inner 60 x 40 pixels.
    int m = (right - left) / 8;
    int v = (bottom - top) / 10;
    int x0 = left + m, x1 = right - m;
    int y0 = top + v, y1 = bottom - v;
    int hL[256], hR[256];
    HalfHistograms(pImage, pMask, w, x0, x1, y0, y1, 128, hL, hR);
    int T = (y1 - y0) * (x1 - x0) * nPercent / 200;
    // Here the threshold comes from the bright tails of both halves, merged by CombineBright.
    int t = CombineBright(BrightTail(hL, T), BrightTail(hR, T));
    int n = w * h;
    // The whole image is written with inverted polarity: pixels at or below t become 255, and
    // brighter ones become 0.
    for (int i = 0; i < n; i++) pOut[i] = pImage[i] <= t ? 255 : 0;
}

int CImageUtility::Krio_MonoArea_Improve_ReHeight(unsigned char* pImage, int w, int h, int left, int right,
                                                  int top, int bottom, int nPercent, int nPrevThresh,
                                                  unsigned char* pMask, unsigned char* pOut)
{
    // Bounds here go through imageutil::ClipWithFallback rather than BoundToSize, so edge values
    // can end up different from the InRegion and Invert forms.
    imageutil::ClipWithFallback(left, right, w);
    imageutil::ClipWithFallback(top, bottom, h);
    int m = (right - left) / 8;
    int v = (bottom - top) / 10;
    int x0 = left + m, x1 = right - m;
    int y0 = top + v, y1 = bottom - v;
    int hL[256], hR[256];
    // A null mask means no mask.
    HalfHistograms(pImage, pMask, w, x0, x1, y0, y1, 1, hL, hR);
    int T = (y1 - y0) * (x1 - x0) * nPercent / 200;
    // This is a plain average rather than CombineDark; the next line lifts a zero result to 1.
    int t = (imageutil::DarkTailBin(hL, T) + imageutil::DarkTailBin(hR, T)) / 2;
    if (t == 0) t = 1;
    // A threshold lower than the previous one is pulled halfway back up. For example, nPrevThresh
    // = 120 and t = 100 give 110. A nPrevThresh of -1 disables this.
    if (nPrevThresh != -1 && t < nPrevThresh) t = (nPrevThresh + t) / 2;
    int n = w * h;
    // Unlike InRegion, the whole image is binarised with t, not just the region.
    for (int i = 0; i < n; i++) pOut[i] = pImage[i] >= t ? 255 : 0;
    return t;
}

int CImageUtility::Krio_MonoArea_Improve_ReHeightNOMASK__(unsigned char* pImage, int w, int h, int left,
                                                          int right, int top, int bottom, int nLowPercent,
                                                          int nHighPercent, unsigned char* pOut)
{
    imageutil::ClipWithFallback(left, right, w);
    imageutil::ClipWithFallback(top, bottom, h);
    int m = (right - left) / 8;
    int v = (bottom - top) / 10;
    int x0 = left + m, x1 = right - m;
    int y0 = top + v, y1 = bottom - v;
    int hL[256], hR[256];
    // No mask is passed, so the exclusion value 0 has no effect.
    HalfHistograms(pImage, nullptr, w, x0, x1, y0, y1, 0, hL, hR);
    int A = (y1 - y0) * (x1 - x0);
    // Both targets are shares of the same trimmed area, one for the dark tail and one for the
    // bright tail.
    int TLow = A * nLowPercent / 200;
    int THigh = A * nHighPercent / 200;
    int nLow = CombineDark(imageutil::DarkTailBin(hL, TLow), imageutil::DarkTailBin(hR, TLow));
    int nHigh = CombineBright(BrightTail(hL, THigh), BrightTail(hR, THigh));
    int n = w * h;
    // Only the band [nLow, nHigh] stays white. For example, with 40 and 200, value 30 becomes 0,
    // 100 becomes 255 and 220 becomes 0. The upper bound is returned.
    for (int i = 0; i < n; i++) pOut[i] = (pImage[i] < nLow || pImage[i] > nHigh) ? 0 : 255;
    return nHigh;
}

bool CImageUtility::Krio_DS_Gray_BalanceLight_Radius(unsigned char* pImage, unsigned char* pRef, int w, int h,
                                                     int nMargin)
{
    // The image is changed in place. pRef must hold w * h bytes laid out like the image.
    int n = w * h;
    for (int i = 0; i < n; i++) {
        int p = pImage[i];
        int q = pRef[i];
        // Example: p = 50, q = 100, margin 10 gives v = 78, and the smaller value 50 is kept. p =
        // 10, q = 200 gives v = -62, which is clamped to 0.
        if (p < q - nMargin) {
            int v = p - q + 128;
            if (v < 0) v = 0;
            pImage[i] = (unsigned char)(v < p ? v : p);
        } else {
            // A pixel not darker than its reference by more than the margin becomes white.
            pImage[i] = 255;
        }
    }
    // Every path returns true.
    return true;
}

bool CImageUtility::Krio_CounterPixelAroundMatric(unsigned char* pImage, int w, int h, int nRadius,
                                                  unsigned char* pOut)
{
    // The input is copied first, so a false return leaves pOut equal to the input. When pOut is
    // pImage, the copy is skipped and the mean is still correct, because it reads only the
    // integral.
    if (w > 0 && h > 0 && pOut != pImage) std::memcpy(pOut, pImage, (size_t)w * h);
    int d = 2 * nRadius + 1;
    // The window must be smaller than both sides of the image; otherwise false is returned.
    if (d >= w || d >= h || nRadius < 0) return false;
    // Integral image of the input, then the clipped window mean per pixel.
    std::vector<int> integral((size_t)(w + 1) * (h + 1), 0);
    for (int y = 0; y < h; y++) {
        int nRowSum = 0;
        for (int x = 0; x < w; x++) {
            nRowSum += pImage[y * w + x];
            // Entry (y+1, x+1) of the padded table holds the sum of rows 0..y and columns 0..x.
            // Row 0 and column 0 stay zero.
            integral[(size_t)(y + 1) * (w + 1) + x + 1] = integral[(size_t)y * (w + 1) + x + 1] + nRowSum;
        }
    }
    for (int y = 0; y < h; y++) {
        int y0 = y - nRadius > 0 ? y - nRadius : 0;
        int y1 = y + nRadius < h - 1 ? y + nRadius : h - 1;
        for (int x = 0; x < w; x++) {
            int x0 = x - nRadius > 0 ? x - nRadius : 0;
            int x1 = x + nRadius < w - 1 ? x + nRadius : w - 1;
            // The four-corner difference gives the sum over the clipped window, which is divided
            // by its real area. At a corner with r = 1, the window is 2 x 2, so the sum is divided
            // by 4.
            int s = integral[(size_t)(y1 + 1) * (w + 1) + x1 + 1] - integral[(size_t)y0 * (w + 1) + x1 + 1] -
                    integral[(size_t)(y1 + 1) * (w + 1) + x0] + integral[(size_t)y0 * (w + 1) + x0];
            pOut[y * w + x] = (unsigned char)(s / ((y1 - y0 + 1) * (x1 - x0 + 1)));
        }
    }
    return true;
}

void CImageUtility::Krio_MonoImage_Hor_Raw_STD(unsigned char* pImage, int w, int h, int nSpan, int nMargin,
                                               unsigned char* pOut, int nStep, int nFirstRow, int nLastRow,
                                               int* pTable1, int* pTable2)
{
    int s = nStep;
    if (s < 1 || s > nSpan) return;
    // Only every s-th column is sampled. For example, w = 100, s = 2 and nSpan = 6 give k = 3 and
    // W = 50 samples, and samples 4..45 are judged.
    int k = nSpan / s;
    int W = w / s;
    if (W <= 2 * k + 1) return;
    // Rows keep at least s from the top and bottom, so the rows above and below read through pUp
    // and pDown always exist. Only sampled columns of every s-th row are written.
    int yStart = s > nFirstRow ? s : nFirstRow;
    int yEnd = h - s < nLastRow ? h - s : nLastRow;
    if (yStart >= yEnd) return;
    int d = nMargin;
    int nWin = 2 * k + 1;
    for (int y = yStart; y < yEnd; y += s) {
        const unsigned char* pRow = pImage + (size_t)y * w;
        const unsigned char* pUp = pRow - w;
        const unsigned char* pDown = pRow + w;
        unsigned char* pDst = pOut + (size_t)y * w;
        // The first k and last k + 1 samples of each row are set to 0.
        for (int j = 0; j < k; j++) pDst[j * s] = 0;
        for (int j = W - k - 1; j < W; j++) pDst[j * s] = 0;
        // Running sum of the samples j - k .. j + k.
        int S = 0;
        // The sum starts over samples 1..2k+1, the window of j = k + 1; each later step adds one
        // sample and drops one.
        for (int j = 1; j <= 2 * k + 1; j++) S += pRow[j * s];
        for (int j = k + 1; j <= W - k - 2; j++) {
            if (j > k + 1) S += pRow[(j + k) * s] - pRow[(j - k - 1) * s];
            int p = pRow[j * s];
            // Both tables are indexed by the window sum, so they need (2k+1) * 255 + 1 entries. A
            // sample at or above pTable1's value is white at once.
            if (pTable1[S] <= p) {
                pDst[j * s] = 255;
                continue;
            }
            int b = pTable2[S];
            // The row-brightness level is raised by 3d unless that would pass 254.
            int L = b + 3 * d > 254 ? b : b + 3 * d;
            // A sample within d of its left neighbour copies that neighbour's decision, which this
            // row has already written.
            if (std::abs(pRow[(j - 1) * s] - p) < d) {
                pDst[j * s] = pDst[(j - 1) * s];
                continue;
            }
            // Bright bounds on both sides, sharing one step counter.
            int c = 0;
            for (int q = j; c < nWin && q < W - k - 1; q++) {
                int x = q * s;
                if (pRow[x] >= L && pUp[x] >= b && pDown[x] >= b) break;
                c++;
            }
            for (int q = j - 1; c < nWin && q >= 0; q--) {
                int x = q * s;
                if (pRow[x] >= L && pUp[x] >= b && pDown[x] >= b) break;
                c++;
            }
            // White is set when no bright bound is found within nWin steps counting both
            // directions. Otherwise the sample keeps whatever pOut already held.
            if (c >= nWin) pDst[j * s] = 255;
        }
    }
}
