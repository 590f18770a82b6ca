// Rectangle geometry of character boxes: overlap areas, unions, tolerant
// sameness, tests of a box against a list of boxes, the typical gap of a row
// and the merging of overlapping neighbours.
#include "ImageUtilities.h"

#include "FindConnectedRegion.h"

#include <cmath>
#include <cstdlib>

namespace {

// Areas of int rectangles; inclusive counts the last column and row.
int AreaIncl(const CRect& r)
{
    // Counts both end columns and rows, so (0,0,9,4) gives 10 * 5 = 50.
    return (r.right - r.left + 1) * (r.bottom - r.top + 1);
}

// Leaves out the last column and row, so (0,0,9,4) gives 9 * 4 = 36; a rectangle one pixel wide
// gives 0.
int AreaExcl(const CRect& r)
{
    return (r.right - r.left) * (r.bottom - r.top);
}

// Areas of 16-bit boxes, in 64 bits: an empty box (32767, -32768, ...) has
// a product beyond the int range.
template <class T>
long long BoxAreaIncl(const T& o)
{
    return (long long)(o.m_nRight - o.m_nLeft + 1) * (long long)(o.m_nBottom - o.m_nTop + 1);
}

template <class T>
long long BoxAreaExcl(const T& o)
{
    return (long long)(o.m_nRight - o.m_nLeft) * (long long)(o.m_nBottom - o.m_nTop);
}

// Rectangle of a 16-bit box, the zero rectangle for an empty box.
template <class T>
CRect BoxRect(const T& o)
{
    if (o.m_nLeft <= o.m_nRight && o.m_nTop <= o.m_nBottom)
        return CRect(o.m_nLeft, o.m_nTop, o.m_nRight, o.m_nBottom);
    return CRect(0, 0, 0, 0);
}

bool Disjoint(const CRect& a, const CRect& b)
{
    // Boxes that share only an edge column or row (a.right == b.left) are not disjoint, so the
    // overlap of an inclusive count is then one column wide.
    return a.left > b.right || a.right < b.left || a.bottom < b.top || a.top > b.bottom;
}

} // namespace

// Returns the inclusive area of the intersection. The containment test runs only one way: if B
// contains A, the code falls through to the intersection, which then equals A's area. Example: A
// (0,0,9,9) and B (5,5,14,14) give r = 9, l = 5, b = 9, t = 5, so 5 * 5 = 25.
int CImageUtility::Krio_GetPointRect(CRect rectA, CRect rectB)
{
    if (rectA.left <= rectB.left && rectA.right >= rectB.right && rectA.top <= rectB.top &&
        rectA.bottom >= rectB.bottom) {
        // A contains B: the larger area, which is A's.
        int a = AreaIncl(rectA);
        int b = AreaIncl(rectB);
        return a > b ? a : b;
    }
    if (Disjoint(rectA, rectB))
        return 0;
    int r = rectA.right < rectB.right ? rectA.right : rectB.right;
    int l = rectA.left > rectB.left ? rectA.left : rectB.left;
    int b = rectA.bottom < rectB.bottom ? rectA.bottom : rectB.bottom;
    int t = rectA.top > rectB.top ? rectA.top : rectB.top;
    return (r - l + 1) * (b - t + 1);
}

// Same steps as the inclusive overload but with exclusive spans, so the example (0,0,9,9) with
// (5,5,14,14) gives 4 * 4 = 16, and boxes that only touch give 0.
int CImageUtility::GetPointRect(CRect rectA, CRect rectB)
{
    if (rectA.left <= rectB.left && rectA.right >= rectB.right && rectA.top <= rectB.top &&
        rectA.bottom >= rectB.bottom) {
        int a = AreaExcl(rectA);
        int b = AreaExcl(rectB);
        return a > b ? a : b;
    }
    if (Disjoint(rectA, rectB))
        return 0;
    int r = rectA.right < rectB.right ? rectA.right : rectB.right;
    int l = rectA.left > rectB.left ? rectA.left : rectB.left;
    int b = rectA.bottom < rectB.bottom ? rectA.bottom : rectB.bottom;
    int t = rectA.top > rectB.top ? rectA.top : rectB.top;
    return (r - l) * (b - t);
}

// Returns nScale when B lies inside A. Otherwise it returns nScale times the exclusive overlap
// over the sum of both exclusive areas, which stays at or below nScale / 2. Example: A (0,0,10,10)
// and B (5,5,15,15) give overlap 25 and sum 200, so nScale 100 yields 12. The sum is floored at 1
// so that degenerate boxes do not divide by zero.
int CImageUtility::Krio_GetPointRect(CRect& rectA, CRect& rectB, int nScale)
{
    if (rectB.left >= rectA.left && rectB.right <= rectA.right && rectB.top >= rectA.top &&
        rectB.bottom <= rectA.bottom)
        return nScale;
    if (Disjoint(rectA, rectB))
        return 0;
    int r = rectA.right < rectB.right ? rectA.right : rectB.right;
    int l = rectA.left > rectB.left ? rectA.left : rectB.left;
    int b = rectA.bottom < rectB.bottom ? rectA.bottom : rectB.bottom;
    int t = rectA.top > rectB.top ? rectA.top : rectB.top;
    int nOverlap = (r - l) * (b - t);
    int nSum = AreaExcl(rectA) + AreaExcl(rectB);
    if (nSum < 1)
        nSum = 1;
    return nScale * nOverlap / nSum;
}

int CImageUtility::GetEreaRect(CRect rect)
{
    return AreaIncl(rect);
}

// Bounding box of both rectangles, taken by component-wise min and max. Neither input is
// normalised first.
CRect CImageUtility::Krio_MergeRect(CRect rectA, CRect rectB)
{
    CRect u;
    u.left = rectA.left < rectB.left ? rectA.left : rectB.left;
    u.top = rectA.top < rectB.top ? rectA.top : rectB.top;
    u.right = rectA.right > rectB.right ? rectA.right : rectB.right;
    u.bottom = rectA.bottom > rectB.bottom ? rectA.bottom : rectB.bottom;
    return u;
}

void CImageUtility::GetBoundRect(CRect rectA, CRect rectB, CRect& rectOut)
{
    rectOut = Krio_MergeRect(rectA, rectB);
}

// Keeps the inclusive overlap only when it covers more than half of either rectangle, and returns
// 0 otherwise. If A contains B, the overlap is A's own area, so the result is always non-zero.
int CImageUtility::Krio_GetAreaRect(CRect rectA, CRect rectB)
{
    int o = Krio_GetPointRect(rectA, rectB);
    if (o > AreaIncl(rectB) / 2 || o > AreaIncl(rectA) / 2)
        return o;
    return 0;
}

// The ratio is A over B, not symmetric. With tolerance 0.2, B = 120 accepts A from just above 96
// to just below 144; A = 100 gives 1 - 0.833 = 0.167 and passes.
bool CImageUtility::Krio_isTheSameArea(CRect* pRectA, CRect* pRectB, float fTolerance)
{
    float fRatio = (float)AreaIncl(*pRectA) / (float)AreaIncl(*pRectB);
    return fabsf(1 - fRatio) < fTolerance;
}

// The intersection must have positive width and height. Then A's inclusive area must match both
// B's area and the exclusive span (R-L)*(D-T) within the tolerance. Example: identical boxes
// (0,0,9,9) give 100 against 81, a gap of about 0.23, so they pass only when fTolerance is above
// that.
bool CImageUtility::Krio_IsSameRect(CRect* pRectA, CRect* pRectB, float fTolerance)
{
    float L = (float)(pRectA->left > pRectB->left ? pRectA->left : pRectB->left);
    float R = (float)(pRectA->right < pRectB->right ? pRectA->right : pRectB->right);
    float T = (float)(pRectA->top > pRectB->top ? pRectA->top : pRectB->top);
    float D = (float)(pRectA->bottom < pRectB->bottom ? pRectA->bottom : pRectB->bottom);
    if (L >= R || T >= D)
        return false;
    float fA = (float)AreaIncl(*pRectA);
    float fB = (float)AreaIncl(*pRectB);
    return fabsf(1 - fA / fB) < fTolerance && fabsf(1 - fA / ((R - L) * (D - T))) < fTolerance;
}

// Needs a positive overlap, A's area at most 95 % of B's, and B's size close to the expected
// character. Example: a 20 x 30 character gives nMax 30, so B's width must be within 22.5 of 20
// and its height within 9 of 30.
bool CImageUtility::Krio_IsSameRect(CRect* pRectA, CRect* pRectB, int nCharWidth, int nCharHeight)
{
    int L = pRectA->left > pRectB->left ? pRectA->left : pRectB->left;
    int R = pRectA->right < pRectB->right ? pRectA->right : pRectB->right;
    int T = pRectA->top > pRectB->top ? pRectA->top : pRectB->top;
    int D = pRectA->bottom < pRectB->bottom ? pRectA->bottom : pRectB->bottom;
    if (!(R > L && D > T))
        return false;
    int wB = pRectB->right - pRectB->left + 1;
    int hB = pRectB->bottom - pRectB->top + 1;
    int nMax = nCharWidth > nCharHeight ? nCharWidth : nCharHeight;
    return AreaIncl(*pRectA) <= 0.95 * AreaIncl(*pRectB) && abs(wB - nCharWidth) < 0.75 * nMax &&
           abs(hB - nCharHeight) < 0.3 * nCharHeight;
}

bool CImageUtility::Krio_isRectInterArrayRect(CRect rect, CRect* pRects, int n)
{
    int nIndex = -1;
    return Krio_isRectInterArrayRect(rect, pRects, n, nIndex);
}

// Returns at the first box that passes, not the best one. nIndex is written only on a match, so
// callers must preset it. Each box's half-area uses exclusive spans while the overlap is
// inclusive.
bool CImageUtility::Krio_isRectInterArrayRect(CRect rect, CRect* pRects, int n, int& nIndex)
{
    int nHalfR = AreaExcl(rect) / 2;
    for (int k = 0; k < n; k++) {
        int o = Krio_GetPointRect(rect, pRects[k]);
        if (o > AreaExcl(pRects[k]) / 2 || o > nHalfR) {
            nIndex = k;
            return true;
        }
    }
    return false;
}

// The return value is one-based, with 0 meaning no match. As a side effect, m_rcBox of every
// element visited up to the match is rebuilt from its 16-bit box; empty boxes become the zero
// rectangle.
int CImageUtility::Krio_isRectInterArrayRect(RegionObj region, RegionObjArr& arrRegions)
{
    CRect rect = BoxRect(region);
    long long nHalfR = BoxAreaExcl(region) / 2;
    for (int k = 0; k < arrRegions.GetSize(); k++) {
        RegionObj& e = arrRegions[k];
        e.m_rcBox = BoxRect(e);
        int o = Krio_GetPointRect(rect, e.m_rcBox);
        if (o > BoxAreaExcl(e) / 2 || o > nHalfR)
            return k + 1;
    }
    return 0;
}

// The element's half-area uses BoxAreaIncl in 64 bits, so an empty element gives a huge area that
// its test cannot pass; only the rect's own half can then match.
bool CImageUtility::Krio_isRectInterArrayRect(CRect rect, CCharacterObjArr& row, int& nIndex)
{
    nIndex = -1;
    int nHalfR = AreaExcl(rect) / 2;
    for (int k = 0; k < row.GetSize(); k++) {
        CCharacterObj& e = row[k];
        int o = Krio_GetPointRect(rect, e.GetRect());
        if (o > BoxAreaIncl(e) / 2 || o > nHalfR) {
            nIndex = k;
            return true;
        }
    }
    return false;
}

// The element with the largest overlap is picked first, the earliest one on ties. The half-area
// rule is then checked on that element alone, and its one-based position is returned.
int CImageUtility::Krio_isRectInterArrayRect(CRect rect, CCharacterObjArr& row)
{
    int nBest = 0;
    int nBestIndex = -1;
    for (int k = 0; k < row.GetSize(); k++) {
        int o = Krio_GetPointRect(rect, row[k].GetRect());
        if (o > nBest) {
            nBest = o;
            nBestIndex = k;
        }
    }
    if (nBestIndex < 0)
        return 0;
    if (nBest > BoxAreaIncl(row[nBestIndex]) / 2 || nBest > AreaExcl(rect) / 2)
        return nBestIndex + 1;
    return 0;
}

// Returns 0 when nothing overlaps enough, 1 when the two areas are within 20 % of each other, and
// 2 otherwise. The +1 keeps the ratio finite for zero areas. Example: rect 100 and element 150
// give 101 / 151 = 0.67, so the result is 2.
int CImageUtility::Krio_isRectInterArrayRect_forCut(CRect rect, CCharacterObjArr& row, int& nIndex)
{
    nIndex = -1;
    int nAreaR = AreaIncl(rect);
    for (int k = 0; k < row.GetSize(); k++) {
        CCharacterObj& e = row[k];
        int o = Krio_GetPointRect(rect, e.GetRect());
        long long nAreaE = BoxAreaIncl(e);
        if (o > nAreaE / 2 || o > nAreaR / 2) {
            nIndex = k;
            float fRatio = (float)(nAreaR + 1) / (float)(nAreaE + 1);
            return fabsf(1 - fRatio) > 0.2 ? 2 : 1;
        }
    }
    return 0;
}

// nIndex is reset to -1 only when the line has boxes; with an empty list it keeps the caller's
// value.
int CImageUtility::Krio_isRectInterArrayRect_forCut(CRect rect, WordImg& line, int& nIndex)
{
    int n = line.m_arrRect.GetSize();
    if (n > 0)
        nIndex = -1;
    int nAreaR = AreaIncl(rect);
    for (int k = 0; k < n; k++) {
        CRect& e = line.m_arrRect[k];
        int o = Krio_GetPointRect(rect, e);
        int nAreaE = AreaIncl(e);
        if (o > nAreaE / 2 || o > nAreaR / 2) {
            nIndex = k;
            float fRatio = (float)(nAreaR + 1) / (float)(nAreaE + 1);
            return fabsf(1 - fRatio) > 0.2 ? 2 : 1;
        }
    }
    return 0;
}

// Pass nSkip = -1 to test every element. A candidate must first have an area within 20 % of
// rect's; its overlap must then be within 20 % of both areas. nAreaR is floored at 1 to keep the
// divisions finite.
bool CImageUtility::Krio_isTheSameRect(CRect rect, CCharacterObjArr& row, int nSkip, int& nIndex)
{
    nIndex = -1;
    int nAreaR = AreaIncl(rect);
    if (nAreaR < 1)
        nAreaR = 1;
    for (int i = 0; i < row.GetSize(); i++) {
        if (i == nSkip)
            continue;
        CCharacterObj& e = row[i];
        float fE = (float)BoxAreaIncl(e);
        if (!(fabsf(1 - fE / nAreaR) < 0.2))
            continue;
        float fO = (float)Krio_GetPointRect(rect, e.GetRect());
        if (fabsf(1 - fO / nAreaR) < 0.2 && fabsf(1 - fO / fE) < 0.2) {
            nIndex = i;
            return true;
        }
    }
    return false;
}

// Returns the largest fraction of rect covered by one element, or 0 with nIndex -1 when nothing
// overlaps. An element lying inside rect still scores 1.0, because the overlap function then
// returns rect's area.
float CImageUtility::Krio_GetAreaInterset(CRect rect, CCharacterObjArr& row, int nSkip, int& nIndex)
{
    nIndex = -1;
    float fBest = 0.0f;
    int nAreaR = AreaIncl(rect);
    if (nAreaR < 1)
        nAreaR = 1;
    for (int i = 0; i < row.GetSize(); i++) {
        if (i == nSkip)
            continue;
        float fShare = (float)Krio_GetPointRect(rect, row[i].GetRect()) / nAreaR;
        if (fShare > fBest) {
            fBest = fShare;
            nIndex = i;
        }
    }
    return fBest;
}

// Gaps run from each box's left edge to the previous box's right edge in array order, with
// overlaps counted as 0. Example: gaps 4, 6 and 20 give a mean of 10; 20 - 10 = 10 is not below 3,
// so only 4 and 6 are kept and the result is 5. When the mean is 0, no gap passes and 0 is
// returned.
int CImageUtility::Krio_DisTanceArRect(CCharacterObjArr& row)
{
    int n = row.GetSize();
    if (n < 2)
        return 0;
    int nSum = 0;
    for (int i = 1; i < n; i++) {
        int g = row[i].m_nLeft - row[i - 1].m_nRight;
        nSum += g > 0 ? g : 0;
    }
    int m = nSum / (n - 1);
    int nKept = 0;
    int nCount = 0;
    for (int i = 1; i < n; i++) {
        int g = row[i].m_nLeft - row[i - 1].m_nRight;
        if (g < 0)
            g = 0;
        // Gaps more than 30 % above the mean are left out.
        if (g - m < 0.3 * m) {
            nKept += g;
            nCount++;
        }
    }
    return nCount > 0 ? nKept / nCount : 0;
}

// Neighbours whose exclusive overlap is more than half of either inclusive area are replaced by
// their union, with pixel counts added. i does not advance after a merge, so the grown box is
// tested against the next one. nCount shrinks with every merge and must not exceed the row size.
// The result is always 1.
int CImageUtility::PLCheckRectIntersect(CCharacterObjArr& row, int& nCount)
{
    if (nCount <= 1)
        return 1;
    int i = 0;
    while (i < nCount - 1) {
        CRect rcA = row[i].GetRect();
        CRect rcB = row[i + 1].GetRect();
        int o = GetPointRect(rcA, rcB);
        if (o > GetEreaRect(rcA) / 2 || o > GetEreaRect(rcB) / 2) {
            CRect u;
            GetBoundRect(rcA, rcB, u);
            CCharacterObj& a = row[i];
            a.m_nLeft = (short)u.left;
            a.m_nRight = (short)u.right;
            a.m_nTop = (short)u.top;
            a.m_nBottom = (short)u.bottom;
            a.m_nPixelCount += row[i + 1].m_nPixelCount;
            row.RemoveAt(i + 1);
            nCount--;
        } else {
            i++;
        }
    }
    return 1;
}
