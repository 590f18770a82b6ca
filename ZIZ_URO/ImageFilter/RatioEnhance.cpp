// Ratio enhancement: a fine-scale local mean is set against coarser local
// means through the 256 x 256 enhancement table, which holds 255 times a
// power of their ratio, so uneven lighting cancels out.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageFilter.h"

// Fills the 256 x 256 table with k times (i / (j + 0.01)) raised to the power p + 1, truncated and
// clamped to 0 .. 255. For k = 255 and p = 0: i = 100, j = 200 gives about 127.5, stored as 127; i
// = j = 100 gives 254; i = 0 gives 0; j = 0 with i > 0 saturates at 255.
void CalculateExitValue(unsigned char** pTable, int k, int p)
{
    float fk = (float)k;
    for (int i = 0; i < 256; i++) {
        for (int j = 0; j < 256; j++) {
            float r = (float)(i / (j + 0.01));
            float v = r * fk;
            // The ratio is already applied once, so p further products give the exponent p + 1; p
            // of zero or less leaves the plain ratio.
            for (int n = 0; n < p; n++) v = v * r;
            unsigned char e;
            if (v > 255)
                e = 255;
            else if (v < 0)
                e = 0;
            else
                e = (unsigned char)(int)v;
            pTable[i][j] = e;
        }
    }
}

// Builds inclusive prefix sums restricted to the rectangle: afterwards pTable[y * w + x] holds the
// sum of pImage over rows top .. y and columns left .. x. Cells outside the rectangle are not
// written, and the row stride is w, so pTable must be a full w x h plane.
void GetIntergalImage_Rect(unsigned char* pImage, int w, int /*h*/, int* pTable, int top, int bottom,
                           int left, int right)
{
    if (top >= bottom || left >= right) return;
    int s = 0;
    for (int x = left; x < right; x++) {
        s += pImage[top * w + x];
        pTable[top * w + x] = s;
    }
    for (int y = top + 1; y < bottom; y++) {
        const unsigned char* row = pImage + y * w;
        const int* prev = pTable + (y - 1) * w;
        int* cur = pTable + y * w;
        s = 0;
        for (int x = left; x < right; x++) {
            s += row[x];
            cur[x] = prev[x] + s;
        }
    }
}

namespace {

// Box means of radius r over the area [top, bottom) x [left, right) from its
// integral image (cells outside the area are never read), window clipped to
// the area.
void AreaMeans(const int* I, int w, int top, int bottom, int left, int right, int r, unsigned char* pOut)
{
    for (int y = top; y < bottom; y++) {
        int y1 = y - r < top ? top : y - r;
        int y2 = y + r > bottom - 1 ? bottom - 1 : y + r;
        int rows = y2 - y1 + 1;
        const int* lower = I + y2 * w;
        // A window that starts at the rectangle's top row has no table row above it, so nothing is
        // subtracted; x1 == left is handled the same way. For r = 1 at the top-left corner, rows =
        // 2 and two columns are kept, so four pixels are summed and divided by 4.
        const int* upper = y1 > top ? I + (y1 - 1) * w : nullptr;
        for (int x = left; x < right; x++) {
            int x1 = x - r < left ? left : x - r;
            int x2 = x + r > right - 1 ? right - 1 : x + r;
            int sum = lower[x2];
            if (x1 > left) sum -= lower[x1 - 1];
            if (upper != nullptr) {
                sum -= upper[x2];
                if (x1 > left) sum += upper[x1 - 1];
            }
            pOut[y * w + x] = (unsigned char)(sum / (rows * (x2 - x1 + 1)));
        }
    }
}

void CopyArea(const unsigned char* pSrc, int w, int top, int bottom, int left, int right, unsigned char* pDst)
{
    for (int y = top; y < bottom; y++)
        std::memcpy(pDst + y * w + left, pSrc + y * w + left, (size_t)(right - left));
}

} // namespace

void DS_8Bit_AverRadiusCol(unsigned char* /*pSrc*/, int* pTable, int w, int /*h*/, int top, int bottom,
                           int left, int right, int r, unsigned char* pOut)
{
    int d = 2 * r + 1;
    // The window diameter must be strictly below both rectangle sides; otherwise pOut is left as
    // it was.
    if (r < 0 || d >= right - left || d >= bottom - top) return;
    AreaMeans(pTable, w, top, bottom, left, right, r, pOut);
}

void DS_8Bit_AverRadiusCol(unsigned char* pSrc, int* pTable, int w, int h, int r, unsigned char* pOut)
{
    if (w < 1 || h < 1) return;
    // Copying first leaves pOut holding the source wherever nothing is averaged, including when
    // the window is too large; pTable must be the integral of the whole image.
    if (pSrc != pOut) std::memcpy(pOut, pSrc, (size_t)w * h);
    int d = 2 * r + 1;
    if (r < 0 || d >= w || d >= h) return;
    AreaMeans(pTable, w, 0, h, 0, w, r, pOut);
}

void DS_8Bit_Enhance(unsigned char* pImage, int w, int h, int R, int /*nUnused1*/, int /*nUnused2*/, int top,
                     int bottom, int left, int right, unsigned char* pOut, unsigned char** pTable)
{
    if (top < 0) top = 0;
    if (bottom > h) bottom = h;
    if (left < 0) left = 0;
    if (right > w) right = w;
    if (top >= bottom || left >= right) return;

    size_t n = (size_t)w * h;
    std::vector<unsigned char> meanR(n), meanQ(n), meanT(n);
    std::vector<int> integral(n);
    GetIntergalImage_Rect(pImage, w, h, integral.data(), top, bottom, left, right);

    // The 3 x 3 mean; a rectangle too small for it keeps the input instead.
    if (3 >= right - left || 3 >= bottom - top) CopyArea(pImage, w, top, bottom, left, right, pOut);
    DS_8Bit_AverRadiusCol(pImage, integral.data(), w, h, top, bottom, left, right, 1, pOut);

    // Each coarser scale starts as the 3 x 3 mean, which is what stays where
    // its own window does not fit.
    auto scale = [&](std::vector<unsigned char>& plane, int radius, bool bCopyOnly) {
        CopyArea(pOut, w, top, bottom, left, right, plane.data());
        if (!bCopyOnly)
            DS_8Bit_AverRadiusCol(pImage, integral.data(), w, h, top, bottom, left, right, radius,
                                  plane.data());
    };
    // For R = 40 the three planes use radii 40, 11 and 3; for R = 1 all three stay copies of the 3
    // x 3 mean.
    scale(meanR, R, R == 1);
    scale(meanQ, R / 4 + 1, R == 1 || R / 4 == 0);
    scale(meanT, R / 20 + 1, R / 20 == 0);

    for (int y = top; y < bottom; y++) {
        for (int x = left; x < right; x++) {
            size_t i = (size_t)y * w + x;
            // Both operands are at most 255, so row stays inside the table; the lookup pairs the
            // finer mean with the larger coarse mean, so pTable needs 256 rows of 256 entries.
            int row = (pOut[i] + meanT[i]) >> 1;
            int col = meanR[i] > meanQ[i] ? meanR[i] : meanQ[i];
            pOut[i] = pTable[row][col];
        }
    }
}

void DS_8Bit_Enhance(unsigned char* pImage, int w, int h, int R, int /*nUnused1*/, int /*nUnused2*/,
                     unsigned char* pOut, unsigned char** pTable)
{
    if (w < 1 || h < 1) return;
    size_t n = (size_t)w * h;
    std::vector<unsigned char> meanR(n), meanQ(n), meanT(n);
    std::vector<int> integral(n);
    GetIntergalImage_(pImage, w, h, integral.data());

    // The coarser planes start as copies of this 3 x 3 mean but are averaged from the integral of
    // pImage, so where a window fits they hold means of the original image. For R < 4 meanQ has
    // radius 0, a one-pixel window that reproduces pImage.
    DS_8Bit_AverRadiusCol(pImage, integral.data(), w, h, 1, pOut);
    DS_8Bit_AverRadiusCol(pOut, integral.data(), w, h, R, meanR.data());
    DS_8Bit_AverRadiusCol(pOut, integral.data(), w, h, R / 4, meanQ.data());
    DS_8Bit_AverRadiusCol(pOut, integral.data(), w, h, R / 20 + 1, meanT.data());

    for (size_t i = 0; i < n; i++) {
        int row = (pOut[i] + meanT[i]) >> 1;
        int col = meanR[i] > meanQ[i] ? meanR[i] : meanQ[i];
        pOut[i] = pTable[row][col];
    }
}

void DS_8Bit_Enhance_Plate(unsigned char* pImage, int w, int h, int /*nUnused1*/, int r, int nOffset,
                           int /*nUnused2*/, int /*nUnused3*/, int /*nUnused4*/, unsigned char* pOut)
{
    if (w < 1 || h < 1) return;
    size_t n = (size_t)w * h;
    std::vector<unsigned char> m1(n), m2(n), m3(n);
    DS_8Bit_AverRadius(pImage, w, h, r + 1, m1.data());
    DS_8Bit_AverRadius(pImage, w, h, 2 * r + 1, m2.data());
    DS_8Bit_AverRadius(pImage, w, h, 4 * r + 1, m3.data());

    for (size_t i = 0; i < n; i++) {
        int p = pImage[i];
        int a = m1[i], b = m2[i], c = m3[i];
        int lo = a < b ? a : b;
        if (c < lo) lo = c;
        int hi = a > b ? a : b;
        if (c > hi) hi = c;
        // A pixel at least as bright as the smallest of the three means becomes white. A darker
        // one drops by its distance below that mean over its gap to the largest: p = 50, lo = 100,
        // hi = 120, nOffset = 0 gives 255 + (-50 * 247) / 70.01, about 78.6, stored as 78.
        if (lo <= p) {
            pOut[i] = 255;
            continue;
        }
        float fNum = (float)(p - lo) * (float)(255 - (std::abs(hi - 128) + nOffset));
        float fQuot = (float)(fNum / ((double)(hi - p) + 0.01));
        float s = 255.0f + fQuot;
        if (s > 255)
            pOut[i] = 255;
        else if (s < 0)
            pOut[i] = 0;
        else
            pOut[i] = (unsigned char)(int)s;
    }
}
