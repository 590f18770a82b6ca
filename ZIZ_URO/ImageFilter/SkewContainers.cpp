// Skew slopes measured on character containers (0 = ink). Row-wise
// estimators follow the left or right ink border from row to row and give
// the horizontal shift per row; column-wise estimators follow the top or
// bottom border and give the vertical shift per column.
#include <cmath>

#include "ImageFilter.h"

namespace {

// Smallest x with ink in row y, or w.
int LeftBorder(const unsigned char* p, int w, int y)
{
    const unsigned char* row = p + y * w;
    for (int x = 0; x < w; x++)
        if (row[x] == 0) return x;
    return w;
}

// Largest x with ink in row y, or -1.
int RightBorder(const unsigned char* p, int w, int y)
{
    const unsigned char* row = p + y * w;
    for (int x = w - 1; x >= 0; x--)
        if (row[x] == 0) return x;
    return -1;
}

// Smallest y with ink in column x, or h.
int TopBorder(const unsigned char* p, int w, int h, int x)
{
    for (int y = 0; y < h; y++)
        if (p[y * w + x] == 0) return y;
    return h;
}

// Largest y in 1 .. h - 1 with ink in column x, or 0 (row 0 is not examined).
int BottomBorder(const unsigned char* p, int w, int h, int x)
{
    for (int y = h - 1; y >= 1; y--)
        if (p[y * w + x] == 0) return y;
    return 0;
}

float PairSlope(int borderA, int borderB, int a, int b)
{
    return (float)(borderB - borderA) / (float)(b - a);
}

// Slopes of every pair of sampled rows a < b < limit, rows first, first + s, ...
// taken on the left (bLeft) or right ink border.
void CollectRowSlopes(const unsigned char* p, int w, int first, int s, int limit, bool bLeft,
                      CArray<float, float>& slopes)
{
    if (s < 1) return;
    for (int a = first; a < limit; a += s) {
        int ba = bLeft ? LeftBorder(p, w, a) : RightBorder(p, w, a);
        for (int b = a + s; b < limit; b += s) {
            int bb = bLeft ? LeftBorder(p, w, b) : RightBorder(p, w, b);
            slopes.Add(PairSlope(ba, bb, a, b));
        }
    }
}

// Border side of the column-wise estimators: true for the bottom border.
// Automatic choice: the bottom border when its total gap is at least the top one.
bool AutoBottomSide(const unsigned char* p, int w, int h)
{
    int nTop = 0, nBottom = 0;
    for (int x = 0; x < w; x++) {
        nTop += TopBorder(p, w, h, x);
        nBottom += h - 1 - BottomBorder(p, w, h, x);
    }
    return nBottom >= nTop;
}

void BuildColumnPoints(const unsigned char* p, int w, int h, bool bBottom, CArray<CPoint, CPoint>& pts)
{
    pts.SetSize(w);
    for (int x = 0; x < w; x++)
        pts[x] = CPoint(x, bBottom ? BottomBorder(p, w, h, x) : TopBorder(p, w, h, x));
}

int CornerMinSpan(int n)
{
    return n >= 50 ? n / 10 : 5;
}

// Slopes of the column border between columns a and b of [start, end),
// with the step taken from the kept width.
void CollectColumnSlopes(CArray<CPoint, CPoint>& pts, int start, int end, CArray<float, float>& slopes)
{
    int len = end - start;
    int s = len > 9 ? len / 10 : 1;
    for (int a = start; a < end - 2 * s; a += s)
        for (int b = a + s; b < end - s; b += s)
            slopes.Add(PairSlope(pts[a].y, pts[b].y, a, b));
}

} // namespace

int GetAccArrValue(CArray<float, float>& arrValues)
{
    int n = arrValues.GetSize();
    if (n < 1) return 0;
    float fSum = 0.0f;
    for (int i = 0; i < n; i++) fSum += arrValues[i];
    float fMean = fSum / n;
    int nCount = 0;
    for (int i = 0; i < n; i++)
        if (std::fabs(fMean - arrValues[i]) <= 0.2) nCount++;
    return (int)((float)(nCount * 100) / (float)n);
}

void Krio_GetAnglefromCharcontainer_Hor(unsigned char* pContainer, int w, int h, float& fAngle,
                                        CPoint& /*ptUnused*/, int nSide, float f1, float f2,
                                        int nDivisor, int* pAgreement)
{
    int s = h < 30 ? 3 : h / 10;
    CArray<float, float> slopes;
    if (h - s >= 1) {
        if (nSide == 0)
            CollectRowSlopes(pContainer, w, 0, s, h, true, slopes);
        else
            CollectRowSlopes(pContainer, w, 0, s, h - s, false, slopes);
    }
    if (pAgreement != nullptr) *pAgreement = GetAccArrValue(slopes);
    fAngle = CImageUtility::Krio_GetValueAver_Angle(slopes, f2, f1, nDivisor);
}

void Krio_GetAnglefromCharcontainer_Hor_Private(unsigned char* pContainer, int w, int h,
                                                float& fAngle, CPoint& /*ptUnused*/, float f1, float f2,
                                                int nDivisor, int* pAgreement)
{
    int s = h < 30 ? 3 : h / 10;
    CArray<float, float> slopes;
    CollectRowSlopes(pContainer, w, h / 5, s, 4 * h / 5, true, slopes);
    if (pAgreement != nullptr) *pAgreement = GetAccArrValue(slopes);
    fAngle = CImageUtility::Krio_GetValueAver_Angle(slopes, f1, f2, nDivisor);
}

void GetAngleCharcontainer_Hor(unsigned char* pContainer, int w, int h, float& fAngle,
                               CPoint& /*ptUnused*/, int nSide)
{
    int s = h <= 39 ? 2 : h / 20;
    int first = h / 8;
    CArray<float, float> slopes;
    if (first < h - h / 8 - s) {
        if (nSide == 0)
            CollectRowSlopes(pContainer, w, first, s, h - h / 8, true, slopes);
        else
            CollectRowSlopes(pContainer, w, first, s, h - h / 8 - s, false, slopes);
    }
    fAngle = CImageUtility::Krio_GetValueAver(slopes, 1.2f, 0.8f);
}

void Krio_GetAnglefromCharcontainer(unsigned char* pContainer, int w, int h, float& fAngle,
                                    CPoint& /*ptUnused*/, int& nUsedWidth, int nSide)
{
    nUsedWidth = w;
    fAngle = 0.0f;
    if (w < 1) return;

    bool bBottom;
    if (nSide == 1)
        bBottom = false;
    else if (nSide == 0)
        bBottom = AutoBottomSide(pContainer, w, h);
    else
        bBottom = true;

    CArray<CPoint, CPoint> pts;
    BuildColumnPoints(pContainer, w, h, bBottom, pts);

    int n = w;
    int nCorner = 0, nFrom = 0, nTo = w;
    int nRet = CImageUtility::FindCorner(pts, nullptr, 0, 0, n - 1, CornerMinSpan(n), 0.04f, nCorner,
                                         nFrom, nTo, 0);
    int start = 0, end = w;
    if (nRet == 1 && nFrom <= nCorner && nCorner <= nTo) {
        if (nCorner > (nTo - nFrom) / 2) {
            start = nFrom;
            end = nCorner;
            nUsedWidth = nCorner - nFrom;
        } else {
            start = nCorner;
            end = nTo;
            nUsedWidth = nTo - nCorner;
        }
    }

    CArray<float, float> slopes;
    CollectColumnSlopes(pts, start, end, slopes);
    fAngle = CImageUtility::Krio_GetValueAver_Angle(slopes, 1.2f, 0.8f, 3);
}

void Krio_GetAnglefromCharcontainer(unsigned char* pContainer, int w, int h, float& fAngle,
                                    CPoint& /*ptUnused*/)
{
    fAngle = 0.0f;
    if (w < 1) return;

    CArray<CPoint, CPoint> pts;
    BuildColumnPoints(pContainer, w, h, AutoBottomSide(pContainer, w, h), pts);

    int n = w;
    int nCorner = 0, nFrom = 0, nTo = w;
    int nRet = CImageUtility::FindCorner(pts, nullptr, 0, 0, n - 1, CornerMinSpan(n), 0.04f, nCorner,
                                         nFrom, nTo, 0);
    int start = 0, end = w;
    if (nRet == 1) {
        if (nCorner > n / 2) {
            end = nCorner;
        } else {
            start = nCorner;
            end = n;
        }
    }

    CArray<float, float> slopes;
    CollectColumnSlopes(pts, start, end, slopes);
    fAngle = CImageUtility::Krio_GetValueAver(slopes, 1.2f, 0.8f);
}

void Krio_GetAnglefromCharcontainerLimH_Hor(unsigned char* pContainer, int w, int h, float& fAngle,
                                            CPoint& /*ptUnused*/, int nHeightLimit, int nSide)
{
    fAngle = 0.0f;
    int s;
    if (h > 1.5 * nHeightLimit)
        s = (int)std::floor(1.5 * nHeightLimit) / 3;
    else
        s = h / 3;
    // A step below one row would never advance.
    if (s < 1 || h - s < 1) return;

    CArray<float, float> slopes;
    if (nSide == 0)
        CollectRowSlopes(pContainer, w, 0, s, h, true, slopes);
    else
        CollectRowSlopes(pContainer, w, 0, s, h - s, false, slopes);

    int n = slopes.GetSize();
    float fSum = 0.0f;
    for (int i = 0; i < n; i++) fSum += slopes[i];
    fAngle = fSum / (n > 0 ? n : 1);
}

namespace {

struct Centroid {
    int x;
    int y;
};

Centroid CentroidOf(long long sx, long long sy, int count)
{
    if (count < 1) count = 1;
    return Centroid{(int)(sx / count), (int)(sy / count)};
}

} // namespace

int GetAnglefromCharcontainer_Q(unsigned char* pContainer, int w, int h, float& fAngle)
{
    int t = w < 20 ? 1 : w / 20;
    long long sx[2] = {0, 0}, sy[2] = {0, 0};
    int cnt[2] = {0, 0};
    auto addColumn = [&](int band, int x) {
        for (int y = 0; y < h; y++) {
            if (pContainer[y * w + x] == 0) {
                sx[band] += x;
                sy[band] += y;
                cnt[band]++;
            }
        }
    };
    for (int x = 0; x < w / 4; x += t) addColumn(0, x);
    for (int x = w - w / 4; x < w; x += t) addColumn(1, x);

    Centroid c1 = CentroidOf(sx[0], sy[0], cnt[0]);
    Centroid c2 = CentroidOf(sx[1], sy[1], cnt[1]);
    int dx = c2.x - c1.x;
    int dy = c2.y - c1.y;
    // Both centroids in one column: no finite slope.
    fAngle = dx != 0 ? (float)dy / (float)dx : 0.0f;
    return dy;
}

int GetAnglefromCharcontainer_Hor_Q(unsigned char* pContainer, int w, int h, float& fAngle)
{
    int t = h < 20 ? 1 : h / 20;
    long long sx[2] = {0, 0}, sy[2] = {0, 0};
    int cnt[2] = {0, 0};
    auto addRow = [&](int band, int y) {
        const unsigned char* row = pContainer + y * w;
        for (int x = 0; x < w; x++) {
            if (row[x] == 0) {
                sx[band] += x;
                sy[band] += y;
                cnt[band]++;
            }
        }
    };
    for (int y = h / 8; y < h / 8 + h / 4; y += t) addRow(0, y);
    for (int y = h - h / 4 - h / 8; y < h - h / 8; y += t) addRow(1, y);

    Centroid c1 = CentroidOf(sx[0], sy[0], cnt[0]);
    Centroid c2 = CentroidOf(sx[1], sy[1], cnt[1]);
    int dx = c2.x - c1.x;
    int dy = c2.y - c1.y;
    // Both centroids in one row: no finite slope.
    fAngle = dy != 0 ? (float)dx / (float)dy : 0.0f;
    return dx;
}
