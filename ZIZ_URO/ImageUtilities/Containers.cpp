// Character containers: small pictures of one character cut along its box
// (0/1, 0/255 and image-size masks), the ink share of a rectangle, a local
// threshold for one character and the tightening of a box to its ink.
#include <algorithm>
#include <cstring>

#include "ImageUtilities.h"
#include "MyAssert.h"

// Cuts the inclusive box out of a 0/non-0 image into pOut as a w1×h1 picture with row stride w1,
// where ink (source 0) stays 0 and every other value becomes 255. pOut must hold w1*h1 bytes. An
// empty box returns 0 before pOut is touched; otherwise the result is 1.
int CImageUtility::Krio_GetCharContainerFromRectSpecial(unsigned char* pImage, int w, int h, CRect& rect,
                                                        unsigned char* pOut)
{
    const int lWidth = w, lHeight = h;
    const int w1 = rect.right - rect.left + 1;
    const int h1 = rect.bottom - rect.top + 1;
    if (w1 <= 0 || h1 <= 0) return 0;
    // Prefilling with 255 lets the rows and columns that the clip below leaves uncopied read as
    // background.
    std::memset(pOut, 255, (size_t)w1 * h1);
    // A box at least as wide as the image copies only w-1 columns. For example, w1=640 with
    // lWidth=640 gives cw=639, and the last output column stays 255.
    int cw = (w1 < lWidth) ? w1 : lWidth - 1;
    int ch = (h1 < lHeight) ? h1 : lHeight - 1;
    for (int i = 0; i < ch; i++) {
        int SiseRow = i * w1;
        int PosFirst = (rect.top + i) * lWidth + rect.left;
        for (int j = 0; j < cw; j++) {
            MY_ASSERT(SiseRow + j >= 0 && SiseRow + j < w1*h1);
            MY_ASSERT(PosFirst + j >= 0 && PosFirst + j < lWidth*lHeight);
            pOut[SiseRow + j] = (pImage[PosFirst + j] == 0) ? 0 : 255;
        }
    }
    return 1;
}

// Label variant: arrLabels holds one pointer per image pixel, indexed y*w+x, and a pixel becomes
// ink (0) only when its pointer is non-null and points to an int equal to nId. The asserts keep
// the box between 1 and 198 wide and high, so the output is at most 199×199 with row stride w1.
int CImageUtility::Krio_GetCharContainerFromRectSpecial(CPtrArray& arrLabels, int w, int h, CRect& Rect,
                                                        unsigned char* pOut, int nId)
{
    MY_ASSERT(Rect.Width()> 0 && Rect.Width() < 199);
    MY_ASSERT(Rect.Height()> 0 && Rect.Height() < 199);
    const int w1 = Rect.Width() + 1;
    const int h1 = Rect.Height() + 1;
    std::memset(pOut, 255, (size_t)w1 * h1);
    int cw = (w1 < w) ? w1 : w - 1;
    int ch = (h1 < h) ? h1 : h - 1;
    for (int i = 0; i < ch; i++) {
        int PosFirst = (Rect.top + i) * w + Rect.left;
        for (int j = 0; j < cw; j++) {
            const int* pRec = static_cast<const int*>(arrLabels.GetAt(PosFirst + j));
            // Null entries and other labels leave the prefilled 255.
            if (pRec != nullptr && *pRec == nId) pOut[i * w1 + j] = 0;
        }
    }
    return 1;
}

// Marks ink into an image-sized mask that uses the image's own coordinates: pixels of the
// inclusive box at or below nThresh are set to 0. With nKeep 0 the whole mask is reset to 255
// first. With any other value, earlier marks stay, so several boxes can accumulate, because pixels
// are only ever set to 0.
void CImageUtility::GetCharContainerFromGray_RAW(unsigned char* pImage, int w, int h, CRect& rect,
                                                 unsigned char* pMask, int nThresh, int nKeep)
{
    if (nKeep == 0) std::memset(pMask, 255, (size_t)w * h);
    // A reversed box writes nothing beyond the optional reset.
    if (rect.bottom < rect.top || rect.right < rect.left) return;
    for (int y = rect.top; y <= rect.bottom; y++) {
        const unsigned char* src = pImage + y * w;
        unsigned char* dst = pMask + y * w;
        for (int x = rect.left; x <= rect.right; x++)
            if (src[x] <= nThresh) dst[x] = 0;
    }
}

namespace {

// Level at which the cumulative histogram first exceeds the given fraction
// of the box area, one lower when the whole box is reached there.
int ThreshFromHist(const CRect& rc, float fFraction, const int* pHist, int nHistSize)
{
    // Area of the inclusive box. For example, a 10×20 box with fFraction 0.3 gives q=60; bins 10,
    // 30 and 25 reach sums of 10, 40 and 65, so t=2.
    int area = (rc.right - rc.left + 1) * (rc.bottom - rc.top + 1);
    float q = (float)area * fFraction;
    int t;
    if (nHistSize <= 0) {
        t = 0;
    } else {
        int sum = pHist[0];
        if ((float)pHist[0] > q) {
            t = 0;
        } else {
            // If no level exceeds q, t starts at nHistSize and sum is the histogram total.
            t = nHistSize;
            for (int i = 1; i < nHistSize; i++) {
                sum += pHist[i];
                if ((float)sum > q) {
                    t = i;
                    break;
                }
            }
        }
        // When the count at the stop covers the whole box, the level steps down by one; t=0
        // becomes -1 and is then clamped to 0.
        if ((float)sum >= (float)area) t--;
    }
    if (t < 0) t = 0;
    if (t > 255) t = 255;
    return t;
}

}  // namespace

// rect is taken by value, so only this copy is clamped to the image. The histogram comes from the
// caller, while the area is measured on the clamped box. The mask is reset, and the threshold is
// capped at nCap.
void CImageUtility::GetCharContainerFromImage_RAW(unsigned char* pImage, int w, int h, float fFraction, int nCap,
                                                  CRect rect, int* pHist, int nHistSize, unsigned char* pMask)
{
    Krio_StandarRect(&rect, 0, 0, w - 1, h - 1);
    int t = ThreshFromHist(rect, fFraction, pHist, nHistSize);
    GetCharContainerFromGray_RAW(pImage, w, h, rect, pMask, std::min(t, nCap), 0);
}

// Same as above, but without a cap, and nKeep is passed through so marks can accumulate across
// calls.
void CImageUtility::GetCharContainerFromImage_RAW(unsigned char* pImage, int w, int h, float fFraction,
                                                  CRect rect, int* pHist, int nHistSize, unsigned char* pMask,
                                                  int nKeep)
{
    Krio_StandarRect(&rect, 0, 0, w - 1, h - 1);
    int t = ThreshFromHist(rect, fFraction, pHist, nHistSize);
    GetCharContainerFromGray_RAW(pImage, w, h, rect, pMask, t, nKeep);
}

// Clamps the caller's rect in place and writes ink as 1 and background as 0, with row stride W.
// Zeroing happens before the size check, so a rejected box still leaves zeros in pOut.
int CImageUtility::Krio_GetCharContainerFromRect_Old(unsigned char* pImage, int w, int h, CRect& rect,
                                                     unsigned char* pOut)
{
    if (rect.left < 0) rect.left = 0;
    if (rect.top < 0) rect.top = 0;
    if (rect.right >= w) rect.right = w - 1;
    if (rect.bottom >= h) rect.bottom = h - 1;
    int cw = rect.right - rect.left + 1;
    int ch = rect.bottom - rect.top + 1;
    // Zero no more than any container can hold.
    if (cw > 0 && ch > 0) std::memset(pOut, 0, (size_t)std::min(cw * ch, 200 * 200));
    int W = (cw < w) ? cw : w - 1;
    int H = (ch < h) ? ch : h - 1;
    // Only containers 2..198 wide and high are filled; any other size returns 0.
    if (W < 2 || W > 198 || H < 2 || H > 198) return 0;
    for (int i = 0; i < H; i++) {
        int SiseRow = i * W;
        const unsigned char* src = pImage + (rect.top + i) * w + rect.left;
        for (int j = 0; j < W; j++) {
            MY_ASSERT(SiseRow + j >= 0 && SiseRow + j < 200*200);
            pOut[SiseRow + j] = (src[j] == 0) ? 1 : 0;
        }
    }
    return 1;
}

// Here right and bottom are exclusive. For example, a 10×10 box with 30 zero pixels gives
// nPercent=30, which is true for nLow=20 and nHigh=50, since both bounds are strict.
bool CImageUtility::CheckEnoughPercent(CRect rect, unsigned char* pImage, int w, int h, int& nPercent, int nLow,
                                       int nHigh)
{
    (void)h;
    int count = 0;
    for (int y = rect.top; y < rect.bottom; y++)
        for (int x = rect.left; x < rect.right; x++)
            if (pImage[y * w + x] == 0) count++;
    // Integer percent; the max keeps a zero or negative area from dividing by zero.
    nPercent = 100 * count / std::max((rect.bottom - rect.top) * (rect.right - rect.left), 1);
    return nLow < nPercent && nPercent < nHigh;
}

// Builds a grey histogram of the box rows over a column window, takes the level at nPercent of the
// pixels, adjusts it toward the window mean, then thresholds only the original box into the
// image-sized pMask. Returns the final level, or 0 for an empty window.
int CImageUtility::Krio_Mono_Character_InSideChar(unsigned char* pImage, CRect rect, int w, int nUnused,
                                                  int nPercent, unsigned char* pMask, int nMinWidth)
{
    (void)nUnused;
    const int p = nPercent;
    int x0 = rect.left, x1 = rect.right;
    if (nMinWidth > rect.right - rect.left) {
        // Narrow characters are measured over a window of the minimum width.
        int c = (rect.left + rect.right) / 2;
        // For example, rect 100..104 with nMinWidth 20 gives c=102, x0=91 and x1=min(113, w-1),
        // one pixel wider than nMinWidth/2 on each side.
        x0 = (c - nMinWidth / 2 < 1) ? 0 : c - nMinWidth / 2 - 1;
        x1 = std::min(c + nMinWidth / 2 + 1, w - 1);
    }
    int hist[256] = {0};
    int sum = 0, n = 0;
    for (int y = rect.top; y <= rect.bottom; y++) {
        for (int x = x0; x <= x1; x++) {
            int v = pImage[y * w + x];
            hist[v]++;
            sum += v;
            n++;
        }
    }
    // An empty box has no threshold and writes nothing.
    if (n == 0) return 0;
    int mean = sum / n;
    int target = n * p / 100;

    int cum = hist[0];
    // Stays 254 when no level from 1 to 253 exceeds the target.
    int g = 254;
    for (int lev = 1; lev <= 253; lev++) {
        cum += hist[lev];
        if (cum > target) {
            g = lev;
            break;
        }
    }
    int over = cum - target;
    // Steps back one level when the overshoot exceeds hist[g-1] minus the overshoot, or when over
    // 90% of the pixels already lie at or below g. For example, target 30, cum 35 and hist[g-1]=8
    // give 5 > 3, so t=g-1.
    int t = (over > hist[g - 1] - over || cum > 90 * n / 100) ? g - 1 : g;

    int d = mean - t;
    // For p=40 the branch test is d > -5. Inside it, a mean up to 19 above t lifts t to the mean.
    // Otherwise t lies well above the mean; for example, mean 100 and t 110 give e=10<25, so
    // t=(110+200)/3=103.
    if (d > -((p / 2) / 4)) {
        if (0 < d && d < p / 2) t = mean;
    } else {
        int e = t - mean;
        if (e < 25)
            t = (t + 2 * mean) / 3;
        else if (e > 2 * p / 3)
            t = mean + e / 4;
        else if (t < 200)
            t -= (int)(0.6 * (p / 2) + 0.5);
    }

    // Only the original box is written, not the widened window; levels strictly below t become 0.
    for (int y = rect.top; y <= rect.bottom; y++)
        for (int x = rect.left; x <= rect.right; x++) pMask[y * w + x] = (pImage[y * w + x] < t) ? 0 : 255;
    return t;
}

// A reversed box zeroes m_rcBox and the edges and returns 0. Otherwise m_rcBox keeps the
// untightened box, and each edge moves inward to its first ink row or column. The scan stops at
// the middle, which both scans in a direction include. An edge that finds no ink keeps its value.
// The new edges are stored as short.
int CImageUtility::MakeUpRect(unsigned char* pImage, int w, int h, CCharacterObj* pObj)
{
    (void)h;
    int left = pObj->m_nLeft, right = pObj->m_nRight, top = pObj->m_nTop, bottom = pObj->m_nBottom;
    if (top > bottom || left > right) {
        pObj->m_rcBox = CRect(0, 0, 0, 0);
        pObj->m_nLeft = pObj->m_nRight = pObj->m_nTop = pObj->m_nBottom = 0;
        return 0;
    }
    pObj->m_rcBox = CRect(left, top, right, bottom);

    // Row and column tests always span the original box, not edges already tightened.
    auto rowInk = [&](int y, int xa, int xb) {
        for (int x = xa; x <= xb; x++)
            if (pImage[y * w + x] == 0) return true;
        return false;
    };
    auto colInk = [&](int x, int ya, int yb) {
        for (int y = ya; y <= yb; y++)
            if (pImage[y * w + x] == 0) return true;
        return false;
    };

    // For example, top 10 and bottom 20 give midRow 15, so both the top and bottom scans can stop
    // at row 15.
    int midRow = top + (bottom - top) / 2;
    int midCol = left + (right - left) / 2;
    int nTop = top, nBottom = bottom, nLeft = left, nRight = right;
    for (int y = top; y <= midRow; y++)
        if (rowInk(y, left, right)) {
            nTop = y;
            break;
        }
    for (int y = bottom; y >= midRow; y--)
        if (rowInk(y, left, right)) {
            nBottom = y;
            break;
        }
    for (int x = left; x <= midCol; x++)
        if (colInk(x, top, bottom)) {
            nLeft = x;
            break;
        }
    for (int x = right; x >= midCol; x--)
        if (colInk(x, top, bottom)) {
            nRight = x;
            break;
        }
    pObj->m_nLeft = (short)nLeft;
    pObj->m_nRight = (short)nRight;
    pObj->m_nTop = (short)nTop;
    pObj->m_nBottom = (short)nBottom;
    return 1;
}
