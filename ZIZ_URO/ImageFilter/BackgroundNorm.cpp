// Background normalisation: every pixel divided by a local background
// estimate and scaled to 128, and the contrast against the box mean.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageFilter.h"
#include "MyAssert.h"

namespace {

// Radius from the character height: half the height within lo..32, kept
// below half the image height.
int RadiusFromCharHeight(int nCharHeight, int h, int lo)
{
    // Example: char height 40 and image height 100 give hh 49 and r 20. Height 30 caps r at 13. A
    // height of 1 gives -1, which AverGray_RemoveMask refuses.
    int hh = (h - 1) / 2;
    int r = static_cast<int>(nCharHeight / 2.0f);
    if (r < lo) r = lo;
    if (r > 32) r = 32;
    if (hh <= r) r = hh - 1;
    return r;
}

// Large radius: the character height within 25..40, kept below half the
// image height and not above half the width.
int LargeRadius(int nCharHeight, int w, int h)
{
    // Example: char height 30 in a 200 by 200 image keeps 30. A height of 10 becomes 25.
    int hh = (h - 1) / 2;
    int hw = (w - 1) / 2;
    int t = nCharHeight;
    if (t < 25) t = 25;
    if (t > 40) t = 40;
    if (hh <= t) t = hh - 1;
    if (t > hw) t = hw;
    return t;
}

inline unsigned char ScaleTo128(int value, int divisor)
{
    // Integer division. Value 64 over 128 gives 64, and 200 over 50 gives 512, stored as 255.
    int q = value * 128 / divisor;
    return static_cast<unsigned char>(q > 255 ? 255 : q);
}

} // namespace

int Krio_FilterStandardImage(unsigned char* pSrc, int w, int h, int nCharHeight, CRect /*rect*/,
                             unsigned char* pOut, unsigned char*& pMean,
                             CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver)
{
    // Any earlier buffer in pMean is freed, and the caller owns the new n-byte buffer, to be
    // released with delete[].
    if (pMean != nullptr) {
        delete[] pMean;
        pMean = nullptr;
    }
    const int n = w * h;
    pMean = new unsigned char[n > 0 ? n : 0];

    int r = RadiusFromCharHeight(nCharHeight, h, 15);
    Krio_AverGrayRadius(pSrc, w, h, r, pMean, arrDataAver);

    for (int i = 0; i < n; i++) {
        int m = pMean[i];
        // The divisor is floored at 1. Example: pixel 100 over a local mean of 200 gives 64.
        if (m <= 1) m = 1;
        pOut[i] = ScaleTo128(pSrc[i], m);
    }
    return 1;
}

void AverGray_RemoveMask(unsigned char* pImage, unsigned char* pMask, int w, int h, int r, CRect rect)
{
    StandarRect_ImageFilter(rect, 0, 0, w, h);
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // Every refusal returns before any pixel changes. Pixels whose window holds no masked pixel
    // also keep their value, since cnt stays 0.
    if (r < 0) return;
    const int d = 2 * r + 1;
    if (d >= w || d >= h || h < T + d) return;
    // The window must fit inside the rectangle in both directions.
    if (R - L < d || B - T < d) return;

    // Column sums S and counts N of the masked vertical window, from the input.
    std::vector<int> planeS(static_cast<size_t>(w) * h, 0);
    std::vector<int> planeN(static_cast<size_t>(w) * h, 0);
    int* S = planeS.data();
    int* N = planeN.data();
    // Both planes come from the unmodified input, so writing the means in place does not feed back
    // into later windows.
    for (int x = L; x < R; x++) {
        int s = 0, c = 0;
        for (int y = T; y <= T + 2 * r; y++) {
            int i = y * w + x;
            if (pMask[i] != 0) {
                s += pImage[i];
                c++;
            }
        }
        // The first full window, rows T..T+2r, belongs to centre row T+r. Each later row drops
        // y-r-1 and adds y+r.
        S[(T + r) * w + x] = s;
        N[(T + r) * w + x] = c;
        for (int y = T + r + 1; y <= B - r - 1; y++) {
            int iOut = (y - r - 1) * w + x;
            int iIn = (y + r) * w + x;
            if (pMask[iOut] != 0) {
                s -= pImage[iOut];
                c--;
            }
            if (pMask[iIn] != 0) {
                s += pImage[iIn];
                c++;
            }
            S[y * w + x] = s;
            N[y * w + x] = c;
        }
        // Rows nearer the top or bottom than r reuse the nearest full window.
        for (int y = T; y < T + r; y++) {
            S[y * w + x] = S[(T + r) * w + x];
            N[y * w + x] = N[(T + r) * w + x];
        }
        for (int y = B - r; y < B; y++) {
            S[y * w + x] = S[(B - r - 1) * w + x];
            N[y * w + x] = N[(B - r - 1) * w + x];
        }
    }

    // Middle band: windows clipped to the rectangle's columns.
    for (int y = T + r; y <= B - r - 1; y++) {
        const int* s = S + y * w;
        const int* c = N + y * w;
        unsigned char* row = pImage + y * w;
        int sum = 0, cnt = 0;
        // Starts with the window for x = L, clipped to columns L..L+r. Example: r = 2 sums 3
        // columns.
        for (int x = L; x <= L + r && x < R; x++) {
            sum += s[x];
            cnt += c[x];
        }
        for (int x = L; x < R; x++) {
            if (cnt > 0) row[x] = static_cast<unsigned char>(sum / cnt);
            // After writing x, adding x+r+1 and removing x-r shifts the window to centre x+1.
            int xIn = x + r + 1;
            int xOut = x - r;
            if (xIn < R) {
                sum += s[xIn];
                cnt += c[xIn];
            }
            if (xOut >= L) {
                sum -= s[xOut];
                cnt -= c[xOut];
            }
        }
    }

    // Top and bottom bands: full windows, held at the rectangle's ends.
    for (int y = T; y < B; y++) {
        if (y >= T + r && y <= B - r - 1) continue;
        const int* s = S + y * w;
        const int* c = N + y * w;
        unsigned char* row = pImage + y * w;
        int sum = 0, cnt = 0;
        for (int x = L; x <= L + 2 * r; x++) {
            sum += s[x];
            cnt += c[x];
        }
        // Columns L .. L + r share the first full window.
        for (int x = L; x <= L + r; x++)
            if (cnt >= 1) row[x] = static_cast<unsigned char>(sum / cnt);
        for (int x = L + r + 1; x <= R - r - 1; x++) {
            // Slides the full window one column right.
            sum += s[x + r] - s[x - r - 1];
            cnt += c[x + r] - c[x - r - 1];
            if (cnt >= 1) row[x] = static_cast<unsigned char>(sum / cnt);
        }
        // Columns R - r .. R - 1 share the last full window.
        for (int x = R - r; x < R; x++)
            if (cnt >= 1) row[x] = static_cast<unsigned char>(sum / cnt);
    }
}

int Krio_FilterStandardImage_RemoveMask(unsigned char* pSrc, unsigned char* pMask, int w, int h,
                                        int nCharHeight, CRect /*rect*/, unsigned char* pOut,
                                        CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver)
{
    // Builds a background estimate that ignores masked pixels, sharpens against it, and divides by
    // a box mean.
    const int hh = (h - 1) / 2;
    const int hw = (w - 1) / 2;
    const int n = w * h > 0 ? w * h : 0;

    int r1 = RadiusFromCharHeight(nCharHeight, h, 15);
    // r1 is also capped at half the width.
    if (r1 > hw) r1 = hw;

    std::vector<unsigned char> A(n), D(pSrc, pSrc + n), E(n);
    Krio_AverGrayRadius(pSrc, w, h, r1, A.data(), arrDataAver);
    AverGray_RemoveMask(D.data(), pMask, w, h, r1, CRect(0, 0, w, h));

    // Sharpen against the background without the ink.
    for (int i = 0; i < n; i++) {
        // Example: source 100 with a masked background of 140 gives 60.
        int e = 2 * pSrc[i] - D[i];
        E[i] = static_cast<unsigned char>(e < 0 ? 0 : (e > 255 ? 255 : e));
    }

    std::vector<int> divisor(n);
    int b;
    // When r1 was capped at hh-1 the divisor is the small-radius mean alone. Otherwise it is the
    // larger of the small and large means.
    if (r1 == hh - 1) {
        for (int i = 0; i < n; i++) divisor[i] = A[i] > 1 ? A[i] : 1;
        int Matric = r1;
        MY_ASSERT(Matric < w);
        b = Matric;
    } else {
        int r2 = LargeRadius(nCharHeight, w, h);
        std::vector<unsigned char> K(n);
        Krio_AverGrayRadius(pSrc, w, h, r2, K.data(), arrDataAver);
        for (int i = 0; i < n; i++) {
            int m = A[i] > K[i] ? A[i] : K[i];
            divisor[i] = m > 1 ? m : 1;
        }
        int Matric1 = r2;
        MY_ASSERT(Matric1 < w);
        b = Matric1;
    }

    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            // Within b columns of the left or right edge, a pixel is copied as it is when E equals
            // the source, which happens when D equals it or when clamping lands on a source of 0
            // or 255.
            if ((x < b || x >= w - b) && E[i] == pSrc[i])
                pOut[i] = pSrc[i];
            else
                pOut[i] = ScaleTo128(E[i], divisor[i]);
        }
    }
    return 1;
}

int Krio_FilterStandardImage_RemoveMask_1(unsigned char* pSrc, unsigned char* pMask, int w, int h,
                                          int nCharHeight, CRect /*rect*/, unsigned char (*pTable)[256],
                                          unsigned char* pOut)
{
    const int n = w * h > 0 ? w * h : 0;
    int r = RadiusFromCharHeight(nCharHeight, h, 15);
    std::vector<unsigned char> D(pSrc, pSrc + n);
    AverGray_RemoveMask(D.data(), pMask, w, h, r, CRect(0, 0, w, h));
    // The table row is picked by the source byte and the column by its masked background.
    for (int i = 0; i < n; i++) pOut[i] = pTable[pSrc[i]][D[i]];
    return 1;
}

int Krio_FilterStandardImage_Throught(unsigned char* pSrc, unsigned char* /*pUnused*/,
                                      unsigned char* pMeanIn, int w, int h, int nCharHeight,
                                      CRect rect, unsigned char* pMarks, unsigned char* pOut,
                                      CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver)
{
    const int n = w * h > 0 ? w * h : 0;
    const int r = RadiusFromCharHeight(nCharHeight, h, 10);

    std::vector<unsigned char> ownMean;
    unsigned char* M = pMeanIn;
    // Without a caller's mean, pixels marked 1 are replaced by the rectangle's mean grey g, so ink
    // does not darken its own background.
    if (M == nullptr) {
        // Marked pixels are replaced by the rectangle's mean grey before the box mean.
        std::vector<unsigned char> T(n, 0);
        CImageUtility::Krio_SetMaskInRect(T.data(), w, h, rect);
        int g = CImageUtility::Krio_GetAverGray(pSrc, w, h, rect, T.data());
        for (int i = 0; i < n; i++) T[i] = pMarks[i] == 1 ? static_cast<unsigned char>(g) : pSrc[i];
        ownMean.resize(n);
        Krio_AverGrayRadius(T.data(), w, h, r, ownMean.data(), arrDataAver);
        M = ownMean.data();
    }

    for (int y = 0; y < h; y++) {
        // In rows near the top or bottom, a mark of 1 one radius up or down also counts as ink.
        const bool edgeRow = y < r || y > h - r;
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            bool ink;
            if (edgeRow) {
                int yUp = y - r > 0 ? y - r : 0;
                int yDown = y + r < h - 1 ? y + r : h - 1;
                ink = pMarks[yUp * w + x] == 1 || pMarks[yDown * w + x] == 1 || pMarks[i] != 0;
            } else {
                ink = pMarks[i] != 0;
            }
            int divisor;
            if (ink) {
                // Ink divides by (2*source + mean)/3, or by 1 when q is 5 or less. Example: source
                // 60 and mean 150 give 90 and an output of 85.
                int q = 2 * pSrc[i] + M[i];
                divisor = q > 5 ? q / 3 : 1;
            } else {
                divisor = M[i] > 1 ? M[i] : 1;
            }
            pOut[i] = ScaleTo128(pSrc[i], divisor);
        }
    }
    return 1;
}

// Returns the mean absolute difference between the image and its box mean over the clipped
// rectangle.
int Krio_GetConTrassImage(unsigned char* pImage, int w, int h, int nCharHeight, CRect rect,
                          CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver)
{
    const int n = w * h > 0 ? w * h : 0;
    int r = RadiusFromCharHeight(nCharHeight, h, 15);
    std::vector<unsigned char> M(n);
    Krio_AverGrayRadius(pImage, w, h, r, M.data(), arrDataAver);

    StandarRect_ImageFilter(rect, 0, 0, w, h);
    // A rectangle with no rows returns 0.
    if (rect.top >= rect.bottom) return 0;

    int sum = 0;
    int count = 0;
    for (int y = rect.top; y < rect.bottom; y++) {
        for (int x = rect.left; x < rect.right; x++) {
            int i = y * w + x;
            sum += std::abs(pImage[i] - M[i]);
        }
        if (rect.left < rect.right) count += rect.right - rect.left;
    }
    // A zero-width rectangle leaves both sum and count at 0, so the count becomes 1 and the result
    // 0.
    if (count == 0) count = 1;
    return sum / count;
}
