// De-skew of grey images: a shear that removes the slant of the characters
// and a rotation that levels the text line. Both resample with 9-bit
// fixed-point weights and accept only angles inside a window of whole degrees.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageFilter.h"

namespace {

// Background of the new image: black on request, otherwise the rectangle's
// grey mean plus 10, saturated so a bright plate keeps a bright border. The
// mean is taken on the rectangle clamped to the image, so it never reads
// outside the source.
unsigned char FillValue(unsigned char* pSrc, int w, int h, const CRect& rect, int nFillFlag)
{
    if (nFillFlag != 0) return 0;
    CRect rc = rect;
    StandarRect(rc, 0, 0, w, h);
    int v = CImageUtility::Krio_GetAverGray(pSrc, w, h, rc) + 10;
    return (unsigned char)(v > 255 ? 255 : v);
}

// Frees the caller's previous buffer and allocates one of n bytes set to fill.
void ReplaceBuffer(unsigned char*& pOut, int n, unsigned char fill)
{
    // Deleting a null pointer does nothing, so a first call needs no buffer; n <= 0 gives an empty
    // array.
    delete[] pOut;
    pOut = new unsigned char[n > 0 ? n : 0];
    if (n > 0) std::memset(pOut, fill, (size_t)n);
}

// The angle is truncated toward zero before taking the magnitude. Example: -3.7 becomes 3, which
// is accepted for nMin 0 and nMax 3; 0.9 becomes 0, which is rejected when nMin is 0.
bool AngleAccepted(float fAngle, int nMin, int nMax)
{
    int a = std::abs((int)fAngle);
    return nMin < a && a <= nMax;
}

} // namespace

bool Krio_MoveLine_FULL_2(unsigned char* pSrc, int w, int h, unsigned char* pSkip, float fSlope,
                          int& wOut, int& hOut, unsigned char*& pOut, CRect& rect1, CRect& rect2,
                          int /*nUnused1*/, float& fAngle, int /*nUnused2*/, int nFillFlag, int nMaxAngle,
                          int nMinAngle, int nWiden, int nMinWidth)
{
    // The degree figure divides by 3.14. Example: slope 0.1 gives atan 0.0997, times 180 is 17.94,
    // over 3.14 is 5.71, truncated to 5.
    float fDeg = (float)(std::atan((double)fSlope) * 180.0);
    fAngle = (float)(fDeg / 3.14);
    if (!AngleAccepted(fAngle, nMinAngle, nMaxAngle)) return false;

    // k is the slope in 1/512 units; slope 0.1 gives 51.
    int k = (int)(fSlope * 512);
    hOut = h;
    // Arithmetic shift: a negative product rounds away from zero here.
    int shift = std::abs((k * h) >> 9);
    // shift is the largest row offset in whole pixels. Example: k 51 and h 100 give 5100 >> 9 = 9.
    if (shift > w) return false;

    wOut = nWiden ? w + shift : w - shift;
    if (wOut < nMinWidth) return false;

    ReplaceBuffer(pOut, wOut * hOut, FillValue(pSrc, w, h, rect1, nFillFlag));

    int cx = (rect2.left + rect2.right) / 2;

    // With pSkip set, nothing is resampled and rect1 is kept; the buffer stays at the fill value
    // and rect2 is only re-centred and clamped.
    if (pSkip == nullptr) {
        auto sample = [&](const unsigned char* row, int x, int f) {
            return (unsigned char)((row[x] * (512 - f) + row[x + 1] * f) >> 9);
        };
        if (!nWiden) {
            for (int y = 0; y < h; y++) {
                // For k >= 0 the offset is largest at the top row and zero at the bottom; for k <
                // 0 the reverse holds. Example: k 51, h 100, y 0 gives d 5100, so n 9 and f 492.
                // The last output column keeps the fill value.
                int d = k >= 0 ? k * (h - y) : k * y;
                int ad = std::abs(d);
                int n = ad >> 9, f = ad % 512;
                const unsigned char* row = pSrc + y * w;
                unsigned char* out = pOut + y * wOut;
                for (int j = 0; j <= wOut - 2; j++) out[j] = sample(row, n + j, f);
            }
        } else {
            int lastRow = h >= 3 ? h - 2 : 0;
            for (int y = 0; y <= h - 2; y++) {
                int d = k >= 0 ? k * (h - y) : k * y;
                int ad = std::abs(d);
                int n = ad >> 9, f = ad % 512;
                const unsigned char* row = pSrc + y * w;
                unsigned char* out = pOut + y * wOut;
                for (int j = 0; j <= wOut - 2; j++) {
                    // Source columns outside 0 .. w - 2 have no right partner for interpolation
                    // and become white.
                    int x = j - shift + n;
                    if (x < 0 || x >= w - 1)
                        out[j] = 255;
                    else if (y == lastRow && j >= w)
                        out[j] = out[j - 1];
                    else
                        out[j] = sample(row, x, f);
                }
            }
        }

        // rect1 and the centre of rect2 move by the shear offset at the middle row of rect2.
        // Example: middle row 50 and k 51 give c 4.
        int m = (rect2.top + rect2.bottom) / 2;
        int c = (m * k) >> 9;
        if (k >= 0) {
            rect1.left += c;
            cx -= c;
        } else {
            rect1.right += c;
            cx += c;
        }
    }

    // rect2 keeps its width around the new centre, but its right edge is cut at wOut.
    int W2 = rect2.right - rect2.left;
    rect2.left = cx - W2 / 2;
    if (rect2.left < 0) rect2.left = 0;
    rect2.right = rect2.left + W2;
    if (rect2.right > wOut) rect2.right = wOut;
    return true;
}

bool Krio_RotatePlate_Release_FULL_2(unsigned char* pSrc, int w, int h, unsigned char* pSkip,
                                     CRect& rcPlate, CRect& rect2, float fSlope,
                                     unsigned char*& pOut, int& wOut, int& hOut, int /*nUnused1*/,
                                     float& fAngle, int nFillFlag, int /*nUnused2*/, int nMinAngle,
                                     int nMaxAngle)
{
    float theta = (float)std::atan((double)fSlope);
    float c = (float)std::cos((double)theta);
    float s = (float)std::sin((double)theta);

    // The reported angle converts the slope itself, not the arc tangent.
    float fDeg = fSlope * 180.0f;
    fAngle = (float)(fDeg / 3.14);
    if (!AngleAccepted(fAngle, nMinAngle, nMaxAngle)) return false;

    int W = rcPlate.right - rcPlate.left;
    int H = rcPlate.bottom - rcPlate.top;
    // The output size is the bounding box of the rotated plate. Example: W 100, H 20, slope 0.1
    // give wOut 101 and hOut 30.
    wOut = (int)(std::fabs((double)(W * c)) + std::fabs((double)(H * s)) + 0.5);
    hOut = (int)(std::fabs((double)(W * s)) + std::fabs((double)(H * c)) + 0.5);
    int cx = (rcPlate.left + rcPlate.right) / 2;
    int cy = (rcPlate.top + rcPlate.bottom) / 2;
    // The plate centre is rotated by theta, and the output rectangle L .. R, T .. B of size wOut x
    // hOut is centred on it.
    int rx = (int)(cx * c + cy * s);
    int ry = (int)(cy * c - cx * s);
    int L = rx - wOut / 2;
    int R = rx + (wOut + 1) / 2;
    int T = ry - hOut / 2;
    int B = ry + (hOut + 1) / 2;

    ReplaceBuffer(pOut, wOut * hOut, FillValue(pSrc, w, h, rcPlate, nFillFlag));

    int c9 = (int)(c * 512);
    int s9 = (int)(s * 512);

    if (pSkip == nullptr && T < B) {
        // Products t * c9 and t * s9 for every coordinate of the output rectangle.
        int t0 = T < L ? T : L;
        int t1 = B > R ? B : R;
        std::vector<int> tc((size_t)(t1 - t0)), ts((size_t)(t1 - t0));
        for (int t = t0; t < t1; t++) {
            tc[(size_t)(t - t0)] = t * c9;
            ts[(size_t)(t - t0)] = t * s9;
        }
        std::vector<int> rowOff((size_t)(h > 0 ? h : 0));
        for (int y = 0; y < h; y++) rowOff[(size_t)y] = y * w;

        for (int yp = T; yp < B; yp++) {
            unsigned char* out = pOut + (yp - T) * wOut;
            int ycs = tc[(size_t)(yp - t0)];
            int yss = ts[(size_t)(yp - t0)];
            for (int xp = L; xp < R; xp++) {
                // Rotating the output point back gives the source point in 1/512 pixels: X = xp*c
                // - yp*s, Y = xp*s + yp*c.
                int X = tc[(size_t)(xp - t0)] - yss;
                int Y = ts[(size_t)(xp - t0)] + ycs;
                int xi = X >> 9, yi = Y >> 9;
                // Source points within one pixel of the border are skipped and keep the fill
                // value.
                if (xi < 1 || xi > w - 2 || yi < 1 || yi > h - 2) continue;
                int fx = X - 512 * xi, fy = Y - 512 * yi;
                const unsigned char* p0 = pSrc + rowOff[(size_t)yi] + xi;
                const unsigned char* p1 = p0 + w;
                int top = p0[0] * (512 - fx) + p0[1] * fx;
                int bottom = p1[0] * (512 - fx) + p1[1] * fx;
                // Bilinear weights multiply two 9-bit fractions, so the result is shifted right by
                // 18.
                out[xp - L] = (unsigned char)((top * (512 - fy) + bottom * fy) >> 18);
            }
        }
    }

    rcPlate = CRect(L, T, R, B);

    // rect2 is moved to its rotated centre; its width becomes the rotated bounding width, and its
    // height is kept.
    int W2 = rect2.right - rect2.left;
    int H2 = rect2.bottom - rect2.top;
    int qx = (rect2.left + rect2.right) / 2;
    int qy = (rect2.top + rect2.bottom) / 2;
    int rx2 = (int)(qx * c + qy * s);
    int ry2 = (int)(qy * c - qx * s);
    int nw = (int)(std::fabs((double)(W2 * c)) + std::fabs((double)(H2 * s)) + 0.5);
    rect2 = CRect(rx2 - nw / 2, ry2 - H2 / 2, rx2 + (nw + 1) / 2, ry2 + (H2 + 1) / 2);
    return true;
}

// Returns 0 without reading or writing any argument.
int Krio_GetStdPlate_AS(unsigned char*, int, int, int&, int&, unsigned char*&, float&, double, CRect&,
                        CRect&, int, int, int, float, int, unsigned char*&, CPoint*&, unsigned char*&,
                        CPoint*&, unsigned char*&, int&, bool&, int, int, int)
{
    return 0;
}
