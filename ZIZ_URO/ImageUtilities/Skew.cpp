// Skew estimation: the line through the tops or bottoms of a row of
// rectangles or characters (slope and anchor point), the slope of a set of
// border points, and the two robust means that turn noisy slope samples
// into one value.
#include "ImageUtilities.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

float MeanOf(CArray<float, float>& arr)
{
    int n = arr.GetSize();
    float fSum = 0.0f;
    for (int i = 0; i < n; i++)
        fSum += arr[i];
    // An empty array has mean 0.
    return n > 0 ? fSum / n : 0.0f;
}

// Steps shared by both robust means once the sign removal is settled:
// the magnitude band around m and the split around the band's mean.
float BandAndSplit(CArray<float, float>& arr, float m, float fUp, float fLow)
{
    // The kept magnitude range is [fLow·|m|, fUp·|m|], with both bounds at least 0.01. For
    // example, m 2 with 1.2 and 0.8 keeps magnitudes 1.6 to 2.4.
    double dHi = fUp * (double)fabsf(m);
    double dLo = fLow * (double)fabsf(m);
    if (dHi < 0.01)
        dHi = 0.01;
    if (dLo < 0.01)
        dLo = 0.01;
    // This filters the caller's array in place.
    arr.RemoveIf([&](float x) { return fabsf(x) > dHi || fabsf(x) < dLo; });
    int n = arr.GetSize();
    if (n == 0)
        return 0.0f;

    float fMean = MeanOf(arr);
    // The inner band is half the mean wide. A negative mean makes it negative, so every value
    // falls outside it and the result is that mean.
    float fHalf = 0.5f * fMean;
    float fSumIn = 0.0f, fSumOut = 0.0f;
    int nIn = 0, nOut = 0;
    for (int i = 0; i < n; i++) {
        float x = arr[i];
        if (fabsf(x - fMean) <= fHalf) {
            fSumIn += x;
            nIn++;
        } else {
            fSumOut += x;
            nOut++;
        }
    }
    // The outer values win when they exceed a third of the values and outnumber the inner ones.
    if (nOut > n / 3 && nOut > nIn)
        return fSumOut / nOut;
    if (nIn == 0)
        return 0.0f;
    return fSumIn / nIn;
}

// Number of positive minus number of negative elements.
int SignVote(CArray<float, float>& arr)
{
    int v = 0;
    for (int i = 0; i < arr.GetSize(); i++) {
        if (arr[i] > 0)
            v++;
        else if (arr[i] < 0)
            v--;
    }
    return v;
}

// Weight of two neighbouring slopes: 1 when equal, smaller as they differ.
float PairWeight(const float* pWeight, float s0, float s1)
{
    float d = fabsf(s1 - s0);
    // The slope difference × 100 is rounded and clamped to 0–255 to index the weight table. For
    // example, slopes 0.10 and 0.13 give index 3.
    int k = (int)((double)d * 100 + 0.5);
    if (k > 255)
        k = 255;
    if (k < 0)
        k = 0;
    return pWeight[k];
}

// Line through the tops (bTop) or bottoms of n rectangles.
int LineOfRects(const float* pWeight, float& fSlope, CPoint& ptAnchor, CRect* pRects, int n, bool bTop)
{
    fSlope = 0.0f;
    ptAnchor = CPoint(0, 0);
    // No rectangles give slope 0 and anchor (0,0), with result 0.
    if (n < 1)
        return 0;
    auto yOf = [&](int i) { return bTop ? pRects[i].top : pRects[i].bottom; };

    // One rectangle gives slope 0. For one or two, the anchor is the centre x and edge y of the
    // first rectangle.
    if (n == 1 || n == 2) {
        ptAnchor = CPoint((pRects[0].left + pRects[0].right) / 2, yOf(0));
        if (n == 2) {
            int dx = pRects[1].left - pRects[0].left;
            // Equal lefts use dx 1, so the raw rise becomes the slope.
            if (dx == 0)
                dx = 1;
            fSlope = (float)(yOf(1) - yOf(0)) / dx;
        }
        return 1;
    }

    std::vector<float> s((size_t)n - 1);
    for (int i = 0; i < n - 1; i++) {
        int dx = pRects[i + 1].left - pRects[i].left;
        if (dx == 0)
            dx = 1;
        s[i] = (float)(yOf(i + 1) - yOf(i)) / dx;
    }
    float fNum = 0.0f, fDen = 0.0f, fAx = 0.0f, fAy = 0.0f;
    // Each neighbouring slope pair is weighted by how alike the two slopes are. The anchor
    // averages the centres of rectangles i and i+2 under the same weights.
    for (int i = 0; i < n - 2; i++) {
        float w = PairWeight(pWeight, s[i], s[i + 1]);
        fNum += w * (s[i] + s[i + 1]);
        fDen += 2 * w;
        float x0 = (pRects[i].left + pRects[i].right) * 0.5f;
        float x2 = (pRects[i + 2].left + pRects[i + 2].right) * 0.5f;
        fAx += w * (x0 + x2);
        fAy += w * (float)(yOf(i) + yOf(i + 2));
    }
    // With zero total weight, every term in fNum is also 0, so the slope is 0.
    fSlope = fDen != 0.0f ? fNum / fDen : fNum;
    float fDiv = fDen != 0.0f ? fDen : 1.0f;
    ptAnchor = CPoint((int)(fAx / fDiv + 0.5), (int)(fAy / fDiv + 0.5));
    return 1;
}

// Line through the tops (bTop) or bottoms of the characters of a row,
// leaving out the one at nSkip.
int LineOfChars(CImageUtility* pUtil, float& fSlope, CPoint& ptAnchor, CCharacterObjArr& row, int nSkip, bool bTop)
{
    fSlope = 0.0f;
    ptAnchor = CPoint(0, 0);
    // The row without the one at nSkip, read in place.
    const bool skips = nSkip >= 0 && nSkip < row.GetSize();
    int n = skips ? row.GetSize() - 1 : row.GetSize();
    if (n == 0)
        return 0;
    struct Without {
        CCharacterObjArr& row;
        int skip;
        // Indices at or past the skip shift by one. For example, skip 2 reads objects 0, 1, 3, 4.
        const CCharacterObj& operator[](int i) const { return row[skip >= 0 && i >= skip ? i + 1 : i]; }
    } chars{row, skips ? nSkip : -1};
    auto yOf = [&](int i) { return bTop ? (int)chars[i].m_nTop : (int)chars[i].m_nBottom; };

    if (n <= 2) {
        ptAnchor = CPoint((chars[0].m_nLeft + chars[0].m_nRight) / 2, yOf(0));
        if (n == 2) {
            int dx = chars[1].m_nLeft - chars[0].m_nLeft;
            if (dx == 0)
                dx = 1;
            fSlope = (float)(yOf(1) - yOf(0)) / dx;
        }
        return 1;
    }

    // Horizontal distance of characters i < j.
    auto delta = [&](int i, int j) {
        // Tops measure left to left. Bottoms measure from i's left to j's right, so adjacent
        // distances include j's width.
        return bTop ? chars[j].m_nLeft - chars[i].m_nLeft : chars[j].m_nRight - chars[i].m_nLeft;
    };

    std::vector<float> s((size_t)n - 1);
    for (int i = 0; i < n - 1; i++) {
        int d = delta(i, i + 1);
        // A zero distance gives slope 0 rather than dividing.
        s[i] = d != 0 ? (float)(yOf(i + 1) - yOf(i)) / d : 0.0f;
    }
    float fDen = 0.0f, fAx = 0.0f;
    // Here the weights only place the anchor x. The slope comes from the all-pairs estimate below.
    for (int i = 0; i < n - 2; i++) {
        float w = PairWeight(pUtil->m_fExpWeight, s[i], s[i + 1]);
        fDen += 2 * w;
        float x0 = (chars[i].m_nLeft + chars[i].m_nRight) * 0.5f;
        float x2 = (chars[i + 2].m_nLeft + chars[i + 2].m_nRight) * 0.5f;
        fAx += w * (x0 + x2);
    }
    float fDiv = fDen != 0.0f ? fDen : 1.0f;
    int nAnchorX = (int)(fAx / fDiv + 0.5);

    CArray<float, float> arrSlopes;
    // Slopes of every pair with a nonzero distance, n(n−1)/2 at most.
    for (int i = 0; i < n - 1; i++) {
        for (int j = i + 1; j < n; j++) {
            int d = delta(i, j);
            if (d != 0)
                arrSlopes.Add((float)(yOf(j) - yOf(i)) / d);
        }
    }
    int nPos = 0, nNeg = 0, nZero = 0;
    for (int i = 0; i < arrSlopes.GetSize(); i++) {
        if (arrSlopes[i] > 0)
            nPos++;
        else if (arrSlopes[i] < 0)
            nNeg++;
        else
            nZero++;
    }
    // The level threshold is the pair count / 3.5, at least 2. For example, 10 pairs give 2.857,
    // so 3 flat pairs force slope 0.
    double dLevel = arrSlopes.GetSize() / 3.5;
    if (dLevel < 2.0)
        dLevel = 2.0;
    // The minority sign is dropped, with a tie keeping the positives. Zero slopes stay in either
    // case.
    if (nPos - nNeg >= 0)
        arrSlopes.RemoveIf([](float x) { return x < 0; });
    else
        arrSlopes.RemoveIf([](float x) { return x > 0; });

    CArray<float, float> arrY;
    for (int i = 0; i < n; i++)
        arrY.Add((float)yOf(i));
    // The anchor y is a robust mean of the edges. Tops use the wider 0.2–3 band.
    float fY = bTop ? CImageUtility::Krio_GetValueAver(arrY, 3.0f, 0.2f)
                    : CImageUtility::Krio_GetValueAver(arrY, 1.2f, 0.8f);
    ptAnchor = CPoint(nAnchorX, (int)fY);

    // Level pairs dominate: the row is taken as horizontal.
    if (dLevel < nZero)
        fSlope = 0.0f;
    else
        fSlope = CImageUtility::Krio_GetValueAver(arrSlopes, 1.2f, 0.8f);
    return 1;
}

} // namespace

int CImageUtility::Krio_CalcuAngle_Bottom(float& fSlope, CPoint& ptAnchor, CRect* pRects, int n)
{
    return LineOfRects(m_fExpWeight, fSlope, ptAnchor, pRects, n, false);
}

int CImageUtility::Krio_CalcuAngle_Top(float& fSlope, CPoint& ptAnchor, CRect* pRects, int n)
{
    return LineOfRects(m_fExpWeight, fSlope, ptAnchor, pRects, n, true);
}

int CImageUtility::Krio_CalcuAngle_Top(float& fSlope, CPoint& ptAnchor, CCharacterObjArr& row, int nUnused,
                                       int nSkip)
{
    (void)nUnused;
    return LineOfChars(this, fSlope, ptAnchor, row, nSkip, true);
}

int CImageUtility::Krio_CalcuAngle_Bottom(float& fSlope, CPoint& ptAnchor, CCharacterObjArr& row, int nUnused,
                                          int nSkip)
{
    (void)nUnused;
    return LineOfChars(this, fSlope, ptAnchor, row, nSkip, false);
}

bool CImageUtility::Krio_TinhGocNghieng(float& fSlope, BorderPoint* pPoints, int n, CRect rect, int nUnused1,
                                        int nUnused2)
{
    (void)nUnused1;
    (void)nUnused2;
    int W = rect.right - rect.left + 1;
    int H = rect.bottom - rect.top;
    int sizeRect = (H + 1) * W;
    // A degenerate rectangle has no cells: every point then fails the check below.
    std::vector<unsigned char> grid((size_t)(sizeRect > 0 ? sizeRect : 0), 0);
    for (int i = 0; i < n; i++) {
        int row = pPoints[i].y - rect.top;
        int col = pPoints[i].x - rect.left;
        // Points left of or above the rectangle are clamped onto its first column or row.
        if (row < 0)
            row = 0;
        if (col < 0)
            col = 0;
        int pos = row * W + col;
        MY_ASSERT(pos>=0 && pos < sizeRect);
        grid[pos] = 1;
    }

    // Rectangles less than 4 rows tall give no upper quarter, so the result is false.
    int q = H / 4;
    if (q < 1)
        return false;

    // Widest span of marked columns in the rows from .. to (first of equals).
    auto bestSpan = [&](int from, int to, int& nRow, int& nMin, int& nMax) {
        int nBest = 0;
        for (int r = from; r <= to; r++) {
            int nSmall = W - 1;
            int nLarge = 0;
            for (int c = 0; c < W; c++) {
                if (grid[(size_t)r * W + c]) {
                    if (c < nSmall)
                        nSmall = c;
                    if (c > nLarge)
                        nLarge = c;
                }
                // Before any set cell the span is negative and is ignored. A later row replaces
                // the best only with a strictly wider span.
                int nSpan = nLarge - nSmall;
                if (nSpan > 0 && nSpan > nBest) {
                    nBest = nSpan;
                    nRow = r;
                    nMin = nSmall;
                    nMax = nLarge;
                }
            }
        }
        return nBest;
    };

    int uRow = 0, uMin = 0, uMax = 0, lRow = 0, lMin = 0, lMax = 0;
    // The widest upper span comes from the top quarter and the widest lower span from the rows
    // 3H/4 to H.
    int nUpper = bestSpan(0, q - 1, uRow, uMin, uMax);
    int nLower = bestSpan(3 * H / 4, H, lRow, lMin, lMax);
    if (nUpper <= 0 || nLower <= 0)
        return false;
    double dRatio = (double)nLower / (double)nUpper;
    // The lower span must be strictly between MinRatioWidthAngle and MaxRatioWidthAngle times the
    // upper span, which defaults to 0.75 and 1.11.
    if (!(dRatio > MinRatioWidthAngle && dRatio < MaxRatioWidthAngle))
        return false;
    if (lRow <= uRow)
        return false;

    // The slope is the shift of the span midpoints per row. For example, midpoint 10 at row 2 and
    // 14 at row 22 give 0.2.
    fSlope = (float)((lMax + lMin) / 2 - (uMax + uMin) / 2) / (float)(lRow - uRow);
    return fSlope != 0.0f;
}

float CImageUtility::Krio_GetValueAver(CArray<float, float>& arr, float fUp, float fLow)
{
    int n = arr.GetSize();
    if (n == 0)
        return 0.0f;
    float m0 = MeanOf(arr);
    int v = SignVote(arr);
    // Fewer than three values return their plain mean.
    if (n < 3)
        return m0;

    float m = m0;
    // When the sign vote exceeds a third of the count, the minority sign is dropped from the
    // caller's array. For example, 6 values with vote 4 > 2 drop the negatives.
    if (abs(v) > n / 3) {
        if (v > 0)
            arr.RemoveIf([](float x) { return x < 0; });
        else
            arr.RemoveIf([](float x) { return x > 0; });
        if (arr.GetSize() == 0)
            return 0.0f;
        m = MeanOf(arr);
    }
    return BandAndSplit(arr, m, fUp, fLow);
}

float CImageUtility::Krio_GetValueAver_Angle(CArray<float, float>& arr, float fUp, float fLow, int nMode)
{
    int n = arr.GetSize();
    if (n == 0)
        return 0.0f;
    int v = SignVote(arr);
    // A sign vote must exceed n / nMode, or 0 when nMode is 0, or the result is 0. For example, 9
    // values with nMode 3 need a vote of at least 4.
    int k = nMode == 0 ? 0 : n / nMode;
    if (abs(v) <= k)
        return 0.0f;
    // Here the minority sign is always removed, while zeros stay for BandAndSplit's lower bound to
    // drop.
    if (v > 0)
        arr.RemoveIf([](float x) { return x < 0; });
    else
        arr.RemoveIf([](float x) { return x > 0; });
    if (arr.GetSize() == 0)
        return 0.0f;
    float m = MeanOf(arr);
    return BandAndSplit(arr, m, fUp, fLow);
}
