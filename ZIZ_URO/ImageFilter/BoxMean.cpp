// Integral image, box means and grey-level lookup.
#include <cstring>
#include <vector>

#include "ImageFilter.h"

// pTable[y * w + x] is the inclusive sum over rows 0 .. y and columns 0 .. x. Example: the 2x2
// image 1 2 / 3 4 gives 1 3 / 4 10. The table needs w * h ints.
void GetIntergalImage(unsigned char* pImage, int w, int h, int* pTable)
{
    if (w < 1 || h < 1) return;
    int s = 0;
    for (int x = 0; x < w; x++) {
        s += pImage[x];
        pTable[x] = s;
    }
    for (int y = 1; y < h; y++) {
        const unsigned char* row = pImage + y * w;
        const int* prev = pTable + (y - 1) * w;
        int* cur = pTable + y * w;
        s = 0;
        for (int x = 0; x < w; x++) {
            s += row[x];
            cur[x] = prev[x] + s;
        }
    }
}

void GetIntergalImage_(unsigned char* pImage, int w, int h, int* pTable)
{
    GetIntergalImage(pImage, w, h, pTable);
}

// The box mean needs a window that fits: 0 <= r and 2r + 1 < w, h.
static bool BoxWindowFits(int w, int h, int r)
{
    if (r < 0) return false;
    int d = 2 * r + 1;
    return d < w && d < h;
}

// Allocates the w * h integral plane only when the window fits; otherwise the overload called with
// a null plane just copies the source.
void DS_8Bit_AverRadius(unsigned char* pSrc, int w, int h, int r, unsigned char* pDst)
{
    if (w < 1 || h < 1) return;
    if (!BoxWindowFits(w, h, r)) {
        DS_8Bit_AverRadius(pSrc, w, h, r, pDst, nullptr);
        return;
    }
    std::vector<int> integral(static_cast<size_t>(w) * h);
    DS_8Bit_AverRadius(pSrc, w, h, r, pDst, integral.data());
}

void DS_8Bit_AverRadius(unsigned char* pSrc, int w, int h, int r, unsigned char* pDst, int* pIntegral)
{
    if (w < 1 || h < 1) return;
    // The copy comes first, so a window that does not fit returns an unchanged copy.
    if (pSrc != pDst) std::memcpy(pDst, pSrc, static_cast<size_t>(w) * h);
    if (!BoxWindowFits(w, h, r)) return;

    // The integral plane is complete before the first output is written,
    // so the source may be the destination.
    int* I = pIntegral;
    GetIntergalImage(pSrc, w, h, I);

    for (int y = 0; y < h; y++) {
        // Windows are clipped at the borders, so the divisor counts only pixels inside the image.
        int y1 = y - r < 0 ? 0 : y - r;
        int y2 = y + r > h - 1 ? h - 1 : y + r;
        int rows = y2 - y1 + 1;
        const int* bottomRow = I + y2 * w;
        const int* aboveRow = y1 > 0 ? I + (y1 - 1) * w : nullptr;
        for (int x = 0; x < w; x++) {
            int x1 = x - r < 0 ? 0 : x - r;
            int x2 = x + r > w - 1 ? w - 1 : x + r;
            // Inclusion-exclusion on the integral image: the subtracted terms are skipped when the
            // window touches column 0 or row 0. Example: r 1 at (0, 0) uses rows and columns 0 ..
            // 1, so sum = I[w + 1] over 4 pixels.
            int sum = bottomRow[x2];
            if (x1 > 0) sum -= bottomRow[x1 - 1];
            if (aboveRow) {
                sum -= aboveRow[x2];
                if (x1 > 0) sum += aboveRow[x1 - 1];
            }
            pDst[y * w + x] = static_cast<unsigned char>(sum / (rows * (x2 - x1 + 1)));
        }
    }
}

void Krio_AverGrayRadius(unsigned char* pSrc, int w, int h, int r, unsigned char* pDst,
                         CArray<DATAAVERGRAY*, DATAAVERGRAY*>& /*arrDataAver*/)
{
    DS_8Bit_AverRadius(pSrc, w, h, r, pDst);
}

void Krio_AverGrayRadius(unsigned char* pSrc, int w, int h, int r, unsigned char* pDst,
                         CArray<DATAAVERGRAY*, DATAAVERGRAY*>& /*arrDataAver*/, int* pIntegral)
{
    DS_8Bit_AverRadius(pSrc, w, h, r, pDst, pIntegral);
}

// Box-smooths in place, separably: column sums of clipped vertical windows first, then a running
// horizontal sum of those, divided by the clipped window area.
void Krio_SmoothImage(unsigned char* p, int w, int h, int r)
{
    if (w < 1 || h < 1 || !BoxWindowFits(w, h, r)) return;
    const int d = 2 * r + 1;

    // Vertical window sums, all taken from the input before any write.
    std::vector<int> plane(static_cast<size_t>(w) * h, 0);
    int* V = plane.data();
    for (int x = 0; x < w; x++) {
        int s = 0;
        for (int y = 0; y <= 2 * r; y++) s += p[y * w + x];
        V[r * w + x] = s;
        for (int y = r + 1; y <= h - r - 1; y++)
            V[y * w + x] = V[(y - 1) * w + x] - p[(y - r - 1) * w + x] + p[(y + r) * w + x];
        // Top rows use rows 0 .. y + r and bottom rows use y - r .. h - 1, each derived from its
        // neighbour by dropping one row.
        for (int y = r - 1; y >= 0; y--)
            V[y * w + x] = V[(y + 1) * w + x] - p[(y + r + 1) * w + x];
        for (int y = h - r; y <= h - 1; y++)
            V[y * w + x] = V[(y - 1) * w + x] - p[(y - r - 1) * w + x];
    }

    for (int y = 0; y < h; y++) {
        int n;
        if (y < r) n = r + 1 + y;
        else if (y > h - r - 1) n = h - y + r;
        else n = d;
        const int* v = V + y * w;
        unsigned char* out = p + y * w;

        int S = 0;
        for (int x = 0; x <= 2 * r; x++) S += v[x];
        int S0 = S;
        // Starting from columns 0 .. 2r at x = r and moving left drops the rightmost column,
        // giving 0 .. x + r; the right tail drops the leftmost column, giving x - r .. w - 1 over
        // w - x + r columns.
        for (int x = r; x >= 0; x--) {
            out[x] = static_cast<unsigned char>(S / (n * (x + r + 1)));
            S -= v[x + r];
        }
        S = S0;
        int x = r + 1;
        for (; x + r <= w - 1; x++) {
            S += v[x + r] - v[x - r - 1];
            out[x] = static_cast<unsigned char>(S / (n * d));
        }
        for (x = w - r; x <= w - 1; x++) {
            S -= v[x - r - 1];
            out[x] = static_cast<unsigned char>(S / (n * (w - x + r)));
        }
    }
}

void Krio_ConvertImageFuzzy(unsigned char* pSrc, int w, int h, unsigned char* pTable,
                            unsigned char* pDst)
{
    if (w < 1 || h < 1) return;
    const int n = w * h;
    for (int i = 0; i < n; i++) pDst[i] = pTable[pSrc[i]];
}
