// Local enhancement, directional running statistics, background estimation,
// ratio-power enhancers, an inverse-square weighted filter and an edge marker.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageFilter.h"

void Krio_8Bit_Local_enhancement(unsigned char* pImage, int w, int h, int r, int T, unsigned char* pOut)
{
    if (r <= 0 || w < 1 || h < 1) return;
    std::memcpy(pOut, pImage, (size_t)w * h);
    if (r >= h - r) return;

    const int area = 4 * r * r;
    for (int y = r; y <= h - r - 1; y++) {
        for (int x = r; x <= w - r - 1; x++) {
            // 2r x 2r window: r rows and columns before the pixel, r - 1 after.
            int sum = 0, mn = 255, mx = 0;
            for (int yy = y - r; yy <= y + r - 1; yy++) {
                const unsigned char* row = pImage + yy * w;
                for (int xx = x - r; xx <= x + r - 1; xx++) {
                    int v = row[xx];
                    sum += v;
                    if (v < mn) mn = v;
                    if (v > mx) mx = v;
                }
            }
            int mean = sum / area;
            int p = pImage[y * w + x];
            int v;
            if (mx - mean <= T)
                v = mean;
            else if (std::abs(mean - p) < T)
                v = mean;
            else if (p <= mean)
                v = (p + mn) >> 1;
            else
                v = (p + mx) >> 1;
            pOut[y * w + x] = (unsigned char)v;
        }
    }
}

namespace {

// Running mean, maximum and minimum along one line of N samples (stride apart)
// over windows of L samples starting at each sample: forward windows run
// towards higher indices, backward ones towards lower indices, both clipped
// at the ends of the line. Extremes are kept with occurrence counts and
// searched again only when the last copy of the extreme leaves the window.
void SlideLine(const unsigned char* src, int N, int stride, int L, bool bForward, unsigned char* ave,
               unsigned char* mx, unsigned char* mn)
{
    int hist[256];
    std::memset(hist, 0, sizeof(hist));
    int sum = 0, count = 0, vmax = -1, vmin = 256;
    for (int step = 0; step < N; step++) {
        int i = bForward ? N - 1 - step : step;
        int in = src[(size_t)i * stride];
        hist[in]++;
        sum += in;
        count++;
        if (in > vmax) vmax = in;
        if (in < vmin) vmin = in;
        int j = bForward ? i + L : i - L;
        if (j >= 0 && j < N) {
            int out = src[(size_t)j * stride];
            hist[out]--;
            sum -= out;
            count--;
            if (hist[out] == 0) {
                if (out == vmax)
                    while (hist[vmax] == 0) vmax--;
                if (out == vmin)
                    while (hist[vmin] == 0) vmin++;
            }
        }
        size_t o = (size_t)i * stride;
        ave[o] = (unsigned char)(sum / count);
        mx[o] = (unsigned char)vmax;
        mn[o] = (unsigned char)vmin;
    }
}

} // namespace

void CalAveMaxMinUpg(unsigned char* pImage, int w, int h, int n,
                     unsigned char* pOutAve1, unsigned char* pOutMax1, unsigned char* pOutMin1,
                     unsigned char* pOutAve2, unsigned char* pOutMax2, unsigned char* pOutMin2,
                     unsigned char* pOutAve3, unsigned char* pOutMax3, unsigned char* pOutMin3,
                     unsigned char* pOutAve4, unsigned char* pOutMax4, unsigned char* pOutMin4)
{
    if (n < 1 || w < 1 || h < 1) return;
    // One window length for all four directions; a row shorter than it
    // simply clips the horizontal windows.
    int L = n < h ? n : h;
    for (int y = 0; y < h; y++) {
        size_t o = (size_t)y * w;
        SlideLine(pImage + o, w, 1, L, true, pOutAve1 + o, pOutMax1 + o, pOutMin1 + o);
        SlideLine(pImage + o, w, 1, L, false, pOutAve3 + o, pOutMax3 + o, pOutMin3 + o);
    }
    for (int x = 0; x < w; x++) {
        SlideLine(pImage + x, h, w, L, false, pOutAve2 + x, pOutMax2 + x, pOutMin2 + x);
        SlideLine(pImage + x, h, w, L, true, pOutAve4 + x, pOutMax4 + x, pOutMin4 + x);
    }
}

void DS_8Bit_FindBackground(unsigned char* pImage, int w, int h, int n, int thr, unsigned char* pOut)
{
    // Without a window there are no statistics to compare against.
    if (n < 1 || w < 1 || h < 1) return;
    size_t N = (size_t)w * h;
    std::vector<unsigned char> planes(12 * N);
    unsigned char* P[12];
    for (int i = 0; i < 12; i++) P[i] = planes.data() + i * N;
    CalAveMaxMinUpg(pImage, w, h, n, P[0], P[1], P[2], P[3], P[4], P[5], P[6], P[7], P[8], P[9], P[10],
                    P[11]);

    for (size_t i = 0; i < N; i++) {
        int p = pImage[i];
        bool bFlat = false;
        int lo = 255, hi = 0, meanSum = 0;
        for (int dir = 0; dir < 4; dir++) {
            int ave = P[3 * dir][i], mx = P[3 * dir + 1][i], mn = P[3 * dir + 2][i];
            if (mx - mn < thr) bFlat = true;
            if (mn < lo) lo = mn;
            if (mx > hi) hi = mx;
            meanSum += ave;
        }
        if (bFlat) {
            pOut[i] = 255;
            continue;
        }
        int t = (hi + (meanSum >> 2)) >> 1;
        if (p <= t) {
            float q = (float)(p - lo) / (float)(t - lo + 1);
            pOut[i] = (unsigned char)(int)std::fmaf((float)(255 - lo), q, (float)lo);
        } else {
            pOut[i] = 255;
        }
    }
}

namespace {

// Steps 2 to 5 of the ratio-power enhancers once the first local mean is in
// pOut: raise image / (mean + 2) to the power 2^p, write it back into the
// image, then keep the darker of the image and its radius-2 mean.
template <class BoxMean>
void Dat4Finish(unsigned char* pImage, int w, int h, int p, unsigned char* pOut, BoxMean boxMean)
{
    int n = w * h;
    for (int i = 0; i < n; i++) {
        double q = pImage[i] / ((pOut[i] + 0.001) + 2.0);
        for (int k = 0; k < p; k++) q = q * q;
        pImage[i] = q * 255 > 255 ? 255 : (unsigned char)(int)(q * 255);
    }
    boxMean(2);
    for (int i = 0; i < n; i++)
        if (pImage[i] < pOut[i]) pOut[i] = pImage[i];
}

} // namespace

void DS_8Bit_Dat4_(unsigned char* pImage, int w, int h, int k, int p, unsigned char* pOut)
{
    // k = -1 would divide by zero; the radius needs k >= 0.
    if (k < 0) return;
    auto boxMean = [&](int r) { DS_8Bit_AverRadius(pImage, w, h, r, pOut); };
    if (w * h < 1) {
        boxMean(2);
        return;
    }
    boxMean((w / 6) / (k + 1));
    Dat4Finish(pImage, w, h, p, pOut, boxMean);
}

void DS_8Bit_Dat4(unsigned char* pImage, int w, int h, int /*nUnused*/, int p, unsigned char* pOut)
{
    CArray<DATAAVERGRAY*, DATAAVERGRAY*> arrDataAver;
    auto boxMean = [&](int r) { Krio_AverGrayRadius(pImage, w, h, r, pOut, arrDataAver); };
    if (w * h < 1) {
        boxMean(2);
        return;
    }
    boxMean(w / 60);
    Dat4Finish(pImage, w, h, p, pOut, boxMean);
}

void DS_8Bit_Test1(unsigned char* pImage, int w, int h, int r, int k, int /*nUnused1*/, int /*nUnused2*/,
                   int /*nUnused3*/, unsigned char* pOut)
{
    if (w < 1 || h < 1) return;
    float norm = 0.0f;
    for (int dy = -r; dy <= r; dy++)
        for (int dx = -r; dx <= r; dx++) {
            int d2 = dy * dy + dx * dx;
            norm = (float)(norm + 1.0 / (d2 > 1 ? d2 : 1));
        }

    std::memcpy(pOut, pImage, (size_t)w * h);
    if (r < 0 || r >= h - r) return;

    for (int y = r; y <= h - r - 1; y++) {
        for (int x = r; x <= w - r - 1; x++) {
            float s = 0.0f;
            for (int dy = -r; dy <= r; dy++) {
                const unsigned char* row = pImage + (y + dy) * w + x;
                for (int dx = -r; dx <= r; dx++) {
                    int v = row[dx];
                    int d2 = dy * dy + dx * dx;
                    s = (float)(s + (double)(v * v) / (d2 > 0 ? d2 : 1));
                }
            }
            float m = s / norm;
            float a = pImage[y * w + x] * m;
            float d = (float)(a * 0.00390625 / (k + 1));
            pOut[y * w + x] = d < 255 ? (unsigned char)(int)d : 255;
        }
    }
}

void Krio_DS_GetEdge(unsigned char* pImage, int w, int h, int thr, unsigned char* pOut)
{
    if (h < 3) return;
    static const int kOff[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int y = 1; y <= h - 2; y++) {
        for (int x = 1; x <= w - 2; x++) {
            int centre = pImage[y * w + x];
            pOut[y * w + x] = 255;
            int c = 0, P = 0, N = 0;
            for (int i = 0; i < 8; i++) {
                int d = pImage[(y + kOff[i][1]) * w + x + kOff[i][0]] - centre;
                if (d < 0) {
                    c++;
                    N -= d;
                } else {
                    P += d;
                }
            }
            if (c >= 3 && c <= 6 && P / (8 - c) + N / c >= thr) pOut[y * w + x] = 0;
        }
    }
}
