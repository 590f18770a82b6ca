// Grey statistics: sampled means, histograms of rectangles, percentile
// thresholds, ink shares and the ink and background grey of characters.
#include "ImageUtilities.h"

#include <cstdlib>
#include <cstring>

#include "PercentWalk.h"

namespace {

// Upward percentile walk from bin s over bins 0..n-1 with target T.
// Returns the threshold (n when the walk runs out, the start bin for a table
// of fewer than two bins); cum receives the cumulative count at the stop.
// With bNearest the stop moves to the nearer bin boundary.
int WalkUp(const int* h, int n, int T, int s, bool bNearest, int& cum)
{
    // A table of one bin reports its count; an empty or negative size reports 0.
    if (n < 2) {
        cum = n == 1 ? h[0] : 0;
        return s;
    }
    cum = 0;
    // Bins 0..s are summed before the first test, so if they already exceed T the start bin s is
    // returned.
    for (int k = 0; k <= s; k++) cum += h[k];
    int i = s;
    while (cum <= T) {
        i++;
        // Running out returns n with cum holding the table total.
        if (i == n) return n;
        cum += h[i];
    }
    if (!bNearest) return i;
    // Overshoot is compared with the shortfall before bin i. For example, T=50, 45 before bin i
    // and h[i]=20 give 15 > 5, so i-1 is returned, while cum still includes bin i.
    return (cum - T > T - (cum - h[i])) ? i - 1 : i;
}

// Downward walk over 256 bins; a tie keeps the lower bin.
int WalkDown(const int* h, int T)
{
    int cum = 0;
    for (int j = 255; j >= 0; j--) {
        cum += h[j];
        // For example, T=50, 45 above j and h[j]=20 give 15 > 5, so j+1 is returned.
        if (cum > T) return (cum - T > T - (cum - h[j])) ? j + 1 : j;
    }
    return 0;
}

// The character's box as a CRect, also stored as its m_rcBox.
CRect BoxOf(CCharacterObj& obj)
{
    return obj.GetRect();
}

}  // namespace

// ----- Sampled means -----

int CImageUtility::Krio_GetAverGray(unsigned char* pImage, int w, int h)
{
    // Sums every fourth byte in raster order and divides by n/4, with a minimum of 1.
    int n = w * h;
    if (n < 1) return 0;
    int nSum = 0;
    for (int i = 0; i < n; i += 4) nSum += pImage[i];
    int nDiv = n / 4;
    if (nDiv < 1) nDiv = 1;
    return nSum / nDiv;
}

int CImageUtility::Krio_GetAverGray(unsigned char* pImage, int w, int /*h*/, CRect rect)
{
    if (rect.top >= rect.bottom - 1) return 0;
    int nSum = 0;
    // Samples a 4×4 grid over rows top..bottom-2 and columns left..right-1.
    for (int y = rect.top; y < rect.bottom - 1; y += 4) {
        const unsigned char* pRow = pImage + y * w;
        for (int x = rect.left; x < rect.right; x += 4) nSum += pRow[x];
    }
    int nArea = (rect.right - rect.left) * (rect.bottom - rect.top);
    // The divisor approximates the sample count. For example, a 40×40 box gives 1600>>4=100, which
    // matches its 10×10 samples; areas under 32 use 1.
    int nDiv = nArea < 32 ? 1 : nArea >> 4;
    return nSum / nDiv;
}

// Averages the 4×4 grid samples whose mask byte is 0, leaving out the last four rows and columns.
// Returns 0 when h is at most 4, or when no sample is selected.
int CImageUtility::Krio_GetAverGray(unsigned char* pImage, int w, int h, unsigned char* pMask)
{
    if (h - 4 < 1) return 0;
    int nSum = 0, nCount = 0;
    for (int y = 0; y < h - 4; y += 4) {
        for (int x = 0; x < w - 4; x += 4) {
            int i = y * w + x;
            if (pMask[i] == 0) {
                nSum += pImage[i];
                nCount++;
            }
        }
    }
    return nSum / (nCount > 0 ? nCount : 1);
}

// Same as the whole-mask variant, but over the image-clamped rect, which is a local copy.
int CImageUtility::Krio_GetAverGray(unsigned char* pImage, int w, int h, CRect rect, unsigned char* pMask)
{
    Krio_StandarRect(&rect, 0, 0, w - 1, h - 1);
    if (rect.top >= rect.bottom - 4) return 0;
    int nSum = 0, nCount = 0;
    for (int y = rect.top; y < rect.bottom - 4; y += 4) {
        for (int x = rect.left; x < rect.right - 4; x += 4) {
            int i = y * w + x;
            if (pMask[i] == 0) {
                nSum += pImage[i];
                nCount++;
            }
        }
    }
    return nSum / (nCount > 0 ? nCount : 1);
}

// Mean of every pixel strictly between nLow and nHigh in rows top..bottom-2 and columns
// left..right-1, or 0 if none qualify.
int CImageUtility::Krio_GetAverGrayNormanPoint(unsigned char* pImage, int w, int /*h*/, int nLow, int nHigh,
                                               CRect rect)
{
    if (rect.top >= rect.bottom - 1) return 0;
    int nSum = 0, nCount = 0;
    for (int y = rect.top; y <= rect.bottom - 2; y++) {
        const unsigned char* pRow = pImage + y * w;
        for (int x = rect.left; x < rect.right; x++) {
            int p = pRow[x];
            if (p > nLow && p < nHigh) {
                nSum += p;
                nCount++;
            }
        }
    }
    return nSum / (nCount > 0 ? nCount : 1);
}

// ----- Histograms -----

void CImageUtility::Krio_GetData(unsigned char* pImage, unsigned char* pMask, int w, int /*h*/, int left,
                                 int right, int top, int bottom, int* pTable, int& nCount)
{
    std::memset(pTable, 0, 256 * sizeof(int));
    nCount = 0;
    int H = bottom - top;
    int W = right - left;
    // Only the central part is counted: a sixth of the height is dropped at the top and bottom,
    // and a quarter of the width on each side. For example, W=40 and H=60 keep x offsets 10..29
    // and y offsets 10..49. pMask must be non-null here.
    for (int y = top + H / 6; y < bottom - H / 6; y++) {
        for (int x = left + W / 4; x < right - W / 4; x++) {
            int i = y * w + x;
            if (pMask[i] == 0) {
                pTable[pImage[i]]++;
                nCount++;
            }
        }
    }
}

void CImageUtility::Krio_GetData_Total(unsigned char* pImage, unsigned char* pMask, int w, int h, int left,
                                       int right, int top, int bottom, int* pTable, int& nCount)
{
    std::memset(pTable, 0, 256 * sizeof(int));
    nCount = 0;
    imageutil::ClipWithFallback(left, right, w);
    imageutil::ClipWithFallback(top, bottom, h);
    for (int y = top; y < bottom; y++) {
        for (int x = left; x < right; x++) {
            int i = y * w + x;
            // A null mask counts every pixel of the half-open rectangle.
            if (pMask == nullptr || pMask[i] == 0) {
                pTable[pImage[i]]++;
                nCount++;
            }
        }
    }
}

void CImageUtility::Krio_GetData_Total_InRect(unsigned char* pImage, unsigned char* pMask, int w, int h,
                                              int left, int right, int top, int bottom, int* pTable,
                                              int& nCount)
{
    std::memset(pTable, 0, 256 * sizeof(int));
    nCount = 0;
    imageutil::ClipWithFallback(left, right, w);
    imageutil::ClipWithFallback(top, bottom, h);
    int H = bottom - top;
    int W = right - left;
    // Same central window as Krio_GetData, taken after clipping; a null mask is allowed.
    for (int y = top + H / 6; y < bottom - H / 6; y++) {
        for (int x = left + W / 4; x < right - W / 4; x++) {
            int i = y * w + x;
            if (pMask == nullptr || pMask[i] == 0) {
                pTable[pImage[i]]++;
                nCount++;
            }
        }
    }
}

void CImageUtility::Krio_AnalyseGrayRect(unsigned char* pImage, int w, int h, CCharacterObjArr& row,
                                         int* pTable, int n)
{
    // At most 256 entries are cleared, but indexing by pixel value needs a 256-entry table
    // whatever n is.
    if (n > 0) std::memset(pTable, 0, sizeof(int) * (n < 256 ? n : 256));
    for (int i = 0; i < row.GetSize(); i++) {
        CRect rc = BoxOf(row[i]);
        Krio_StandarRect(&rc, 0, 0, w - 1, h - 1);
        // Overlapping boxes add their shared pixels once per box.
        for (int y = rc.top; y <= rc.bottom; y++) {
            const unsigned char* pRow = pImage + y * w;
            for (int x = rc.left; x <= rc.right; x++) pTable[pRow[x]]++;
        }
    }
}

// ----- Percentile thresholds -----

void CImageUtility::Krio_GetThreshByPercent_Total(int* pTable, int nTotal, int nPercent, int& nThresh, int n)
{
    int cum;
    // The walk starts with bins 0 and 1 summed and stops at the nearer bin boundary.
    nThresh = WalkUp(pTable, n, nTotal * nPercent / 100, 1, true, cum);
}

int CImageUtility::Krio_GetThreshByPercent_Total1(int* pTable, int nTotal, int nPercent, int& nThresh, int n)
{
    int T = nTotal * nPercent / 100;
    int cum;
    nThresh = WalkUp(pTable, n, T, 1, true, cum);
    // Count past the target at the bin where the walk stopped; this count is not reduced when the
    // nearest rule steps back.
    return cum - T;
}

int CImageUtility::Krio_GetThreshByPercent(int* pTable, int nTotal, int nPercent, int& nThresh, int n)
{
    int T = nTotal * nPercent / 100;
    int cum;
    nThresh = WalkUp(pTable, n, T, 1, true, cum);
    return cum - T;
}

void CImageUtility::Krio_GetThreshByPercent_Total1(int* pTable, int nTotal, int nPercent, int& nThresh, int n,
                                                   int& nCum)
{
    // No nearest adjustment; nCum gets the cumulative count at the stop.
    nThresh = WalkUp(pTable, n, nTotal * nPercent / 100, 1, false, nCum);
}

// ----- Ink share and contrasts -----

void CImageUtility::Krio_GetPercentInRect(unsigned char* pMono, int w, int h, CRect rect, float& fPercent)
{
    Krio_StandarRect(&rect, 0, 0, w - 1, h - 1);
    fPercent = 0;
    if (rect.bottom < rect.top) return;
    int nCount = 0;
    for (int y = rect.top; y <= rect.bottom; y++) {
        const unsigned char* pRow = pMono + y * w;
        for (int x = rect.left; x <= rect.right; x++)
            if (pRow[x] == 0) nCount++;
    }
    int nArea = (rect.right - rect.left + 1) * (rect.bottom - rect.top + 1);
    if (nArea < 1) nArea = 1;
    // Share of zero bytes in the clamped inclusive box, 0..100; a reversed box gives 0.
    fPercent = (float)nCount * 100 / nArea;
}

// Compares the zero counts at every second byte of two n-byte masks: 1 if A has more, 2 if B has
// more, 0 on a tie.
int CImageUtility::Krio_CheckPercent2Mono(unsigned char* pMonoA, unsigned char* pMonoB, int n)
{
    if (n < 1) return 0;
    int nA = 0, nB = 0;
    for (int i = 0; i < n; i += 2) {
        if (pMonoA[i] == 0) nA++;
        if (pMonoB[i] == 0) nB++;
    }
    if (nA > nB) return 1;
    if (nB > nA) return 2;
    return 0;
}

int CImageUtility::GetAverFromGray_(unsigned char* pImage, int w, int h, CRect& rect, int nPercent)
{
    // The caller's rect is clamped in place.
    Krio_StandarRect(&rect, 0, 0, w - 1, h - 1);
    int hist[256];
    std::memset(hist, 0, sizeof(hist));
    for (int y = rect.top; y <= rect.bottom; y++) {
        const unsigned char* pRow = pImage + y * w;
        for (int x = rect.left; x <= rect.right; x++) hist[pRow[x]]++;
    }
    int H = rect.bottom - rect.top + 1;
    int W = rect.right - rect.left + 1;
    int T = H * W * nPercent / 100;
    int cum;
    int nLow = WalkUp(hist, 256, T, 0, true, cum);
    int nHigh = WalkDown(hist, T);
    // Spread between the low and high percentile levels, scaled to 0..100; for example, a spread
    // of 128 gives 50.
    return 100 * (nHigh - nLow) / 255;
}

int CImageUtility::GetAverFromGray_contrast(unsigned char* pImage, unsigned char* pMono, int w, int /*h*/,
                                            CRect& rect)
{
    if (rect.top > rect.bottom) return 0;
    int nSumInk = 0, nInk = 0, nSumBg = 0, nBg = 0;
    for (int y = rect.top; y <= rect.bottom; y++) {
        for (int x = rect.left; x <= rect.right; x++) {
            int i = y * w + x;
            if (pMono[i] != 0) {
                nSumBg += pImage[i];
                nBg++;
            } else {
                nSumInk += pImage[i];
                nInk++;
            }
        }
    }
    int nMeanBg = nSumBg / (nBg > 0 ? nBg : 1);
    int nMeanInk = nSumInk / (nInk > 0 ? nInk : 1);
    // Any non-zero mono byte counts as background. The result is negative when ink is brighter,
    // and the rect is used unclamped.
    return 100 * (nMeanBg - nMeanInk) / 255;
}

// ----- Foreground and background of characters -----

namespace {

// Sum and count of the grey pixels of an inclusive, clamped rectangle whose
// mono byte equals (bEqual) or differs from (!bEqual) the given value.
bool SumWhereMono(unsigned char* pImage, unsigned char* pMono, int w, int h, CRect rect, int nValue,
                  bool bEqual, int& nSum, int& nCount)
{
    CImageUtility::Krio_StandarRect(&rect, 0, 0, w - 1, h - 1);
    nSum = 0;
    nCount = 0;
    if (rect.top > rect.bottom) return false;
    for (int y = rect.top; y <= rect.bottom; y++) {
        for (int x = rect.left; x <= rect.right; x++) {
            int i = y * w + x;
            if ((pMono[i] == nValue) == bEqual) {
                nSum += pImage[i];
                nCount++;
            }
        }
    }
    // False when nothing matched, so callers can divide by nCount.
    return nCount != 0;
}

}  // namespace

bool CImageUtility::Krio_GetForeGroundChar(unsigned char* pImage, unsigned char* pMono, int w, int h,
                                           CRect rect, int& nSum, int& nCount)
{
    return SumWhereMono(pImage, pMono, w, h, rect, 0, true, nSum, nCount);
}

bool CImageUtility::Krio_GetBackGroundChar(unsigned char* pImage, unsigned char* pMono, int w, int h,
                                           CRect rect, int& nSum, int& nCount)
{
    // Requires a mono byte of exactly 255, whereas Krio_GetDisFGAndBGChar treats every non-zero
    // byte as background.
    return SumWhereMono(pImage, pMono, w, h, rect, 255, true, nSum, nCount);
}

int CImageUtility::Krio_GetDisFGAndBGChar(unsigned char* pImage, unsigned char* pMono, int w, int h,
                                          CRect rect)
{
    int nSumInk, nInk, nSumBg, nBg;
    if (!SumWhereMono(pImage, pMono, w, h, rect, 0, true, nSumInk, nInk)) return 0;
    if (!SumWhereMono(pImage, pMono, w, h, rect, 0, false, nSumBg, nBg)) return 0;
    // Absolute difference of the two integer means.
    return std::abs(nSumInk / nInk - nSumBg / nBg);
}

int CImageUtility::Krio_GetForeGroundArrChar(unsigned char* pImage, unsigned char* pMono, int w, int h,
                                             CCharacterObjArr& row, int nSkip1, int nSkip2)
{
    // Characters at nSkip1 or nSkip2 still get m_nMeanGray but are left out of the sums and
    // counted in k. The result averages the per-character means together with the pooled mean G;
    // for example, means 50, 60 and 70 with equal counts give (180+60)/4=60.
    int m = row.GetSize();
    int k = 0, S = 0, N = 0;
    float F = 0.0f;
    for (int i = 0; i < m; i++) {
        CCharacterObj& obj = row[i];
        CRect rc = BoxOf(obj);
        int s, c;
        if (!Krio_GetForeGroundChar(pImage, pMono, w, h, rc, s, c)) continue;
        // Truncated integer mean of the character's ink grey.
        obj.m_nMeanGray = (unsigned char)(s / c);
        if (i == nSkip1 || i == nSkip2) {
            k++;
            continue;
        }
        S += s;
        N += c;
        F += (float)s / c;
    }
    int G = S / (N > 0 ? N : 1);
    // Characters without ink still count in m, so they enlarge the divisor.
    return (int)((F + G) / (m + 1 - k));
}

int CImageUtility::Krio_GetForeGroundArrChar_ExTra(unsigned char* pImage, unsigned char* pMono, int w, int h,
                                                   CCharacterObjArr& row)
{
    // Same as Krio_GetForeGroundArrChar without skips or storing means; here the pooled sum is
    // divided by N+1 and the total by m+1.
    int m = row.GetSize();
    int S = 0, N = 0;
    float F = 0.0f;
    for (int i = 0; i < m; i++) {
        CRect rc = BoxOf(row[i]);
        int s, c;
        if (!Krio_GetForeGroundChar(pImage, pMono, w, h, rc, s, c)) continue;
        S += s;
        N += c;
        F += (float)s / c;
    }
    int G = S / (N + 1);
    return (int)((F + G) / (m + 1));
}
