// Skew from traced region borders: an 8-neighbour contour follower collects
// the border of each seeded region in both directions, and a recursive split
// at the point farthest from the chord looks for a long straight piece.
#include <cmath>

#include "ImageFilter.h"

// Clockwise neighbours (dx, dy) in image coordinates (y down).
signed char Krio_PixBoundV3[16] = {-1, -1, 0, -1, 1, -1, 1, 0, 1, 1, 0, 1, -1, 1, -1, 0};
// Index in Krio_PixBoundV3 of (dx, dy), at row dy + 1 and column dx + 1.
signed char Krio_PixBoundIndex[9] = {0, 1, 2, 7, 0, 3, 6, 5, 4};
// Counter-clockwise neighbours.
signed char Krio_PixBoundV3_[16] = {-1, -1, -1, 0, -1, 1, 0, 1, 1, 1, 1, 0, 1, -1, 0, -1};
signed char Krio_PixBoundIndex_[9] = {0, 7, 6, 1, 0, 5, 2, 3, 4};
signed char Krio_PixBound__[16] = {-1, -1, 0, -1, 1, -1, 1, 0, 1, 1, 0, 1, -1, 1, -1, 0};
// The eight neighbours in row order.
signed char Krio_PixBound1[16] = {-1, -1, 0, -1, 1, -1, -1, 0, 1, 0, -1, 1, 0, 1, 1, 1};

void Krio_ds_spread(const unsigned char* pImage, unsigned char* pMark, int w, int h, CPoint ptStart,
                    int nDirection, int value, signed char* pDirTable, int /*nDirCount*/, int nDirStride,
                    signed char* pIndexTable, int nIndexStride, CPoint* pBorder, int& nCount)
{
    CPoint cur = ptStart;
    CPoint b(ptStart.x, ptStart.y - 1);  // last background probe
    int nFailures = 0;
    int d = nDirection;
    for (;;) {
        d = (d + 1) % 8;
        CPoint n(cur.x + pDirTable[nDirStride * d], cur.y + pDirTable[nDirStride * d + 1]);
        // A neighbour outside the image is a failed probe; it is never read.
        bool bInside = n.x >= 0 && n.x < w && n.y >= 0 && n.y < h;
        int i = n.x + w * n.y;
        if (bInside && pImage[i] == value && pMark[i] != 1) {
            pBorder[nCount++] = n;
            pMark[i] = 1;
            d = pIndexTable[(b.y - n.y + 1) * nIndexStride + (b.x - n.x + 1)];
            cur = n;
            nFailures = 0;
        } else {
            nFailures++;
            if (nFailures > 8) return;
            b = n;
        }
        if (n.x == ptStart.x && n.y == ptStart.y) return;
    }
}

namespace {

// Shared straight-piece search of both forms of Krio_Detect. bImageForm gives
// slope 0 for a vertical chord (10.0 otherwise) and always measures the
// horizontal slope.
void DetectPieces(CPoint* pts, int first, int last, int step, int minLen, int distFactor, int meanPercent,
                  int& best, double& slope, double limit, bool bHorizontal, bool bImageForm)
{
    for (;;) {
        int len = last - first + 1;
        if (len < minLen || len < best) return;

        CPoint A = pts[first];
        CPoint B = pts[last];
        double dMax = 0.0, dSum = 0.0;
        int m = first;
        if (step > 0) {
            for (int i = first + step; i < last; i += step) {
                CPoint P = pts[i];
                double v = std::fabs((double)(B.y - A.y) * (P.x - A.x) + (double)(A.x - B.x) * (P.y - A.y));
                if (v > dMax) {
                    dMax = v;
                    m = i;
                }
                dSum += v;
            }
        }
        double chord = std::sqrt((double)(B.y - A.y) * (B.y - A.y) + (double)(A.x - B.x) * (A.x - B.x));
        double maxDist = dMax / chord;
        double meanDist = dSum * step / chord;

        double t1 = len * distFactor < 300 ? 2.0 : (double)((len * distFactor) / 100);
        double t2 = meanPercent * 0.5 * len / 100.0;

        if (t1 > maxDist && t2 > meanDist) {
            if (bHorizontal || bImageForm) {
                if (B.x == A.x)
                    slope = bImageForm ? 0.0 : 10.0;
                else
                    slope = (double)(B.y - A.y) / (double)(B.x - A.x);
            } else {
                slope = B.y == A.y ? 10.0 : (double)(B.x - A.x) / (double)(B.y - A.y);
            }
            if (-limit <= slope && slope <= limit) best = len;
            return;
        }

        // A split at the first point would hand the same piece on again.
        if (m <= first) return;
        DetectPieces(pts, first, m, step, minLen, distFactor, meanPercent, best, slope, limit, bHorizontal,
                     bImageForm);
        first = m;
    }
}

} // namespace

void Krio_Detect(CPoint* pPoints, int nFirst, int nLast, int nStep, int nMinLength, int nDistFactor,
                 int nMeanPercent, int& nBestLength, double& dSlope, double dSlopeLimit, bool bHorizontal)
{
    DetectPieces(pPoints, nFirst, nLast, nStep, nMinLength, nDistFactor, nMeanPercent, nBestLength, dSlope,
                 dSlopeLimit, bHorizontal, false);
}

void Krio_Detect(const unsigned char* /*pImage*/, int /*w*/, int /*h*/, const CRect& /*rect*/,
                 unsigned char /*value*/, CPoint* pPoints, int nFirst, int nLast, int nStep, int nMinLength,
                 int nDistFactor, int nMeanPercent, int /*nUnused*/, int& nBestLength, double& dSlope,
                 double dSlopeLimit)
{
    DetectPieces(pPoints, nFirst, nLast, nStep, nMinLength, nDistFactor, nMeanPercent, nBestLength, dSlope,
                 dSlopeLimit, true, true);
}

double GetD(CPoint* pSeeds, int nSeeds, const unsigned char* pImage, int w, int h, const CRect& rect,
            unsigned char value, int nLengthPercent, int nDistFactor, int nMeanPercent,
            double dSlopeLimit, bool bHorizontal, unsigned char* pMark, CPoint* pBorder)
{
    int rh = rect.bottom - rect.top;
    int rw = rect.right - rect.left;
    int L;
    if (bHorizontal) {
        L = rh > 10 ? rh : 10;
        int byWidth = rw * nLengthPercent / 100;
        if (byWidth > L) L = byWidth;
    } else {
        int prod = rh * nLengthPercent;
        L = prod > 1099 ? prod / 100 : 10;
    }

    double dSlope = -100.0;
    int nBest = 0;
    if (nSeeds <= 0 || pSeeds == nullptr) return dSlope;

    for (int i = 0; i < nSeeds; i++) {
        CPoint p = pSeeds[i];
        if (p.x < 0 || p.x >= w || p.y < 0 || p.y >= h) continue;
        int idx = p.x + w * p.y;
        if (pImage[idx] != value || pMark[idx] == 1) continue;

        pMark[idx] = 1;
        pBorder[0] = p;
        int nCount = 1;
        Krio_ds_spread(pImage, pMark, w, h, p, Krio_PixBoundIndex[1], value, Krio_PixBoundV3, 8, 2,
                       Krio_PixBoundIndex, 3, pBorder, nCount);
        for (int a = 0, b = nCount - 1; a < b; a++, b--) {
            CPoint t = pBorder[a];
            pBorder[a] = pBorder[b];
            pBorder[b] = t;
        }
        Krio_ds_spread(pImage, pMark, w, h, p, Krio_PixBoundIndex_[1], value, Krio_PixBoundV3_, 8, 2,
                       Krio_PixBoundIndex_, 3, pBorder, nCount);
        if (nCount > L)
            Krio_Detect(pBorder, 0, nCount - 1, 3, L, nDistFactor, nMeanPercent, nBest, dSlope, dSlopeLimit,
                        bHorizontal);
    }
    return dSlope;
}
