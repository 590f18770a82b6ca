// Buffer helpers: mirror, merge of marks, rectangle clamp, cut-outs, resize.
#include <cstring>
#include <vector>

#include "ImageFilter.h"
#include "MyAssert.h"

void ConvertLeftToRightImage(unsigned char* pImage, int w, int h)
{
    if (w < 1 || h < 1) return;
    std::vector<unsigned char> buf(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++) {
        const unsigned char* src = pImage + y * w;
        unsigned char* dst = buf.data() + y * w;
        for (int x = 0; x < w; x++) dst[x] = src[w - 1 - x];
    }
    std::memcpy(pImage, buf.data(), buf.size());
}

void ConvertRighttoLeftImage(unsigned char* pImage, int w, int h)
{
    ConvertLeftToRightImage(pImage, w, h);
}

void Meger2DataImage(unsigned char* pTarget, unsigned char* pMarks, int w, int h, unsigned char value)
{
    if (w < 1 || h < 1) return;
    const int n = w * h;
    for (int i = 0; i < n; i++)
        if (pMarks[i] == value) pTarget[i] = 255;
}

void StandarRect_ImageFilter(CRect& rect, int minX, int minY, int maxX, int maxY)
{
    // The utility unit's clamp: top, left, right, bottom in that order.
    StandarRect(rect, minX, minY, maxX, maxY);
}

void CopyImageRect(unsigned char* pSrc, int W, int H, unsigned char* pDst, CRect rDes)
{
    const int w = rDes.right - rDes.left;
    // Only a rectangle with width and height has bytes to clear.
    if (w > 0 && rDes.bottom > rDes.top)
        std::memset(pDst, 0, static_cast<size_t>(w) * (rDes.bottom - rDes.top));
    if (rDes.top >= rDes.bottom) return;

    for (int y = rDes.top; y < rDes.bottom; y++) {
        MY_ASSERT(y*W + rDes.left >= 0 && y*W + rDes.left < W*H);
        MY_ASSERT(y*W + rDes.left + w - 1 < W*H);
        MY_ASSERT((y - rDes.top)*w >= 0 && (y - rDes.top)*w < rDes.Width()*rDes.Height());
        MY_ASSERT((y - rDes.top)*w + w - 1 < rDes.Width()*rDes.Height());
        std::memcpy(pDst + (y - rDes.top) * w, pSrc + y * W + rDes.left, w);
    }
}

void Krio_GetDataInRectOfImage_FULL_2(unsigned char* pSrc, int lWidth, int lHeight, CRect rect,
                                      int& wOut, int& hOut, unsigned char*& pOut)
{
    wOut = rect.right - rect.left;
    hOut = rect.bottom - rect.top;
    if (pOut != nullptr) {
        delete[] pOut;
        pOut = nullptr;
    }
    // An empty cut-out gets no buffer.
    if (wOut > 0 && hOut > 0) pOut = new unsigned char[static_cast<size_t>(wOut) * hOut];
    if (hOut < 1) return;

    for (int k = 0; k < hOut; k++) {
        int deltaXY = (rect.top + k) * lWidth;
        int xyw = rect.left;
        int xy = k * wOut;
        MY_ASSERT((deltaXY + xyw) >= 0 && (deltaXY + xyw) < lWidth*lHeight);
        MY_ASSERT(xy >= 0 && xy < wOut*hOut);
        std::memcpy(pOut + xy, pSrc + deltaXY + xyw, wOut);
    }
}

// Truncation toward zero; a size out of the int range (a factor of 0 or
// near it) saturates instead of overflowing the conversion.
static int TruncSize(double v)
{
    if (v != v) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

int ResizeImage8bit(unsigned char* pSrc, int w, int h, unsigned char*& pOut, int& outW, int& outH,
                    double fx, double fy)
{
    outW = TruncSize(w / fx);
    outH = TruncSize(h / fy);
    // Two negative sizes would give a positive product: both must be positive.
    if (outW < 1 || outH < 1) return 0;

    if (pOut != nullptr) {
        delete[] pOut;
        pOut = nullptr;
    }
    const size_t n = static_cast<size_t>(outW) * outH;
    pOut = new unsigned char[n];
    std::memset(pOut, 0, n);

    if (fx == 1.0 && fy == 1.0) {
        std::memcpy(pOut, pSrc, static_cast<size_t>(w) * h);
        return 1;
    }

    // A horizontal factor of exactly 1.0 takes its rule from the vertical one.
    const bool enlarge = fx < 1.0 || (fx == 1.0 && fy < 1.0);
    if (enlarge) {
        // Pixel replication: neighbouring ranges share their boundary; the later write wins.
        for (int y = 0; y < h; y++) {
            int r0 = TruncSize(y / fy);
            int r1 = TruncSize((y + 1) / fy);
            if (r1 > outH - 1) r1 = outH - 1;
            for (int x = 0; x < w; x++) {
                int c0 = TruncSize(x / fx);
                int c1 = TruncSize((x + 1) / fx);
                if (c1 > outW - 1) c1 = outW - 1;
                unsigned char v = pSrc[y * w + x];
                for (int Y = r0; Y <= r1; Y++)
                    for (int X = c0; X <= c1; X++) pOut[Y * outW + X] = v;
            }
        }
        return 1;
    }

    // Area mean over the inclusive source block of each destination pixel.
    for (int Y = 0; Y < outH; Y++) {
        int y0 = static_cast<int>(fy * (Y - 1));
        if (y0 < 0) y0 = 0;
        int y1 = static_cast<int>(fy * Y);
        if (y1 > h - 1) y1 = h - 1;
        for (int X = 0; X < outW; X++) {
            int x0 = static_cast<int>(fx * (X - 1));
            if (x0 < 0) x0 = 0;
            int x1 = static_cast<int>(fx * X);
            if (x1 > w - 1) x1 = w - 1;
            int sum = 0, cnt = 0;
            for (int yy = y0; yy <= y1; yy++)
                for (int xx = x0; xx <= x1; xx++) {
                    sum += pSrc[yy * w + xx];
                    cnt++;
                }
            pOut[Y * outW + X] = static_cast<unsigned char>(cnt > 0 ? sum / cnt : 0);
        }
    }
    return 1;
}
