// Binarisations of 8-bit grey images: ink 0, background 255.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageFilter.h"

// Each pixel at or above nThresh gets high, the rest low; nonzero nPolarity makes bright pixels
// background (255) and dark ones ink (0), zero swaps them. Example: nThresh 128, pixel 200 gives
// 255 with polarity 1 and 0 with polarity 0.
void Krio_MonoImageByThresh_Total(unsigned char* pImage, int w, int h, unsigned char* pOut,
                                  int nThresh, unsigned char* /*pUnused*/, int nPolarity)
{
    if (h < 1 || w < 1) return;
    const unsigned char high = nPolarity != 0 ? 255 : 0;
    const unsigned char low = nPolarity != 0 ? 0 : 255;
    const int n = w * h;
    for (int i = 0; i < n; i++) pOut[i] = pImage[i] >= nThresh ? high : low;
}

// A pixel is ink only when it is below nThresh and its mask byte is 0; any nonzero mask byte
// forces background.
void Krio_MonoImageByThresh(unsigned char* pImage, unsigned char* pMask, int w, int h,
                            unsigned char* pOut, int nThresh)
{
    if (w < 1 || h < 1) return;
    const int n = w * h;
    for (int i = 0; i < n; i++) pOut[i] = (pImage[i] < nThresh && pMask[i] == 0) ? 0 : 255;
}

// Takes the grey histogram of the rectangle 0 .. w, 0 .. h and looks for a sparse gap between the
// ink side and the background side. It binarises pOut at that gap, stores the threshold in nThresh
// and returns 1 on every path.
int MonoImage_MinMaxGray(unsigned char* pImage, int w, int h, unsigned char* pOut, int& nThresh,
                         CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver, int nPolarity)
{
    nThresh = 0;
    int hist[256];
    int count = 0;
    Krio_GetData_Total_InRect_1(pImage, w, h, 0, w, 0, h, hist, count, arrDataAver);

    // 64 coarse bins of four grey levels, from the ink side.
    int coarse[64];
    int cum[64];
    for (int j = 0; j < 64; j++) {
        // Polarity 1 counts from black, so bin j covers greys 4j .. 4j + 3; otherwise bin 0 covers
        // 252 .. 255 and bin 63 covers 0 .. 3.
        int lo = nPolarity == 1 ? 4 * j : 255 - 4 * j - 3;
        coarse[j] = hist[lo] + hist[lo + 1] + hist[lo + 2] + hist[lo + 3];
        cum[j] = (j > 0 ? cum[j - 1] : 0) + coarse[j];
    }

    int t[100];
    int walkBin = 0;
    int walkCount = coarse[0];
    for (int p = 0; p < 100; p++)
        Krio_GetThreshByPercent_Total_Optial(coarse, count, p, t[p], 64, walkBin, walkCount);

    // Sparsest stretch of three coarse bins between the 15th and 38th percentiles;
    // a window reaching past the last coarse bin is not searched.
    int best = t[10];
    // A window is taken when its count is at most 5% above the current minimum, and that count
    // becomes the new minimum. Example: with m 100, d 104 is taken and m becomes 104. If t[15]
    // exceeds the limit, best stays t[10].
    int m = 10000;
    // Together with the next line the limit is min(t[38], 60), so cum[i + 3] never reads past bin
    // 63.
    int limit = t[38] < 61 ? t[38] : 61;
    if (limit > 60) limit = 60;
    for (int i = t[15]; i <= limit; i++) {
        int d = cum[i + 3] - cum[i];
        if (d <= m + m / 20) {
            m = d;
            best = i + 3;
        }
    }

    // The threshold is the lower grey edge of the chosen bin, counted on the polarity-1 scale.
    // Example: bin 20 gives 80, so greys 0 .. 79 are ink; with polarity 0 it gives 176, and greys
    // 176 .. 255 are ink.
    int bin = best < t[38] ? best : t[38];
    int th = 4 * bin;
    // A zero threshold becomes 1, so polarity 1 still marks grey 0 as ink and polarity 0 compares
    // against 255.
    if (th == 0) th = 1;
    if (nPolarity == 0) th = 256 - th;

    Krio_MonoImageByThresh_Total(pImage, w, h, pOut, th, nullptr, nPolarity);
    nThresh = th;
    return 1;
}

namespace {

// Ink when the pixel plus the offset lies below the window mean times (100 - P) / 102.4.
inline unsigned char Decide(int p, int S, int n, int k, int nOffset)
{
    // S / n is the truncated window mean. Example: nPercent 10 gives k 450; with mean 200 the
    // pixel is ink while p + nOffset <= 175, since 90000 exceeds 512 * 175 = 89600 but not 512 *
    // 176.
    return k * (S / n) > 512 * (p + nOffset) ? 0 : 255;
}

// Running-window binarisation of one line of `len` samples `stride` apart.
void BinariseLine(const unsigned char* src, unsigned char* out, int len, int stride, int r, int k,
                  int nOffset)
{
    const int win = 2 * r + 1;
    auto px = [&](int i) { return static_cast<int>(src[i * stride]); };

    // Near end: windows 0 .. y + r.
    int S = 0;
    // S starts as the window 0 .. 2r of sample r, and each step drops its top sample, so sample y
    // sees 0 .. y + r. Example r 2: y 2 sees 0..4 (n 5), y 1 sees 0..3 (n 4), y 0 sees 0..2 (n 3).
    for (int i = 0; i <= 2 * r; i++) S += px(i);
    int n = win;
    for (int y = r; y >= 0; y--) {
        out[y * stride] = Decide(px(y), S, n, k, nOffset);
        S -= px(r + y);
        n = n - 1 > 1 ? n - 1 : 1;
    }

    // Middle: full windows.
    S = 0;
    // Each step adds sample y + r and drops y - r - 1, so sample y sees y - r .. y + r; the last
    // window ends at sample len - 2.
    for (int i = 0; i <= 2 * r; i++) S += px(i);
    for (int y = r + 1; y <= len - r - 2; y++) {
        S += px(y + r);
        S -= px(y - r - 1);
        out[y * stride] = Decide(px(y), S, win, k, nOffset);
    }

    // Far end: windows y - r .. len - 2; the last sample never enters a sum.
    n = win;
    // Each step only drops the oldest sample, so n starts at 2r for y = len - r - 1 and falls by
    // one per sample, floored at 1.
    for (int y = len - r - 1; y <= len - 1; y++) {
        S -= px(y - r - 1);
        n = n - 1 > 1 ? n - 1 : 1;
        out[y * stride] = Decide(px(y), S, n, k, nOffset);
    }
}

} // namespace

void Krio_DS_8Bit_Gray_MonoImage_Ver(unsigned char* pImage, int w, int h, int nOffset, int r,
                                     int nPercent, unsigned char* pOut)
{
    if (w < 1 || h < 1) return;
    // The output is all background before the size check, so a window that does not fit still
    // yields a blank w * h image.
    std::memset(pOut, 255, static_cast<size_t>(w) * h);
    const int win = 2 * r + 1;
    if (r < 0 || !(win < h && win < w && w >= 1)) return;
    const int k = 5 * (100 - nPercent);
    for (int x = 0; x < w; x++) BinariseLine(pImage + x, pOut + x, h, w, r, k, nOffset);
}

void Krio_DS_Gray_MonoImage_Hor(unsigned char* pImage, int w, int h, int nOffset, int r,
                                int nPercent, unsigned char* pOut)
{
    if (w < 1 || h < 1) return;
    std::memset(pOut, 255, static_cast<size_t>(w) * h);
    const int win = 2 * r + 1;
    if (r < 0 || !(win < h && win < w && h >= 1)) return;
    const int k = 5 * (100 - nPercent);
    for (int y = 0; y < h; y++) BinariseLine(pImage + y * w, pOut + y * w, w, 1, r, k, nOffset);
}

// Both tables are indexed by a sum s of win = 2 * (nRadius / nStep) + 1 samples: the threshold s *
// (1 - nPercent / 100) / win - nOffset and the mean s / win. Example: nRadius 10 and nStep 2 give
// win 11 and 2806 entries. A step outside 1 .. nRadius returns before any table is touched.
void Krio_HadCalculateArr(int nRadius, int nPercent, int nOffset, int nStep,
                          unsigned char*& pThreshTable, unsigned char*& pMeanTable)
{
    if (nStep < 1 || nStep > nRadius) return;
    const int n = nRadius / nStep;
    const int win = 2 * n + 1;
    const int N = 255 * win + 1;

    if (pThreshTable != nullptr) {
        delete[] pThreshTable;
        pThreshTable = nullptr;
    }
    if (pMeanTable != nullptr) {
        delete[] pMeanTable;
        pMeanTable = nullptr;
    }
    pThreshTable = new unsigned char[N];
    pMeanTable = new unsigned char[N];

    const float factor = 1.0f - static_cast<float>(nPercent) / 100.0f;
    for (int s = 0; s < N; s++) {
        float v = static_cast<float>(s) * factor / static_cast<float>(win) - static_cast<float>(nOffset);
        // Thresholds saturate at 255 instead of wrapping.
        pThreshTable[s] = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<unsigned char>(static_cast<unsigned>(v)));
        pMeanTable[s] = static_cast<unsigned char>(s / win);
    }
}

// Works on every nStep-th row and on samples nStep apart. The tables must come from
// Krio_HadCalculateArr with the same nRadius and nStep, because the window sum S indexes them. A
// dark sample becomes background only when no bright sample with bright vertical neighbours lies
// within the search budget.
void Krio_MonoImage_Hor_Raw(unsigned char* pImage, int w, int h, int nRadius, int nEdge,
                            unsigned char* pOut, int nStep, int nFirstRow, int nLastRow,
                            unsigned char* pThreshTable, unsigned char* pMeanTable)
{
    const int s = nStep;
    if (s < 1 || s > nRadius) return;
    const int n = nRadius / s;
    const int win = 2 * n + 1;
    const int ws = w / s;
    if (!(win < ws)) return;
    const int y0 = s > nFirstRow ? s : nFirstRow;
    const int y1 = h - s < nLastRow ? h - s : nLastRow;
    if (!(y0 < y1)) return;

    const int e = nEdge;
    for (int y = y0; y < y1; y += s) {
        const unsigned char* row = pImage + y * w;
        const unsigned char* above = row - w;
        const unsigned char* below = row + w;
        unsigned char* out = pOut + y * w;
        auto sample = [&](int j) { return static_cast<int>(row[j * s]); };

        int S = 0;
        for (int j = 0; j <= 2 * n; j++) S += sample(j);
        for (int j = 0; j < n; j++) out[j * s] = 0;
        for (int j = ws - n - 1; j < ws; j++) out[j * s] = 0;

        for (int j = n + 1; j <= ws - n - 2; j++) {
            S += sample(j + n);
            S -= sample(j - n - 1);
            const int p = sample(j);
            if (static_cast<unsigned>(p) >= static_cast<unsigned>(pThreshTable[S])) {
                out[j * s] = 255;
                continue;
            }
            const int mean = pMeanTable[S];
            int bright = mean + 3 * e;
            if (bright > 254) bright = mean;
            if (std::abs(sample(j - 1) - p) < e) {
                out[j * s] = out[(j - 1) * s];
                continue;
            }
            // Probe for a bright sample whose vertical neighbours are not dark.
            auto probe = [&](int i) {
                return sample(i) >= bright && above[i * s] >= mean && below[i * s] >= mean;
            };
            // q counts the samples that fail the probe, first rightward from j and then leftward
            // from j - 1, sharing one budget of win. Example: win 11, 4 failures to the right and
            // 3 to the left before a hit leave q at 7.
            int q = 0;
            for (int i = j; i < ws - n - 1 && q < win; i++) {
                if (probe(i)) break;
                q++;
            }
            // The left probe runs whether or not the right one succeeded.
            if (q < win) {
                for (int i = j - 1; i >= 0 && q < win; i--) {
                    if (probe(i)) break;
                    q++;
                }
            }
            // When a hit is found, the output sample keeps what pOut already held.
            if (q >= win) out[j * s] = 255;
        }
    }
}

// Binarises rows 1 .. h - 2 against a 64-column running mean. Each dark run is closed by a bright
// pixel with bright pixels above and below it. pMeanRow and pMarkRow are replaced by fresh w-byte
// scratch buffers, and the caller frees them.
void Krio_MonoImage_Horizontal(unsigned char* pImage, int w, int h, int /*nUnused*/, int nEdge,
                               unsigned char* pOut, unsigned char*& pMeanRow,
                               unsigned char*& pMarkRow)
{
    // The 64-pixel window needs at least 65 columns.
    if (w < 65) return;
    if (pMeanRow != nullptr) {
        delete[] pMeanRow;
        pMeanRow = nullptr;
    }
    if (pMarkRow != nullptr) {
        delete[] pMarkRow;
        pMarkRow = nullptr;
    }
    pMeanRow = new unsigned char[w];
    pMarkRow = new unsigned char[w];
    if (h <= 2) return;

    unsigned char* M = pMeanRow;
    unsigned char* K = pMarkRow;
    const int q4 = nEdge / 4;
    const int h2 = nEdge / 2;
    std::vector<int> prefix(w + 1);

    for (int y = 1; y <= h - 2; y++) {
        const unsigned char* row = pImage + y * w;
        const unsigned char* above = row - w;
        const unsigned char* below = row + w;
        unsigned char* out = pOut + y * w;
        std::memset(out, 255, w - 1);

        // prefix[i] = sum of columns 0 .. i - 1; the last column is never summed.
        prefix[0] = 0;
        for (int x = 0; x < w - 1; x++) prefix[x + 1] = prefix[x] + row[x];
        auto sum = [&](int a, int b) { return prefix[b + 1] - prefix[a]; };
        // At the left edge the window is 0 .. x + 32, so column 0 averages 33 columns. The middle
        // uses 64 columns. At the right edge the window is x - 32 .. w - 2, divided by its true
        // count w + 31 - x.
        for (int x = 0; x <= 31; x++) M[x] = static_cast<unsigned char>(sum(0, x + 32) / (x + 33));
        for (int x = 32; x <= w - 34; x++) M[x] = static_cast<unsigned char>(sum(x - 31, x + 32) / 64);
        for (int x = w - 33; x <= w - 2; x++)
            M[x] = static_cast<unsigned char>(sum(x - 32, w - 2) / (w + 31 - x));

        if (M[0] > row[0] + q4) out[0] = 0;

        // K marks bright pixels that lack bright vertical neighbours; they are cleared for each
        // row and left out of the ink fill.
        std::memset(K, 0, w);
        int x = 1;
        while (x <= w - 2) {
            const int p = row[x];
            const int m = M[x];
            if (m < p + q4) {
                x++;
                continue;
            }
            if (std::abs(row[x - 1] - p) < q4) {
                out[x] = out[x - 1];
                x++;
                continue;
            }
            int bright = m + h2;
            if (bright > 254) bright = m;
            // End of the dark run: a bright pixel with bright pixels above and below.
            int end = w - 1;
            for (int xe = x + 1; xe <= w - 2; xe++) {
                if (row[xe] > bright) {
                    if (above[xe] > m && below[xe] > m) {
                        end = xe;
                        break;
                    }
                    K[xe] = 1;
                }
            }
            // Inside the run a pixel is ink when it is unmarked and at least nEdge / 2 below its
            // mean. Example: nEdge 40 and mean 150 make 130 ink but not 131.
            for (int xx = x; xx < end; xx++)
                if (K[xx] == 0 && M[xx] >= row[xx] + h2) out[xx] = 0;
            x = end + 1;
        }
    }
}
