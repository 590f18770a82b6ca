// Judgements of a plate reading: an accuracy from the per-character values
// and the character count, and the open-right test that tells a "C" from a
// zero or an O.
#include <cstdlib>

#include "ImageFilter.h"
#include "MyAssert.h"

namespace {

// Recognition value of a character without a result.
const float kNoResult = 200.0f;

} // namespace

int GetAccurencyPlate_AAA(float* pRecog, float* pError, int length, int nExpected1, int nExpected2,
                          bool /*bUnused*/, float fSize)
{
    MY_ASSERT(length > 0);
    const int n = length;

    float minS = 100.0f, sumS = 0.0f, sumE = 0.0f;
    int markers = 0;
    int M = 0;
    for (int i = 0; i < n; i++) {
        float a = pRecog[i];
        float s;
        if (a == kNoResult) {
            s = 10.0f;
            markers++;
        } else {
            s = a <= 10 ? 100.0f : 100.0f - 0.5f * (a - 10);
            if (!(a < M)) M = (int)a;
        }
        if (s < minS) minS = s;
        sumS += s;
        sumE += pError[i];
    }
    float meanS = sumS / n;
    float meanE = sumE / n;
    int k = n - markers;

    int d1 = std::abs(k - nExpected1), d2 = std::abs(k - nExpected2);
    float K = (float)(k - (d1 < d2 ? d1 : d2)) / (float)(k > 1 ? k : 1) * 100.0f;
    float Z = fSize > 14 ? 100.0f : (16.0f - (14.0f - fSize)) * 0.0625f * 100.0f;

    float R = (2 * minS + 6 * meanS + 2 * K + Z + 6 * (100 - meanE * meanE)) / 17 - 5 * markers
              - (M * 5) / 20.0f;
    if (R < 0) return 0;
    if (R > 100) return 100;
    return (int)R;
}

int is_0_O_ok_orC(unsigned char* pImage, int w, int h, char& ch)
{
    if (w <= 7 || h <= 7) return 0;
    const int y0 = h / 4, y1 = 3 * h / 4, xc = w / 2;

    CArray<int, int&> visited;
    CArray<int, int&> qx, qy;
    visited.SetSize(w * h);

    auto push = [&](int x, int y) {
        visited[y * w + x] = -1;
        qx.Add(x);
        qy.Add(y);
    };
    auto open = [&](int x, int y) { return pImage[y * w + x] == 0 && visited[y * w + x] == 0; };

    for (int y = y0; y <= y1; y++)
        if (pImage[y * w + xc] == 0) push(xc, y);

    // Breadth-first fill through background pixels, never moving left and
    // never leaving the band; reaching the last column means the ring is open.
    while (qx.GetSize() > 0) {
        int x = qx[0], y = qy[0];
        if (x >= w - 1) {
            ch = 'C';
            return 1;
        }
        qx.RemoveAt(0);
        qy.RemoveAt(0);
        if (y < y1 && open(x, y + 1)) push(x, y + 1);
        if (y > y0 && open(x, y - 1)) push(x, y - 1);
        if (open(x + 1, y)) push(x + 1, y);
    }
    return 0;
}
