// Edge-preserving weighted mean and median filter with separate horizontal
// and vertical radii. Only rows ry .. h - ry - 2 and columns rx .. w - rx - 2
// are filtered; every other pixel keeps the source value.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ImageFilter.h"
#include "MySort.h"

// Copies the source and tells whether any pixel is to be filtered.
static bool CopyAndCheck(unsigned char* pSrc, int w, int h, int rx, int ry, unsigned char* pOut)
{
    // Filtering needs at least one row in ry .. h - ry - 2, which holds exactly when 2 * ry + 1 <
    // h; for h = 5 and ry = 2 it fails and pOut stays a plain copy. Columns are not checked: an
    // image that is too narrow just skips the inner loop.
    if (w < 1 || h < 1) return false;
    std::memcpy(pOut, pSrc, static_cast<size_t>(w) * h);
    if (rx < 0 || ry < 0) return false;
    return ry < h - ry - 1;
}

int SmoothImageByGau(unsigned char* pSrc, int w, int h, int rx, int ry, unsigned char* pOut)
{
    if (!CopyAndCheck(pSrc, w, h, rx, ry, pOut)) return 1;

    for (int y = ry; y <= h - ry - 2; y++) {
        for (int x = rx; x <= w - rx - 2; x++) {
            const int c = pSrc[y * w + x];
            float W = 0.0f;
            float S = 0.0f;
            for (int dy = -ry; dy <= ry; dy++) {
                const unsigned char* row = pSrc + (y + dy) * w + x;
                for (int dx = -rx; dx <= rx; dx++) {
                    const int p = row[dx];
                    // Each weight is a distance term (1 at the centre, 1 / (dx² + dy²) elsewhere)
                    // plus a likeness term 3 / |p - c|, which is 3 for equal values. A same-valued
                    // right neighbour weighs 4, while a diagonal one differing by 30 weighs 0.6,
                    // so pixels across an edge count little.
                    float a = (dx == 0 && dy == 0) ? 1.0f : 1.0f / static_cast<float>(dx * dx + dy * dy);
                    float b = p != c ? 3.0f / static_cast<float>(std::abs(p - c)) : 3.0f;
                    float weight = a + b;
                    W += weight;
                    S = std::fmaf(weight, static_cast<float>(p), S);
                }
            }
            pOut[y * w + x] = static_cast<unsigned char>(static_cast<int>(S / W));
        }
    }
    return 1;
}

void FilterTrungVi_SegMen(unsigned char* pSrc, int w, int h, int rx, int ry, unsigned char* pOut)
{
    if (!CopyAndCheck(pSrc, w, h, rx, ry, pOut)) return;

    CArray<unsigned char, unsigned char> values;
    for (int y = ry; y <= h - ry - 2; y++) {
        for (int x = rx; x <= w - rx - 2; x++) {
            for (int dy = -ry; dy <= ry; dy++) {
                const unsigned char* row = pSrc + (y + dy) * w + x;
                for (int dx = -rx; dx <= rx; dx++) values.SetAtGrow(values.GetSize(), row[dx]);
            }
            // The window holds (2rx + 1)(2ry + 1) values, an odd count, so count / 2 picks the
            // middle value.
            const int count = values.GetSize();
            MyQsort(values.GetData(), count, sizeof(unsigned char), Compare_BYTE);
            pOut[y * w + x] = values[count / 2];
            values.RemoveAll();
        }
    }
}
