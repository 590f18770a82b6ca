// Resampling and contrast stretch of 8-bit images: percentile stretch,
// pixel-aspect changes, enlargements, decimation and the shear that
// straightens a tilted plate.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ImageUtilities.h"
#include "MyAssert.h"

namespace {

// Low and high cut of a stretch: the first level from below whose cumulative
// count exceeds tLow gives low = level - 1 (254 when none up to 254 does);
// from above, the first level down to 1 whose cumulative count exceeds tHigh
// gives high = level + 1. foundHigh tells whether such a level exists.
void StretchCuts(const int* hist, int tLow, int tHigh, int& low, int& high, bool& foundHigh)
{
    low = 254;
    int sum = 0;
    for (int k = 0; k <= 254; k++) {
        sum += hist[k];
        if (sum > tLow) {
            low = k - 1;
            break;
        }
    }
    // Level 0 is never counted from above; when no level down to 1 passes, high stays 1 and
    // foundHigh is false.
    high = 1;
    foundHigh = false;
    sum = 0;
    for (int k = 255; k >= 1; k--) {
        sum += hist[k];
        if (sum > tHigh) {
            high = k + 1;
            foundHigh = true;
            break;
        }
    }
}

// Linear map of the levels between low and high onto 0..255; example: low 40, high 200 and p 120
// give 80 * 255 / 160 = 127.
inline int StretchValue(int p, int low, int high)
{
    if (p <= low) return 0;
    if (p >= high) return 255;
    return (p - low) * 255 / (high - low);
}

}  // namespace

// Copies the image, builds a histogram of the inner area that skips 10 % on each side, and
// stretches every pixel between the cuts. Example: w 100 and h 50 use rows 5..44 and columns
// 10..89. Pixels equal to nGray in the top nMargin rows or below row h - nMargin become 10
// instead; nMargin 0 replaces nothing.
void CImageUtility::Gian_Anh_Normal(unsigned char* pSrc, int w, int h, unsigned char* pDst, int nGray,
                                    int nMargin)
{
    int size = w * h;
    MY_ASSERT(size>0);
    std::memcpy(pDst, pSrc, size);

    int hist[256] = {0};
    int y0 = (int)(h * 0.1);
    int x0 = (int)(w * 0.1);
    for (int y = y0; y <= h - y0 - 1; y++) {
        const unsigned char* row = pDst + y * w;
        for (int x = x0; x <= w - x0 - 1; x++) hist[row[x]]++;
    }

    // The cuts are fractions of the whole image, not of the inner part.
    int tLow = (int)(size * 0.1);
    int tHigh = (int)(size * 0.03);
    int low, high;
    bool foundHigh;
    StretchCuts(hist, tLow, tHigh, low, high, foundHigh);
    // When the cuts meet or cross, pDst stays a plain copy of the source.
    if (low >= high) return;

    for (int i = 0; i < size; i++) {
        int p = pDst[i];
        int row = i / w;
        if (p == nGray && (row < nMargin || row > h - nMargin))
            pDst[i] = 10;
        else
            pDst[i] = (unsigned char)StretchValue(p, low, high);
    }
}

// Histogram and cut fractions come from the rectangle alone, but the stretch is then applied to
// the whole image.
void CImageUtility::Gian_Anh_Normal_InRect(unsigned char* pSrc, int w, int h, CRect rect, unsigned char* pDst,
                                           float fLow, float fHigh)
{
    int size = w * h;
    MY_ASSERT(size>0);
    std::memcpy(pDst, pSrc, size);

    // The rectangle is the caller's: right and bottom exclusive, not clamped.
    int hist[256] = {0};
    for (int y = rect.top; y < rect.bottom; y++) {
        const unsigned char* row = pDst + y * w;
        for (int x = rect.left; x < rect.right; x++) hist[row[x]]++;
    }

    float n = (float)(rect.bottom - rect.top) * (float)(rect.right - rect.left);
    int tLow = (int)(n * fLow);
    int tHigh = (int)(n * fHigh);
    int low, high;
    bool foundHigh;
    StretchCuts(hist, tLow, tHigh, low, high, foundHigh);
    // Without a bright cut above 100 that also lies above low, pDst stays an unchanged copy.
    if (!foundHigh || high <= 100 || high <= low) return;

    for (int i = 0; i < size; i++) pDst[i] = (unsigned char)StretchValue(pDst[i], low, high);
}

// Halves the height by taking rows 0, 2, 4, and so on, so h = 5 writes 3 rows. dstW must be at
// least w; the left dstW - w bytes of each row are not written.
int CImageUtility::Gian_Anh12(unsigned char* pSrc, int w, int h, unsigned char* pDst, int dstW, int dstH)
{
    (void)dstH;
    // Every second row, right-aligned in the destination row.
    for (int k = 0; 2 * k < h; k++) std::memcpy(pDst + k * dstW + (dstW - w), pSrc + 2 * k * w, w);
    return 1;
}

// Doubles the width: even columns copy the source and odd columns take the mean of two neighbours,
// so 10, 20 becomes 10, 15, 20. Column 2w - 1 is not written.
int CImageUtility::Gian_Anh2(unsigned char* pSrc, int w, int h, unsigned char* pDst, int dstW, int nRows)
{
    (void)h;
    for (int r = 0; r < nRows; r++) {
        const unsigned char* s = pSrc + r * w;
        unsigned char* d = pDst + r * dstW;
        for (int c = 0; c < w; c++) d[2 * c] = s[c];
        for (int c = 0; c < w - 1; c++) d[2 * c + 1] = (unsigned char)((s[c] + s[c + 1]) >> 1);
    }
    return 1;
}

// Widens by 3/2: each source pair starting at an even index gives three outputs. Example: 0, 30,
// 60 become 0, 20, 40. The outputs for the last one or two source pixels may stay unwritten.
int CImageUtility::Gian_Anh32(unsigned char* pSrc, int w, int h, unsigned char* pDst, int dstW, int nRows)
{
    (void)h;
    for (int r = 0; r < nRows; r++) {
        const unsigned char* s = pSrc + r * w;
        unsigned char* d = pDst + r * dstW;
        for (int i = 0; 2 * i < w - 1; i++) {
            d[3 * i] = s[2 * i];
            if (2 * i + 1 < w - 1) {
                d[3 * i + 1] = (unsigned char)((s[2 * i] + 2 * s[2 * i + 1]) / 3);
                d[3 * i + 2] = (unsigned char)((2 * s[2 * i + 1] + s[2 * i + 2]) / 3);
            }
        }
    }
    return 1;
}

// Widens by 4/3: each three source pixels give four outputs. Example: 0, 40, 80, 120 become 0, 30,
// 60, 90.
int CImageUtility::Gian_Anh43(unsigned char* pSrc, int w, int h, unsigned char* pDst, int dstW, int nRows)
{
    (void)h;
    for (int r = 0; r < nRows; r++) {
        const unsigned char* s = pSrc + r * w;
        unsigned char* d = pDst + r * dstW;
        for (int i = 0; 3 * i < w - 2; i++) {
            d[4 * i] = s[3 * i];
            if (3 * i + 1 < w - 2) d[4 * i + 1] = (unsigned char)((3 * s[3 * i + 1] + s[3 * i]) >> 2);
            if (3 * i + 2 < w - 2) {
                d[4 * i + 2] = (unsigned char)((s[3 * i + 2] + s[3 * i + 1]) >> 1);
                d[4 * i + 3] = (unsigned char)((3 * s[3 * i + 2] + s[3 * i + 3]) >> 2);
            }
        }
    }
    return 1;
}

// General k/q widening. Block m of q source pixels at m*q gives k outputs at m*k: the first is
// copied, and output j mixes s[base+j-1] and s[base+j] with weights j and k-j. k = 3 with q = 2
// reproduces Gian_Anh32.
int CImageUtility::Gian_Anh_TU_MAU(unsigned char* pSrc, int w, int h, int k, int q, unsigned char* pDst,
                                   int dstW, int nRows)
{
    (void)h;
    if (k < 1 || q < 1) return 1;
    // One row fewer than asked is converted.
    for (int r = 0; r < nRows - 1; r++) {
        const unsigned char* s = pSrc + r * w;
        unsigned char* d = pDst + r * dstW;
        for (int j = 0; j < k; j++) {
            for (int m = 0; j + m * q < w; m++) {
                int base = m * q;
                if (j == 0)
                    d[m * k] = s[base];
                else
                    d[j + m * k] = (unsigned char)((j * s[base + j - 1] + (k - j) * s[base + j]) / k);
            }
        }
    }
    return 1;
}

// Doubles the height: source row r goes to row 2r and row 2r-1 is the mean of rows r-1 and r, so
// row 2h-1 is not written. Each row copies its first new_width source columns by index.
bool CImageUtility::Keo_Anh2(unsigned char* pSrc, int w, int h, unsigned char* pDst, int newWidth,
                             int newHeight)
{
    const int oldwidth = w, oldheight = h;
    const int new_width = newWidth, new_height = newHeight;
    for (int r = 0; r < h; r++) {
        for (int nX = 0; nX < new_width; nX++) {
            int wXY = r * oldwidth + nX;
            int nXY = 2 * r * new_width;
            MY_ASSERT(nXY+nX < new_width*new_height&&wXY<oldwidth*oldheight);
            pDst[nXY + nX] = pSrc[wXY];
            if (r >= 1) {
                nXY = (2 * r - 1) * new_width;
                MY_ASSERT(nXY+nX < new_width*new_height&&wXY<oldwidth*oldheight);
                pDst[nXY + nX] = (unsigned char)((pSrc[wXY - oldwidth] + pSrc[wXY]) >> 1);
            }
        }
    }
    return true;
}

// Doubles both sides. Each source pixel with its right and lower neighbours fills a 2 x 2 block;
// example: a 0, b 100, c 200, d 100 give 0, 50, 100, 100. The last even row and column are then
// rewritten from edge pixels only.
bool CImageUtility::Krio_MakeLagerBitmapMem(unsigned char* pSrc, int w, int h, unsigned char* pDst,
                                            int newWidth, int newHeight)
{
    (void)h;
    const int sw = w, nw = newWidth;
    auto S = [&](int x, int y) -> int { return pSrc[y * sw + x]; };
    for (int y = 0; 2 * y < newHeight - 1; y++) {
        for (int x = 0; 2 * x < newWidth - 1; x++) {
            int a = S(x, y), b = S(x + 1, y), c = S(x, y + 1), d = S(x + 1, y + 1);
            pDst[2 * y * nw + 2 * x] = (unsigned char)a;
            pDst[2 * y * nw + 2 * x + 1] = (unsigned char)((a + b) >> 1);
            pDst[(2 * y + 1) * nw + 2 * x] = (unsigned char)((a + c) >> 1);
            pDst[(2 * y + 1) * nw + 2 * x + 1] = (unsigned char)((a + b + c + d) >> 2);
        }
    }
    // Last even row, with horizontal midpoints.
    int sy = (newHeight - 1) / 2;
    // With newHeight = 2h-1, sy is h-1 and oy is 2h-2, so the last output row comes from the last
    // source row.
    int oy = 2 * sy;
    for (int ox = 0; ox < newWidth; ox++) {
        int sx = ox / 2;
        pDst[oy * nw + ox] =
            (ox % 2 == 0) ? (unsigned char)S(sx, sy) : (unsigned char)((S(sx, sy) + S(sx + 1, sy)) >> 1);
    }
    // Last even column, with vertical midpoints.
    int sx = (newWidth - 1) / 2;
    int ox = 2 * sx;
    for (int y = 0; y < newHeight; y++) {
        int syy = y / 2;
        pDst[y * nw + ox] =
            (y % 2 == 0) ? (unsigned char)S(sx, syy) : (unsigned char)((S(sx, syy) + S(sx, syy + 1)) >> 1);
    }
    return true;
}

// Runs the grey two-times enlargement once per byte of each 24-bit pixel. Rows are padded to 4
// bytes; example: w 10 gives (240 + 31) & ~31 = 256 bits, so 32 bytes per row instead of 30.
bool CImageUtility::Krio_MakeLagerBitmapMem_Color(unsigned char* pSrc, int w, int h, unsigned char* pDst,
                                                  int newWidth, int newHeight)
{
    (void)h;
    // 24-bit bitmaps with rows padded to 4 bytes.
    const int sRow = ((w * 24 + 31) & ~31) / 8;
    const int dRow = ((newWidth * 24 + 31) & ~31) / 8;
    for (int ch = 0; ch < 3; ch++) {
        auto S = [&](int x, int y) -> int { return pSrc[y * sRow + 3 * x + ch]; };
        auto D = [&](int x, int y) -> unsigned char& { return pDst[y * dRow + 3 * x + ch]; };
        for (int y = 0; 2 * y < newHeight - 1; y++) {
            for (int x = 0; 2 * x < newWidth - 1; x++) {
                int a = S(x, y), b = S(x + 1, y), c = S(x, y + 1), d = S(x + 1, y + 1);
                D(2 * x, 2 * y) = (unsigned char)a;
                D(2 * x + 1, 2 * y) = (unsigned char)((a + b) >> 1);
                D(2 * x, 2 * y + 1) = (unsigned char)((a + c) >> 1);
                D(2 * x + 1, 2 * y + 1) = (unsigned char)((a + b + c + d) >> 2);
            }
        }
        int sy = (newHeight - 1) / 2;
        for (int ox = 0; ox < newWidth; ox++) {
            int sx = ox / 2;
            D(ox, 2 * sy) =
                (ox % 2 == 0) ? (unsigned char)S(sx, sy) : (unsigned char)((S(sx, sy) + S(sx + 1, sy)) >> 1);
        }
        int sx = (newWidth - 1) / 2;
        for (int y = 0; y < newHeight; y++) {
            int syy = y / 2;
            D(2 * sx, y) = (y % 2 == 0) ? (unsigned char)S(sx, syy)
                                        : (unsigned char)((S(sx, syy) + S(sx, syy + 1)) >> 1);
        }
    }
    return true;
}

// Each source pixel is smoothed by a mean of weight 12 (4 on itself, 1 on each of eight neighbours
// in the flat array), then written as a k x k block starting at output row m*k+1. Indices are
// clamped to 0..w*(h-1)-1, so the last source row is never read and neighbours at row ends come
// from the adjacent row.
bool CImageUtility::Krio_MakeLagerBitmapMem(unsigned char* pSrc, int w, int h, unsigned char* pDst, int k,
                                            int newWidth, int newHeight)
{
    const int oldwidth = w, oldheight = h;
    const int new_width = newWidth, new_height = newHeight;
    const int lim = oldwidth * (oldheight - 1) - 1;
    auto at = [&](int idx) -> int {
        if (idx < 0) idx = 0;
        if (idx > lim) idx = lim;
        int wXY = idx;
        MY_ASSERT(wXY>= 0 && wXY < oldwidth *oldheight);
        return pSrc[wXY];
    };
    for (int m = 0; m < oldheight; m++) {
        int rowStart = m * k + 1;
        // The clamp pins late blocks to start at new_height - 2, so several source rows can write
        // the same bottom output rows.
        if (rowStart > new_height - 2) rowStart = new_height - 2;
        for (int t = 0; t < oldwidth; t++) {
            // Columns are written while the next block still starts inside the new width.
            if ((t + 1) * k >= new_width) break;
            int p = m * oldwidth + t;
            int v = (4 * at(p) + at(p - 1) + at(p - 2) + at(p + 1) + at(p + 2) + at(p - oldwidth - 1) +
                     at(p - oldwidth - 2) + at(p + oldwidth + 1) + at(p + oldwidth + 2)) /
                    12;
            for (int i = 0; i < k; i++) {
                int nXY = (rowStart + i) * new_width;
                for (int j = 0; j < k; j++) {
                    int nX = t * k + j;
                    MY_ASSERT(nXY+nX >= 0 && nXY+nX < new_width *new_height);
                    pDst[nXY + nX] = (unsigned char)v;
                }
            }
        }
    }
    return true;
}

// Each q x q source block at (m*q, n*q) maps to a k x k output block. The corner is copied, the
// top row and left column mix linearly with the previous source pixel, and inner points are
// bilinear over k*k. Example: k = 2, i = 0 and j = 1 give the mean of pSrc[wXY-1] and pSrc[wXY].
bool CImageUtility::Krio_MakeLagerBitmapMem(unsigned char* pSrc, int w, int h, int k, int q, unsigned char* pDst,
                                            int newWidth, int newHeight)
{
    const int oldwidth = w, oldheight = h;
    const int new_width = newWidth, new_height = newHeight;
    if (k < 1 || q < 1) return true;
    const int kk = k * k;
    for (int m = 0; m * q < oldheight; m++) {
        for (int i = 0; i < k && m * q + i < oldheight; i++) {
            int nXY = (m * k + i) * new_width;
            for (int n = 0; n * q < oldwidth; n++) {
                for (int j = 0; j < k && n * q + j < oldwidth; j++) {
                    int nX = n * k + j;
                    int wXY = (m * q + i) * oldwidth + n * q + j;
                    MY_ASSERT(nXY+nX>=0&&nXY+nX<new_width*new_height);
                    MY_ASSERT(wXY>=0&&wXY<oldwidth*oldheight);
                    int v;
                    if (i == 0 && j == 0) {
                        v = pSrc[wXY];
                    } else if (i == 0) {
                        MY_ASSERT(wXY-1>=0&&wXY-1<oldwidth*oldheight);
                        v = (j * pSrc[wXY - 1] + (k - j) * pSrc[wXY]) / k;
                    } else if (j == 0) {
                        MY_ASSERT(wXY-oldwidth>=0&&wXY-oldwidth<oldwidth*oldheight);
                        v = (i * pSrc[wXY - oldwidth] + (k - i) * pSrc[wXY]) / k;
                    } else {
                        MY_ASSERT(wXY-1>=0&&wXY-1<oldwidth*oldheight);
                        MY_ASSERT(wXY-oldwidth>=0&&wXY-oldwidth<oldwidth*oldheight);
                        MY_ASSERT(wXY-oldwidth-1>=0&&wXY-oldwidth-1<oldwidth*oldheight);
                        v = (i * (j * pSrc[wXY - oldwidth - 1] + (k - j) * pSrc[wXY - oldwidth]) +
                             (k - i) * (j * pSrc[wXY - 1] + (k - j) * pSrc[wXY])) /
                            kk;
                    }
                    pDst[nXY + nX] = (unsigned char)v;
                }
            }
        }
    }
    return true;
}

// Output is k*w by k*h. Each output pixel is the five-point cross mean around source pixel (x/k,
// y/k), with the centre clamped into 1..w-2 and 1..h-2. Example: k 2 and w 4 map x 0..3 to X 1 and
// x 4..7 to X 2.
bool CImageUtility::Krio_ZoomImageData(unsigned char* pSrc, int w, int h, int k, unsigned char* pDst)
{
    // The five-point mean needs an inner pixel in both directions.
    if (k < 1 || w < 3 || h < 3) return true;
    const int ow = k * w, oh = k * h;
    for (int y = 0; y < oh; y++) {
        int Y = y / k;
        if (Y < 1) Y = 1;
        if (Y > h - 2) Y = h - 2;
        for (int x = 0; x < ow; x++) {
            int X = x / k;
            if (X < 1) X = 1;
            if (X > w - 2) X = w - 2;
            int c = Y * w + X;
            pDst[y * ow + x] =
                (unsigned char)((pSrc[c - w] + pSrc[c] + pSrc[c + w] + pSrc[c - 1] + pSrc[c + 1]) / 5);
        }
    }
    return true;
}

bool CImageUtility::Krio_ZoomImageMono(unsigned char*& pImage, int w, int h, int k)
{
    // k-fold nearest-neighbour enlargement to (k(w-1)+1) x (k(h-1)+1): the
    // last source row and column fill the single last output row and column.
    if (pImage == nullptr || w < 1 || h < 1 || k < 1) return true;
    const int nw = k * (w - 1) + 1, nh = k * (h - 1) + 1;
    // Example: w 3 and k 2 give nw 5, and x 4 reads source column 2, the last one.
    unsigned char* pNew = new unsigned char[(size_t)nw * nh];
    for (int y = 0; y < nh; y++) {
        int sy = y / k;
        for (int x = 0; x < nw; x++) pNew[y * nw + x] = pImage[sy * w + x / k];
    }
    // The caller's buffer is freed with delete[] and replaced, so it must come from new[].
    delete[] pImage;
    pImage = pNew;
    return true;
}

namespace {

// Keeps every stepX-th column and stepY-th row from 0, freeing any earlier pOut first. Example: w
// 10 with stepX 3 gives wOut 3 from columns 0, 3 and 6. A bad step sets both sizes to 0; a result
// under one pixel leaves pOut null with the computed sizes.
void ScaleImage(unsigned char* pSrc, int w, int h, int stepX, int stepY, unsigned char*& pOut, int& wOut,
                int& hOut, bool invert)
{
    delete[] pOut;
    pOut = nullptr;
    if (stepX < 1 || stepY < 1) {
        wOut = hOut = 0;
        return;
    }
    wOut = w / stepX;
    hOut = h / stepY;
    if (wOut < 1 || hOut < 1) return;
    pOut = new unsigned char[(size_t)wOut * hOut];
    for (int y = 0; y < hOut; y++) {
        int wyxOut = y * wOut;
        int wyxskipy = y * stepY * w;
        for (int xx = 0; xx < wOut; xx++) {
            int x = xx * stepX;
            if (invert) {
                MY_ASSERT(wyxOut + xx > -1 && wyxOut + xx < wOut*hOut);
                MY_ASSERT(wyxskipy+ x > -1 && wyxskipy+ x < w*h);
                pOut[wyxOut + xx] = (unsigned char)(255 - pSrc[wyxskipy + x]);
            } else {
                MY_ASSERT(wyxOut + xx > -1 && wyxOut + xx < wOut*hOut+1);
                MY_ASSERT(wyxskipy+ x > -1 && wyxskipy+ x < w*h+1);
                pOut[wyxOut + xx] = pSrc[wyxskipy + x];
            }
        }
    }
}

}  // namespace

void CImageUtility::Krio_ScalImage(unsigned char* pSrc, int w, int h, int stepX, int stepY,
                                   unsigned char*& pOut, int& wOut, int& hOut)
{
    ScaleImage(pSrc, w, h, stepX, stepY, pOut, wOut, hOut, false);
}

// Same decimation, with each kept value inverted as 255 - p.
void CImageUtility::Krio_ScalImage_ConVert(unsigned char* pSrc, int w, int h, int stepX, int stepY,
                                           unsigned char*& pOut, int& wOut, int& hOut)
{
    ScaleImage(pSrc, w, h, stepX, stepY, pOut, wOut, hOut, true);
}

bool CImageUtility::Krio_MoveLine_Plate(unsigned char* pSrc, int w, int h, unsigned char* pMask,
                                        unsigned char*& pMaskOut, float fSlope, int& wOut, int& hOut,
                                        unsigned char*& pOut, CRect& rect, int nMinAngle, int& nAngle,
                                        int nLimitFactor, int nMaxAngle)
{
    // Angle in degrees from the slope, rounded with +0.5. Example: fSlope -0.2 gives atan 0.1974
    // and 11.3, so 11. Tilts of 4 or less, below nMinAngle, or above nMaxAngle + 5 are rejected;
    // so is one above nMaxAngle that also exceeds 8 * |nLimitFactor|.
    nAngle = (int)(std::atan((double)-fSlope) * 180 / 3.14 + 0.5);
    int a = std::abs(nAngle);
    if (nAngle >= -4 && nAngle <= 4) return false;
    if (a < nMinAngle) return false;
    if (a > nMaxAngle + 5) return false;
    if (a > nMaxAngle && a > 8 * std::abs(nLimitFactor)) return false;

    // Shift per row in fixed point with 9 fraction bits.
    int s = (int)(-fSlope * 512);
    // Example: fSlope -0.2 gives s = 102, and h = 50 gives a total shift of 5100 >> 9 = 9, so outW
    // = w - 9; widths under 20 are rejected.
    int total = (s * h) >> 9;
    if (std::abs(total) > w) return false;
    int outW = w - std::abs(total);
    int outH = h;
    if (outW < 20) return false;

    wOut = outW;
    hOut = outH;
    delete[] pOut;
    // Both outputs are zero-filled, so pixels left unwritten stay 0.
    pOut = new unsigned char[(size_t)wOut * hOut]();
    if (pMask != nullptr) {
        delete[] pMaskOut;
        pMaskOut = new unsigned char[(size_t)wOut * hOut]();
    }

    for (int y = 0; y < h; y++) {
        // The row offset grows with y for negative s and with h - y for positive s. k is its
        // whole-pixel part and f the fraction out of 512. Example: s 102, h 50 and y 10 give 4080,
        // so k 7 and f 496.
        int o = (s < 0) ? y * s : (h - y) * s;
        int ao = std::abs(o);
        int k = ao >> 9;
        int f = ao % 512;
        // Column wOut - 1 is not written and keeps its zero. Mask pixels become 1 wherever the
        // source mask is non-zero at the sampled position.
        for (int x = 0; x <= wOut - 2; x++) {
            if (s < 0) {
                int dxTemp = -k;
                MY_ASSERT(0<=(y*w-dxTemp+x) && (y*w-dxTemp+x)<w*h-1);
            } else {
                int dxTemp = k;
                MY_ASSERT(0<=(y*w+dxTemp+x) && (y*w+dxTemp+x)<w*h-1);
            }
            int src = y * w + k + x;
            MY_ASSERT(0<=(y*wOut+x) && (y*wOut+x)<wOut*hOut);
            pOut[y * wOut + x] = (unsigned char)((pSrc[src] * (512 - f) + pSrc[src + 1] * f) >> 9);
            if (pMask != nullptr && pMask[src] != 0) pMaskOut[y * wOut + x] = 1;
        }
    }

    // Only the horizontal edges move. The centre shifts by (cy * s) >> 9, the width is kept and
    // clamped into 0..wOut, and top and bottom are unchanged. Example: cx 100, cy 20 and s 102
    // give a shift of 3, so the new centre is 97.
    int cx = (rect.left + rect.right) / 2;
    int cy = (rect.top + rect.bottom) / 2;
    int W = rect.right - rect.left;
    int nc = (s < 0) ? cx + ((cy * s) >> 9) : cx - ((cy * s) >> 9);
    int left = nc - W / 2;
    if (left < 0) left = 0;
    int right = left + W;
    if (right > wOut) right = wOut;
    rect.left = left;
    rect.right = right;
    return true;
}
