// Shape of a character or of a run of touching characters: corners of a
// point chain, a polygon of a profile that proposes cut columns, one thinning
// pass, stroke widths, window ink counts, the inner part of thick strokes and
// the score of a candidate split.
#include "ImageUtilities.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One record of the thinning table: delete flag and the neighbour (dx, dy)
// that deleting the pixel protects.
struct SkeletonRule
{
    // A value of 1 marks a code whose pixel may be removed.
    int nDelete;
    // dx and dy give the neighbour offset, each in -1..1, that is protected once this pixel is
    // removed.
    int dx;
    int dy;
};

// Thinning table indexed by the 8-neighbour code of a pixel (bit 7 NW,
// 6 W, 5 SW, 4 N, 3 S, 2 NE, 1 E, 0 SE). Built once from the 36 codes whose
// pixel may be deleted; every other code keeps its pixel.
struct SkeletonTable
{
    SkeletonRule rule[256];

    SkeletonTable()
    {
        static const int kRules[36][3] = {
            {7, 1, 0},     {11, 1, 1},    {15, 1, 0},    {22, 1, -1},   {23, 1, 0},    {31, 1, 0},
            {41, 0, 1},    {43, 0, 1},    {47, 1, 1},    {63, 1, 0},    {104, -1, 1},  {105, 0, 1},
            {107, 0, 1},   {111, 0, 1},   {148, 0, -1},  {150, 0, -1},  {151, 1, -1},  {159, 1, 0},
            {191, 1, 0},   {208, -1, -1}, {212, 0, -1},  {214, 0, -1},  {215, 0, -1},  {224, -1, 0},
            {232, -1, 0},  {233, -1, 1},  {235, 0, 1},   {239, 0, 1},   {240, -1, 0},  {244, -1, -1},
            {246, 0, -1},  {247, 0, -1},  {248, -1, 0},  {249, -1, 0},  {252, -1, 0},  {253, -1, 0},
        };
        // All 256 entries start as "keep, protect nothing" before the 36 listed codes are set.
        memset(rule, 0, sizeof(rule));
        for (int i = 0; i < 36; i++) {
            SkeletonRule& r = rule[kRules[i][0]];
            r.nDelete = 1;
            r.dx = kRules[i][1];
            r.dy = kRules[i][2];
        }
    }
};

// The table is built once during static initialisation and is read only by Krio_Doskeleton.
const SkeletonTable Krio_g_ocrArDel;

// Largest 3-bin window sum hist[k-1] + hist[k] + hist[k+1] over
// k = 2 .. N-2 (first of equals) and the total used for the share:
// the bins k = 2 .. N-2 plus hist[N-1].
void BestRunWindow(const int* pHist, int N, int& kBest, int& nSum, int& nTotal)
{
    // The outputs are zeroed first. With N < 4 no window exists, so all three stay 0.
    kBest = 0;
    nSum = 0;
    nTotal = 0;
    for (int k = 2; k <= N - 2; k++) {
        int s = pHist[k - 1] + pHist[k] + pHist[k + 1];
        nTotal += pHist[k];
        // The strict comparison keeps the first of equal windows, which is the smallest k.
        if (s > nSum) {
            nSum = s;
            kBest = k;
        }
    }
    if (N - 1 >= 0)
        nTotal += pHist[N - 1];
}

// Clamps an exclusive range [lo, hi) to [0, limit].
void ClampRange(int& lo, int& hi, int limit)
{
    // Only the low end is raised and the high end lowered. lo can still exceed hi, and callers'
    // loops then simply run zero times.
    if (lo < 0)
        lo = 0;
    if (hi > limit)
        hi = limit;
}

} // namespace

int CImageUtility::FindCorner(CArray<CPoint, CPoint>& arrPoints, unsigned char* pImage, int nUnused, int i,
                              int j, int nMinSpan, float fRatio, int& nCorner, int& a, int& b, int nDistFlag)
{
    (void)pImage;
    (void)nUnused;
    CPoint ptI = arrPoints[i];
    CPoint ptJ = arrPoints[j];
    // Only the x distance between the endpoints is tested, so a chain whose points run leftwards
    // always returns 0.
    if (ptJ.x - ptI.x < nMinSpan)
        return 0;

    int ia = 0;
    int ib = 0;
    // FindDISMax supplies the chord length and the index range ia..ib that is searched below.
    double dLength = FindDISMax(arrPoints, 0, i, j, ia, ib);
    if (dLength < 1.0)
        return 0;

    if (ia >= ib) {
        // With dLength at least 1, this ratio lies in [-100, 0). It succeeds only for fRatio at or
        // below it, and then reports i itself as the corner.
        if (-100.0 / dLength >= fRatio) {
            nCorner = i;
            a = ia;
            b = ib;
            return 1;
        }
        return 0;
    }

    // First pass: signed distances when the flag is positive, absolute otherwise.
    double dBest = -100.0;
    int nBest = i;
    for (int k = ia; k < ib; k++) {
        double d = 0.0;
        DisTanCe3Pixel(ptI, ptJ, arrPoints[k], d, nDistFlag);
        // The first point with the largest distance is kept.
        if (d > dBest) {
            dBest = d;
            nBest = k;
        }
    }
    if (dBest / dLength >= fRatio) {
        nCorner = nBest;
        a = ia;
        b = ib;
        return 1;
    }

    // Second pass on either side of the chord.
    for (int k = ia; k < ib; k++) {
        double d = 0.0;
        DisTanCe3Pixel(ptI, ptJ, arrPoints[k], d, 0);
        if (d > dBest) {
            dBest = d;
            nBest = k;
        }
    }
    // dBest carries over from the first pass, so this pass only replaces the corner with a larger
    // distance. Return code 2 marks a corner found here.
    if (dBest / dLength >= fRatio) {
        nCorner = nBest;
        a = ia;
        b = ib;
        return 2;
    }
    return 0;
}

int CImageUtility::GetPolygon(CArray<CPoint, CPoint>& arrPoints, int nMinSpan, float fRatio, int nMaxCorners,
                              int nUnused, unsigned char* pByCol, int nSize, int nDistFlag)
{
    (void)nUnused;
    int n = arrPoints.GetSize();
    // With fewer than 6 points, pByCol is left untouched and 0 is returned.
    if (n < 6)
        return 0;

    // The caller's candidate columns are saved and pByCol is cleared. Only columns that held 1 in
    // the copy can be set again.
    std::vector<unsigned char> copy(pByCol, pByCol + (nSize > 0 ? nSize : 0));
    if (nSize > 0)
        memset(pByCol, 0, (size_t)nSize);
    // A chain point that has been marked can no longer yield a column; both chain ends start
    // marked.
    std::vector<unsigned char> mark((size_t)n, 0);
    mark[0] = 1;
    mark[n - 1] = 1;

    // Queue of chain segments (i, j) still to be split.
    std::vector<int> queueI;
    std::vector<int> queueJ;
    queueI.push_back(0);
    queueJ.push_back(n - 1);
    size_t head = 0;

    int nCount = 0;
    // Segments are split breadth first. The loop stops once nMaxCorners columns are recorded or
    // the queue runs dry.
    while (head < queueI.size() && nCount < nMaxCorners) {
        int i = queueI[head];
        int j = queueJ[head];
        head++;

        int nCorner = 0;
        int a = 0;
        int b = 0;
        int r = FindCorner(arrPoints, nullptr, 0, i, j, nMinSpan, fRatio, nCorner, a, b, nDistFlag);
        // A corner on an end of its segment would queue the same segment again.
        bool bSplit = nCorner != i && nCorner != j;
        if (r == 0) {
            mark[i] = 1;
            mark[j] = 1;
        } else if (r == 2) {
            mark[i] = 1;
            mark[j] = 1;
            if (bSplit) {
                queueI.push_back(i);
                queueJ.push_back(nCorner);
                queueI.push_back(nCorner);
                queueJ.push_back(j);
            }
        } else {
            if (bSplit) {
                queueI.push_back(i);
                queueJ.push_back(nCorner);
                queueI.push_back(nCorner);
                queueJ.push_back(j);
            }
            // The corner's x coordinate is used directly as an index into pByCol.
            int x = arrPoints[nCorner].x;
            if (!mark[nCorner] && x >= 0 && x < nSize && copy[x] == 1) {
                pByCol[x] = 1;
                if (nCorner != 0 && nCorner != n - 1) {
                    // A neighbour column is also set. If the previous point's y is at least the
                    // next point's y, column x - 1 is used (clamped at 0); otherwise x + 1
                    // (clamped at nSize - 1). The matching chain point is marked.
                    if (arrPoints[nCorner - 1].y >= arrPoints[nCorner + 1].y) {
                        int col = x - 1;
                        if (col < 0)
                            col = 0;
                        pByCol[col] = 1;
                        mark[nCorner - 1] = 1;
                    } else {
                        int col = x + 1;
                        if (col > nSize - 1)
                            col = nSize - 1;
                        pByCol[col] = 1;
                        mark[nCorner + 1] = 1;
                    }
                }
                // Only corners that recorded a column count toward the return value and
                // nMaxCorners.
                nCount++;
                mark[nCorner] = 1;
            }
        }
    }
    return nCount;
}

int CImageUtility::FindarrPixelneedCut(int* pProfile, int n, int nUnused, int nMinWidth, int nFrom, int nTo,
                                       int nMaxCorners, unsigned char* pOut, int nDistFlag)
{
    (void)nUnused;
    // pOut is cleared over n bytes, so with an empty range no column is proposed.
    if (n > 0)
        memset(pOut, 0, (size_t)n);
    // The profile is read only inside its n entries.
    ClampRange(nFrom, nTo, n);

    if (nFrom < nTo) {
        int nSum = 0;
        // The mean uses every second entry. With nFrom = 0 and nTo = 10, entries 0, 2, 4, 6 and 8
        // are summed and divided by nDiv = 5.
        for (int x = nFrom; x < nTo; x += 2)
            nSum += pProfile[x];
        int nDiv = (nTo - nFrom + 1) / 2;
        if (nDiv < 1)
            nDiv = 1;
        float fMean = (float)nSum / (float)nDiv;
        for (int x = nFrom; x < nTo; x++) {
            // Columns strictly above that mean become the candidates GetPolygon may keep.
            if (pProfile[x] > fMean)
                pOut[x] = 1;
        }
    }

    int nHalf = nMinWidth / 2;
    CArray<CPoint, CPoint> arrChain;
    // The chain is trimmed by nHalf at each end. With nMinWidth = 8, nFrom = 0 and nTo = 100, it
    // holds x = 4..95.
    for (int x = nFrom + nHalf; x <= nTo - nHalf - 1; x++)
        arrChain.Add(CPoint(x, pProfile[x]));

    int s = (nTo - nFrom) - 2 * nHalf;
    // The minimum x span for a corner scales with the chain. A span of 92 gives 9, and anything up
    // to 49 gives 5.
    int nSpan = s > 49 ? s / 10 : 5;
    // pOut doubles as the candidate list and the result. Only the columns GetPolygon records
    // remain set.
    return GetPolygon(arrChain, nSpan, 0.03f, nMaxCorners, 0, pOut, n, nDistFlag);
}

int CImageUtility::Krio_Doskeleton(unsigned char* pContainer, CRect& rect)
{
    // rect is inclusive on all sides, so a box from 10 to 19 is 10 pixels wide.
    int W = rect.right - rect.left + 1;
    int H = rect.bottom - rect.top + 1;
    // A box of 198 pixels or more on either side is refused with 0 and left untouched.
    if (W >= 198 || H >= 198)
        return 0;
    // An empty box holds no ink: the pass changes nothing.
    if (W < 1 || H < 1)
        return 1;

    // Unchanged copy inside a one-pixel frame of background.
    int PW = W + 2;
    std::vector<unsigned char> src((size_t)PW * (H + 2), 0);
    for (int y = 0; y < H; y++)
        memcpy(&src[(size_t)(y + 1) * PW + 1], pContainer + (size_t)y * W, (size_t)W);
    // Decisions read only src, so deletions earlier in the pass do not change later neighbour
    // codes.
    std::vector<unsigned char> dst(src);
    std::vector<unsigned char> prot(src.size(), 0);

    for (int y = 1; y <= H; y++) {
        for (int x = 1; x <= W; x++) {
            size_t p = (size_t)y * PW + x;
            if (src[p] == 0)
                continue;
            int code = 0;
            // Neighbour bits count only the value 1, although any non-zero pixel is visited.
            if (src[p - PW - 1] == 1) code |= 0x80; // NW
            if (src[p - 1] == 1) code |= 0x40;      // W
            if (src[p + PW - 1] == 1) code |= 0x20; // SW
            if (src[p - PW] == 1) code |= 0x10;     // N
            if (src[p + PW] == 1) code |= 0x08;     // S
            if (src[p - PW + 1] == 1) code |= 0x04; // NE
            if (src[p + 1] == 1) code |= 0x02;      // E
            if (src[p + PW + 1] == 1) code |= 0x01; // SE
            const SkeletonRule& r = Krio_g_ocrArDel.rule[code];
            // Protection set by an earlier deletion in raster order keeps a pixel whose own code
            // would delete it, so the scan order affects the result.
            if (r.nDelete == 1 && !prot[p]) {
                dst[p] = 0;
                // Because dx and dy are each within -1..1, the protected spot always lies inside
                // the padded buffer.
                prot[(size_t)(y + r.dy) * PW + (x + r.dx)] = 1;
            }
        }
    }

    // Bounding box of the remaining ink.
    int minX = W, maxX = -1, minY = H, maxY = -1;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            if (dst[(size_t)(y + 1) * PW + x + 1] != 0) {
                if (x < minX) minX = x;
                if (x > maxX) maxX = x;
                if (y < minY) minY = y;
                if (y > maxY) maxY = y;
            }
        }
    }
    if (maxX < 0) {
        // Nothing left: the container is cleared and the box kept.
        memset(pContainer, 0, (size_t)W * H);
        return 1;
    }

    int NW = maxX - minX + 1;
    int NH = maxY - minY + 1;
    // The result is written back compacted to stride NW. This is safe in place because only dst is
    // read.
    for (int y = 0; y < NH; y++)
        for (int x = 0; x < NW; x++)
            pContainer[(size_t)y * NW + x] = dst[(size_t)(y + minY + 1) * PW + (x + minX + 1)];
    int left = rect.left;
    int top = rect.top;
    // rect becomes the inclusive ink box. For example, left 10 with minX 2 and maxX 7 gives
    // columns 12..17.
    rect.left = left + minX;
    rect.right = left + maxX;
    rect.top = top + minY;
    rect.bottom = top + maxY;
    return 1;
}

int CImageUtility::GetWideOfChar(unsigned char* pImage, int w, int h, int& nStroke, int& nPercent, int left,
                                 int right, int top, int bottom)
{
    // The box's right and bottom edges are exclusive here.
    ClampRange(left, right, w);
    ClampRange(top, bottom, h);
    int bw = right - left;
    int bh = bottom - top;
    int N = bh < bw ? bh : bw;
    if (N < 1)
        N = 1;

    // Runs are at most as long as the box's larger side.
    int nBins = (bw > bh ? bw : bh) + 2;
    if (nBins < N + 2)
        nBins = N + 2;
    std::vector<int> hist((size_t)nBins, 0);

    for (int y = top; y < bottom; y++) {
        for (int x = left; x < right; x++) {
            // Ink is 0. Each ink pixel measures its own horizontal and vertical runs, and the
            // shorter one is counted.
            if (pImage[(size_t)y * w + x] != 0)
                continue;
            int x0 = x, x1 = x;
            while (x0 - 1 >= left && pImage[(size_t)y * w + x0 - 1] == 0) x0--;
            while (x1 + 1 < right && pImage[(size_t)y * w + x1 + 1] == 0) x1++;
            int y0 = y, y1 = y;
            while (y0 - 1 >= top && pImage[(size_t)(y0 - 1) * w + x] == 0) y0--;
            while (y1 + 1 < bottom && pImage[(size_t)(y1 + 1) * w + x] == 0) y1++;
            int hr = x1 - x0 + 1;
            int vr = y1 - y0 + 1;
            // For example, a horizontal run of 12 and a vertical run of 3 add to bin 3. The bins
            // are sized so any run fits.
            hist[(size_t)(hr < vr ? hr : vr)]++;
        }
    }

    int kBest, nSum, nTotal;
    BestRunWindow(hist.data(), N, kBest, nSum, nTotal);
    nPercent = nTotal > 0 ? 100 * nSum / nTotal : 0;
    if (nSum > 0) {
        // The stroke is the weighted mean of the best three bins, rounded. For example, bins 2, 3
        // and 4 holding 10, 30 and 10 give 150 / 50 = 3.
        float fNum = (float)((kBest - 1) * hist[kBest - 1] + kBest * hist[kBest] + (kBest + 1) * hist[kBest + 1]);
        nStroke = (int)(fNum / nSum + 0.5);
        return 1;
    }
    // When no window holds any run, both outputs are zeroed and 0 is returned.
    nStroke = 0;
    nPercent = 0;
    return 0;
}

int CImageUtility::GetWideOfChar_MAX(unsigned char* pImage, int w, int h, int& nStroke, int& nPercent, int left,
                                     int right, int top, int bottom)
{
    const int kBins = 200;
    int bw = right - left;
    int bh = bottom - top;
    // N is taken from the box before any clamping; a box side above 199 on both axes is refused.
    int N = bh < bw ? bh : bw;
    if (N < 1)
        N = 1;
    if (N > 199) {
        nStroke = 0;
        nPercent = 0;
        return 0;
    }
    // Rows top .. bottom-1, columns left .. right (inclusive), inside the image.
    if (left < 0) left = 0;
    if (right > w - 1) right = w - 1;
    ClampRange(top, bottom, h);

    int hist[kBins];
    memset(hist, 0, sizeof(hist));
    for (int y = top; y < bottom; y++) {
        const unsigned char* pRow = pImage + (size_t)y * w;
        int x = left;
        while (x <= right) {
            if (pRow[x] == 255) {
                x++;
                continue;
            }
            int nRun;
            int e; // the pixel that ends the run
            // nRun counts the 0 pixels after x, up to the first non-zero pixel; x itself adds to
            // the count only when it is the last column.
            if (x == right) {
                nRun = 1;
                e = x;
            } else {
                nRun = 0;
                e = x + 1;
                while (e <= right && pRow[e] == 0) {
                    nRun++;
                    e++;
                }
            }
            hist[nRun < kBins ? nRun : kBins - 1]++;
            // Scanning resumes two pixels past the pixel that ended the run.
            x = e + 2;
        }
    }

    int kBest, nSum, nTotal;
    BestRunWindow(hist, N, kBest, nSum, nTotal);
    // Here nStroke receives the window's run count nSum, not a bin index.
    nStroke = nSum;
    // The divisor is floored at 1, so an empty histogram gives nPercent = 0.
    nPercent = 100 * nSum / (nTotal > 1 ? nTotal : 1);
    return nSum > 0 ? 1 : 0;
}

void CImageUtility::GetIntergalImage1(unsigned char* pImage, int w, int h, int* pTable)
{
    for (int y = 0; y < h; y++) {
        int nRow = 0;
        for (int x = 0; x < w; x++) {
            // Entry (y, x) counts the 0 pixels in rows 0..y and columns 0..x, inclusive. pTable
            // must hold w * h ints.
            if (pImage[(size_t)y * w + x] == 0)
                nRow++;
            pTable[(size_t)y * w + x] = nRow + (y > 0 ? pTable[(size_t)(y - 1) * w + x] : 0);
        }
    }
}

void CImageUtility::GetWeightInMask(unsigned char* pImage, int w, int h, int k, int* pTable)
{
    if (w <= 0 || h <= 0 || k < 0)
        return;
    std::vector<int> integral((size_t)w * h);
    GetIntergalImage1(pImage, w, h, integral.data());
    // Entries with y >= h - k or x >= w - k are left as the caller had them.
    for (int y = 0; y < h - k; y++) {
        for (int x = 0; x < w - k; x++) {
            // Columns x+1 .. x+k of rows y+1 .. y+k.
            int s = integral[(size_t)(y + k) * w + x + k] - integral[(size_t)(y + k) * w + x] -
                    integral[(size_t)y * w + x + k] + integral[(size_t)y * w + x];
            pTable[(size_t)y * w + x] = s;
        }
    }
}

void CImageUtility::GetWeightInMask(unsigned char* pImage, int w, int h, int k, int* pTable, CRect rect)
{
    // Nothing is written when k does not fit the image, when the rectangle's top plus k passes h,
    // or when k is below 1.
    if (!(k < w && k < h && rect.top + k <= h))
        return;
    if (k < 1)
        return;
    // Windows of k x k pixels with their top-left corner at (x, y), stored
    // at (x, y), for every window lying inside the rectangle (right and
    // bottom exclusive) and the image.
    int left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
    ClampRange(left, right, w);
    ClampRange(top, bottom, h);
    if (right - left < k || bottom - top < k)
        return;

    // colSum[x] counts the ink in column x over the k rows that start at y.
    std::vector<int> colSum((size_t)w, 0);
    for (int x = left; x < right; x++)
        for (int y = top; y < top + k; y++)
            if (pImage[(size_t)y * w + x] == 0)
                colSum[x]++;
    for (int y = top; y + k <= bottom; y++) {
        // Moving down one row drops the old top row from each column count and adds the new bottom
        // row.
        if (y > top) {
            for (int x = left; x < right; x++) {
                if (pImage[(size_t)(y - 1) * w + x] == 0)
                    colSum[x]--;
                if (pImage[(size_t)(y + k - 1) * w + x] == 0)
                    colSum[x]++;
            }
        }
        int s = 0;
        for (int x = left; x < left + k; x++)
            s += colSum[x];
        for (int x = left; x + k <= right; x++) {
            // Moving right one column adds the entering column and drops the leaving one.
            if (x > left)
                s += colSum[x + k - 1] - colSum[x - 1];
            pTable[(size_t)y * w + x] = s;
        }
    }
}

void CImageUtility::GetBoneCharLocal(unsigned char* pValue, unsigned char* pBinary, unsigned char* pMark,
                                     int* pHist, int& nHistSize, int& nWidth, int nUnused, int c, int left,
                                     int right, int top, int bottom)
{
    (void)nUnused;
    const int kLevels = 256;
    nHistSize = kLevels;
    // pHist must hold 256 ints; nHistSize is always reset to 256.
    memset(pHist, 0, sizeof(int) * kLevels);
    int w = nWidth;
    // Window: columns left .. right-1, rows top .. bottom-1.
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++)
            if (pBinary[(size_t)y * w + x] == 0)
                pHist[pValue[(size_t)y * w + x]]++;

    // t is 60% of the window's ink count. For example, c = 20 gives t = 12 and an 80% limit of 16.
    int t = 60 * c / 100;
    int nRun = 0;
    int g = 0;
    for (int lv = kLevels - 1; lv >= 0; lv--) {
        nRun += pHist[lv];
        g = lv;
        if (nRun > t)
            break;
    }
    int nNext = g + 1 < kLevels ? pHist[g + 1] : 0;
    int nThresh = g;
    // The level is raised by one when the overshoot doubled exceeds the next-brighter bin's count,
    // or when more than 80% of the ink has been taken.
    if (2 * (nRun - t) > nNext || nRun > 80 * c / 100)
        nThresh = g + 1;

    // Marks are only added and pMark is never cleared, so calls for overlapping windows
    // accumulate.
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++)
            if (pBinary[(size_t)y * w + x] == 0 && pValue[(size_t)y * w + x] >= nThresh)
                pMark[(size_t)y * w + x] = 1;
}

void CImageUtility::GetBoneChar(unsigned char* pValue, unsigned char* pBinary, int w, int h, int nSlot, int left,
                                int right, int top, int bottom)
{
    (void)nSlot;
    int k = 0;
    int nPercent = 0;
    // When the stroke width is 1 or less, the function returns without changing anything.
    GetWideOfChar(pBinary, w, h, k, nPercent, left, right, top, bottom);
    if (k <= 1)
        return;

    ClampRange(left, right, w);
    ClampRange(top, bottom, h);
    // Entries start at -1, so windows that GetWeightInMask did not fill are skipped.
    std::vector<int> table((size_t)w * h, -1);
    GetWeightInMask(pBinary, w, h, k, table.data(), CRect(left, top, right, bottom));

    std::vector<unsigned char> mark((size_t)w * h, 0);
    int hist[256];
    int nHistSize = 256;
    int nWidth = w;
    for (int y = top; y + k <= bottom; y++) {
        for (int x = left; x + k <= right; x++) {
            int c = table[(size_t)y * w + x];
            // A window counts only when it is mostly ink. For example, k = 4 needs at least 8 of
            // its 16 pixels.
            if (c >= 0 && c >= (k - 2) * k)
                GetBoneCharLocal(pValue, pBinary, mark.data(), hist, nHistSize, nWidth, 0, c, x, x + k, y, y + k);
        }
    }
    // Marks are applied only after every window is scanned, so each window sees the original
    // binary. Marked ink becomes background (255).
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++)
            if (mark[(size_t)y * w + x])
                pBinary[(size_t)y * w + x] = 255;
}

int CImageUtility::AS(CArray<int, int>& arrGaps, CArray<float, float>& arrValues, float f, int x, int a, int b,
                      int w1, int w2, int w3, int w4, int w5)
{
    int n = arrGaps.GetSize();
    float g = 0.0f;
    // g is the mean gap, or 0 when arrGaps is empty.
    if (n > 0) {
        int nSum = 0;
        for (int i = 0; i < n; i++)
            nSum += arrGaps[i];
        g = (float)nSum / n;
    }
    float v = 0.0f;
    // The first n values of arrValues are summed. The sum is divided by arrValues' size only when
    // that size is at least 2.
    for (int i = 0; i < n; i++)
        v += arrValues[i];
    if (arrValues.GetSize() >= 2)
        v /= arrValues.GetSize();

    // D is the sum of absolute deviations of the gaps from their mean.
    float D = 0.0f;
    for (int i = 0; i < n; i++)
        D += fabsf(arrGaps[i] - g);

    int xp;
    // With g = 10: x = 60 becomes 20, x = 30 becomes x - D, and x = 15 stays as it is.
    if (x > 5 * g)
        xp = x / 3;
    else if (x > 2 * g)
        xp = (int)(x - D);
    else
        xp = x;
    // A mean gap more than 3.5 times xp is halved.
    if (g > 3.5 * xp)
        g /= 2;

    int q = 0;
    // q is the percent difference of a from b. For example, a = 12 and b = 10 give 20; a b of 0
    // leaves q at 0.
    if (b != 0)
        q = 100 * abs(a - b) / b;
    int nWeights = w1 + w2 + w3 + w4 + w5;
    if (nWeights == 0)
        return 0;
    // The value term is 100 at v = 0.5 and 50 at v = 0 or v = 1.
    double dNum = (double)w1 * g + (double)w2 * (100 - 100 * fabs(v - 0.5)) + (double)w3 * f + (double)w4 * xp +
                  (double)w5 * (100 - q);
    // The cast to int happens before the division, so the score is truncated twice. A weight sum
    // of 0 returns 0 earlier.
    return (int)dNum / nWeights;
}
