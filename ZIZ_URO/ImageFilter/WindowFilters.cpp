// Windowed brightness filters and local means. Every mean comes from one
// plane of column sums and a running sum along each row, so its cost does
// not depend on the radius. A window is either clipped to the area (the
// divisor shrinks with it) or pinned (kept whole and moved inside the area).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageFilter.h"

namespace {

// Area of the window sums: rows [top, bottom), columns [left, right).
struct Area {
    int top, bottom, left, right;
};

// Calls emit(index, S, N) for every pixel of the area, with S the sum of the
// pixel's window and N its pixel count; with kMask only pixels whose mask
// byte is non-zero enter S and N. Vertical windows of ry rows either side are
// pinned when bVPinned, clipped otherwise; horizontal windows of rx columns
// either side are pinned in the rows for which hPinned(y) holds. A pinned
// direction needs the area to be at least 2r + 1 long in it. All column sums
// are complete before the first emit, so emit may overwrite the image.
template <bool kMask, class HPinned, class Emit>
void WindowSums(const unsigned char* img, const unsigned char* mask, int w, Area a, int rx, int ry,
                bool bVPinned, HPinned hPinned, Emit emit)
{
    const int W = a.right - a.left;
    const size_t plane = (size_t)w * (size_t)a.bottom;
    std::vector<int> CS(plane, 0);
    std::vector<int> CN(kMask ? plane : 0, 0);

    auto value = [&](int y, int x) -> int {
        size_t i = (size_t)y * w + x;
        if (kMask) return mask[i] != 0 ? img[i] : 0;
        return img[i];
    };
    auto marked = [&](int y, int x) -> int { return mask[(size_t)y * w + x] != 0 ? 1 : 0; };
    auto addRow = [&](int ydst, int ysrc, int sign) {
        int* cs = CS.data() + (size_t)ydst * w;
        for (int x = a.left; x < a.right; x++) cs[x] += sign * value(ysrc, x);
        if (kMask) {
            int* cn = CN.data() + (size_t)ydst * w;
            for (int x = a.left; x < a.right; x++) cn[x] += sign * marked(ysrc, x);
        }
    };
    auto copyRow = [&](int ydst, int ysrc) {
        std::memcpy(CS.data() + (size_t)ydst * w + a.left, CS.data() + (size_t)ysrc * w + a.left,
                    (size_t)W * sizeof(int));
        if (kMask)
            std::memcpy(CN.data() + (size_t)ydst * w + a.left, CN.data() + (size_t)ysrc * w + a.left,
                        (size_t)W * sizeof(int));
    };

    // Column sums over each row's vertical window.
    if (bVPinned) {
        int y0 = a.top + ry, y1 = a.bottom - ry - 1;
        for (int y = a.top; y <= a.top + 2 * ry; y++) addRow(y0, y, 1);
        for (int y = y0 + 1; y <= y1; y++) {
            copyRow(y, y - 1);
            addRow(y, y - ry - 1, -1);
            addRow(y, y + ry, 1);
        }
        for (int y = a.top; y < y0; y++) copyRow(y, y0);
        for (int y = y1 + 1; y < a.bottom; y++) copyRow(y, y1);
    } else {
        for (int y = a.top; y <= a.top + ry && y < a.bottom; y++) addRow(a.top, y, 1);
        for (int y = a.top + 1; y < a.bottom; y++) {
            copyRow(y, y - 1);
            if (y + ry <= a.bottom - 1) addRow(y, y + ry, 1);
            if (y - ry - 1 >= a.top) addRow(y, y - ry - 1, -1);
        }
    }

    for (int y = a.top; y < a.bottom; y++) {
        const int* cs = CS.data() + (size_t)y * w;
        const int* cn = kMask ? CN.data() + (size_t)y * w : nullptr;
        int nv;
        if (bVPinned) {
            nv = 2 * ry + 1;
        } else {
            int y1 = y - ry < a.top ? a.top : y - ry;
            int y2 = y + ry > a.bottom - 1 ? a.bottom - 1 : y + ry;
            nv = y2 - y1 + 1;
        }
        size_t row = (size_t)y * w;
        if (hPinned(y)) {
            const int nh = 2 * rx + 1;
            int S = 0, N = 0;
            for (int x = a.left; x <= a.left + 2 * rx; x++) {
                S += cs[x];
                if (kMask) N += cn[x];
            }
            if (!kMask) N = nv * nh;
            for (int x = a.left; x <= a.left + rx; x++) emit(row + x, S, N);
            for (int x = a.left + rx + 1; x <= a.right - rx - 1; x++) {
                S += cs[x + rx] - cs[x - rx - 1];
                if (kMask) N += cn[x + rx] - cn[x - rx - 1];
                emit(row + x, S, N);
            }
            for (int x = a.right - rx; x < a.right; x++) emit(row + x, S, N);
        } else {
            int S = 0, N = 0;
            for (int x = a.left; x <= a.left + rx && x < a.right; x++) {
                S += cs[x];
                if (kMask) N += cn[x];
            }
            for (int x = a.left;; ) {
                int x1 = x - rx < a.left ? a.left : x - rx;
                int x2 = x + rx > a.right - 1 ? a.right - 1 : x + rx;
                emit(row + x, S, kMask ? N : nv * (x2 - x1 + 1));
                if (++x >= a.right) break;
                if (x + rx <= a.right - 1) {
                    S += cs[x + rx];
                    if (kMask) N += cn[x + rx];
                }
                if (x - rx - 1 >= a.left) {
                    S -= cs[x - rx - 1];
                    if (kMask) N -= cn[x - rx - 1];
                }
            }
        }
    }
}

unsigned char Clamp255(int v)
{
    return (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The whole-image window of radius r fits when 2r + 1 < w and 2r + 1 < h.
bool ImageWindowFits(int w, int h, int r)
{
    return r >= 0 && 2 * r + 1 < w && 2 * r + 1 < h;
}

// Rectangle of the rectangle operations clamped to the image; false when the
// window cannot be placed in it.
bool RectArea(CRect rect, int w, int h, int r, Area& a)
{
    CImageUtility::Krio_StandarRect(&rect, 0, 0, w, h);
    a = Area{rect.top, rect.bottom, rect.left, rect.right};
    int d = 2 * r + 1;
    return a.right - a.left >= d && a.bottom - a.top >= d;
}

void CopyImage(const unsigned char* pSrc, int w, int h, unsigned char* pDst)
{
    if (w > 0 && h > 0) std::memcpy(pDst, pSrc, (size_t)w * h);
}

const auto kNeverPinned = [](int) { return false; };
const auto kAlwaysPinned = [](int) { return true; };

} // namespace

void Krio_FilterShowChar(unsigned char* pImage, int w, int h, int r)
{
    if (!ImageWindowFits(w, h, r)) return;
    const int g = r == 0 ? 1 : r;
    WindowSums<false>(pImage, nullptr, w, Area{0, h, 0, w}, r, r, false, kNeverPinned,
                      [&](size_t i, int S, int N) {
                          int m = S / N;
                          int p = pImage[i];
                          pImage[i] = Clamp255(p + (p - m) * (std::abs(m - 128) / g + 1));
                      });
}

void Krio_FilterBrightness(unsigned char* pImage, int w, int h, int r)
{
    if (!ImageWindowFits(w, h, r)) return;
    WindowSums<false>(pImage, nullptr, w, Area{0, h, 0, w}, r, r, false, kNeverPinned,
                      [&](size_t i, int S, int N) {
                          int m = S / N;
                          int p = pImage[i];
                          pImage[i] = Clamp255(p + 2 * (p - m));
                      });
}

void FilterBrightness(unsigned char* pImage, int w, int h, int r)
{
    Krio_FilterBrightness(pImage, w, h, r);
}

void Krio_AverGrayRadius_Min(unsigned char* pImage, int w, int h, int r, unsigned char* pOut)
{
    CopyImage(pImage, w, h, pOut);
    if (!ImageWindowFits(w, h, r)) return;
    WindowSums<false>(pImage, nullptr, w, Area{0, h, 0, w}, r, r, false, kNeverPinned,
                      [&](size_t i, int S, int N) {
                          int m = S / N;
                          pOut[i] = (unsigned char)(m < pImage[i] ? m : pImage[i]);
                      });
}

void Krio_AverGrayNoKeepEdge(unsigned char* pImage, int w, int h, int r, unsigned char* pOut)
{
    CopyImage(pImage, w, h, pOut);
    if (!ImageWindowFits(w, h, r)) return;
    WindowSums<false>(pImage, nullptr, w, Area{0, h, 0, w}, r, r, true, kAlwaysPinned,
                      [&](size_t i, int S, int N) { pOut[i] = (unsigned char)(S / N); });
}

void Krio_AverGrayNoKeepEdge2(unsigned char* pImage, int w, int h, CRect rect, int r, unsigned char* pOut)
{
    CopyImage(pImage, w, h, pOut);
    if (!ImageWindowFits(w, h, r) || h < 2 * r + 1 + rect.top) return;
    Area a;
    if (!RectArea(rect, w, h, r, a)) return;
    WindowSums<false>(pImage, nullptr, w, a, r, r, true, kAlwaysPinned,
                      [&](size_t i, int S, int N) { pOut[i] = (unsigned char)(S / N); });
}

void Krio_AverGrayNoKeepEdge4Rect(unsigned char* pImage, int w, int h, CRect rect, int r,
                                  unsigned char* pOut)
{
    CopyImage(pImage, w, h, pOut);
    if (!ImageWindowFits(w, h, r) || h < 2 * r + 1 + rect.top) return;
    Area a;
    if (!RectArea(rect, w, h, r, a)) return;
    // Whole windows moved across the columns in the middle rows; the first
    // and last r rows clip their windows in both directions.
    auto pinned = [&](int y) { return y >= a.top + r && y <= a.bottom - r - 1; };
    WindowSums<false>(pImage, nullptr, w, a, r, r, false, pinned,
                      [&](size_t i, int S, int N) { pOut[i] = (unsigned char)(S / N); });
}

namespace {

// Brightness boost inside a rectangle, in place: vertically pinned windows,
// horizontally clipped in the middle band and pinned in the outer bands.
template <bool kMask>
void BrightnessInRect(unsigned char* pImage, const unsigned char* pMask, int w, int h, int rx, int ry,
                      CRect rect)
{
    if (rx < 0 || ry < 0) return;
    CImageUtility::Krio_StandarRect(&rect, 0, 0, w, h);
    Area a{rect.top, rect.bottom, rect.left, rect.right};
    if (a.right - a.left < 2 * rx + 1 || a.bottom - a.top < 2 * ry + 1) return;

    auto outerBand = [&](int y) { return y < a.top + ry || y > a.bottom - ry - 1; };
    WindowSums<kMask>(pImage, pMask, w, a, rx, ry, true, outerBand, [&](size_t i, int S, int N) {
        int m = S / (N > 1 ? N : 1);
        int p = pImage[i];
        int v = p + 2 * (p - m);
        pImage[i] = (unsigned char)(v < 0 ? 0 : (v > 254 ? 255 : v));
    });
}

} // namespace

void FilterBrightness_InRect(unsigned char* pImage, int w, int h, int rx, CRect rect, int ry)
{
    if (ry < 0) ry = rx;
    int Wx = 2 * rx + 1, Wy = 2 * ry + 1;
    if (Wx >= w || h <= Wy || rect.top + Wy > h) return;
    BrightnessInRect<false>(pImage, nullptr, w, h, rx, ry, rect);
}

void FilterBrightness_RemoveMask(unsigned char* pImage, unsigned char* pMask, int w, int h, int r,
                                 CRect rect)
{
    int W = 2 * r + 1;
    if (W >= w || W >= h || rect.top + W > h) return;
    BrightnessInRect<true>(pImage, pMask, w, h, r, r, rect);
}
