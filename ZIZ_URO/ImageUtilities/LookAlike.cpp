// Shape tests that settle readings the classifier confuses (0/D, 8/B and the
// 3, 5, 6, 8, 9 family) on a character image in which 0 is background and
// any other byte ink. The family tests flood the background from one side at
// a given height and look whether it passes a given column.
#include <algorithm>
#include <cstdlib>

#include "ImageUtilities.h"
#include "MyAssert.h"

namespace {

enum StopKind { kBeyond, kAtMost, kAtLeast, kBelow };

inline bool Stops(StopKind kind, int x, int limit)
{
    switch (kind) {
        case kBeyond: return x > limit;
        case kAtMost: return x <= limit;
        case kAtLeast: return x >= limit;
        case kBelow: return x < limit;
    }
    return false;
}

// Breadth-first flood of the background of rows b0..b1 from the seed column,
// moving vertically inside the band and horizontally only in direction dir.
// True (open) when a taken pixel passes the stop test. 'checked' selects the
// explicit index assertions of the family test.
bool BandFloodOpen(const unsigned char* img, int w, int h, CArray<int, int>& visited, CArray<int, int>& qx,
                   CArray<int, int>& qy, int seedCol, int b0, int b1, int dir, StopKind kind, int limit,
                   bool checked)
{
    for (int i = 0; i < visited.GetSize(); i++) visited[i] = 0;
    qx.RemoveAll();
    qy.RemoveAll();
    for (int j = b0; j <= b1; j++) {
        int x = seedCol;
        if (checked) MY_ASSERT(j*w+ x >=0 && j*w+ x < w*h);
        int idx = j * w + x;
        if (img[idx] == 0) {
            qx.Add(x);
            qy.Add(j);
            visited[idx] = -1;
        }
    }
    while (qx.GetSize() > 0) {
        int x1 = qx[0], y1 = qy[0];
        qx.RemoveAt(0);
        qy.RemoveAt(0);
        if (Stops(kind, x1, limit)) return true;
        if (y1 < b1) {
            if (checked) MY_ASSERT((y1+1)*w + x1 >=0 && (y1+1)*w + x1< w*h);
            int idx = (y1 + 1) * w + x1;
            if (img[idx] == 0 && visited[idx] == 0) {
                qx.Add(x1);
                int ny = y1 + 1;
                qy.Add(ny);
                visited[idx] = -1;
            }
        }
        if (y1 > b0) {
            if (checked) MY_ASSERT((y1-1)*w + x1 >=0 && (y1-1)*w + x1< w*h);
            int idx = (y1 - 1) * w + x1;
            if (img[idx] == 0 && visited[idx] == 0) {
                qx.Add(x1);
                int ny = y1 - 1;
                qy.Add(ny);
                visited[idx] = -1;
            }
        }
        int nx = x1 + dir;
        if (nx >= 0 && nx < w) {
            if (checked) {
                if (dir > 0)
                    MY_ASSERT(y1*w + x1 +1 >=0 && y1*w + x1 +1< w*h);
                else
                    MY_ASSERT(y1*w + x1 -1 >=0 && y1*w + x1 -1< w*h);
            }
            int idx = y1 * w + nx;
            if (img[idx] == 0 && visited[idx] == 0) {
                qx.Add(nx);
                qy.Add(y1);
                visited[idx] = -1;
            }
        }
    }
    return false;
}

// Visited map and queue of one test call.
struct FloodState {
    CArray<int, int> visited, qx, qy;
    explicit FloodState(int n) { visited.SetSize(n); }
};

// Background from the left at mid height reaching past 7w/16 (open: a 5).
bool LeftMiddleOpen(const unsigned char* img, int w, int h, FloodState& st)
{
    return BandFloodOpen(img, w, h, st.visited, st.qx, st.qy, 0, h >> 1, (5 * h) >> 3, 1, kBeyond, (7 * w) >> 4,
                         false);
}

}  // namespace

bool CImageUtility::is_0_D_TX(unsigned char* pImage, int w, int h, char& cReading)
{
    if (cReading != '0') return true;
    // Left stroke width over columns 0..w/3 and rows h/3..2h/3, both inclusive.
    float dx = GetDXAver(pImage, w, h, 0, w / 3 + 1, h / 3, 2 * h / 3 + 1);
    int widest = std::max(std::max(w / 5, 3), (int)dx);
    int x1 = (int)(0.9f * widest);
    float p1 = GetPercentInRect_(pImage, w, h, 0, x1, 0, h / 4);
    float p2 = GetPercentInRect_(pImage, w, h, 0, x1, 3 * h / 4, h);
    // A D fills its left corners; a 0 is rounded there.
    if (p1 > 90.0 && p2 > 90.0) cReading = 'D';
    return true;
}

bool CImageUtility::Is_8_Or_B_Texas(unsigned char* pImage, int w, int h, char& cReading)
{
    if (w <= 7 || h <= 7) return true;
    int sum = 0;
    int xmax = -1, ymax = -1, xmin = w;
    bool any = false;
    for (int y = 3 * h / 10; y <= 7 * h / 10; y++) {
        int x = 0;
        while (x < w && pImage[y * w + x] == 0) x++;
        if (x >= w) continue;
        any = true;
        sum += x;
        if (x > xmax) {
            xmax = x;
            ymax = y;
        }
        xmin = std::min(xmin, x);
    }
    if (!any || sum <= h / 3) {
        cReading = 'B';
        return true;
    }
    int L = (h <= 9) ? 1 : h / 10;
    if (xmax - xmin <= L) {
        cReading = 'B';
        return true;
    }
    // An 8 has its deepest left indentation (the waist) near the middle row.
    if (std::abs(ymax - h / 2) >= h / 5) cReading = 'B';
    return true;
}

bool CImageUtility::Is_5_Or_6_VN2(unsigned char* pImage, int w, int h, char& cReading)
{
    if (w <= 7 || h <= 7) return true;
    FloodState st(w * h);
    if (LeftMiddleOpen(pImage, w, h, st)) {
        cReading = '5';
        return true;
    }
    bool rightUpper = BandFloodOpen(pImage, w, h, st.visited, st.qx, st.qy, w - 1, h >> 3, (7 * h) >> 4, -1,
                                    kAtMost, (10 * w) >> 4, false);
    if (!rightUpper) cReading = '8';
    return true;
}

bool CImageUtility::Is_6_Or_5_VN2(unsigned char* pImage, int w, int h, char& cReading)
{
    if (w <= 7 || h <= 7) return true;
    FloodState st(w * h);
    if (!LeftMiddleOpen(pImage, w, h, st)) cReading = '6';
    return true;
}

bool CImageUtility::is_8_ok_or3_or6_or9_VN2(unsigned char* pImage, int w, int h, char& cReading)
{
    if (h < 8 || h > 100 || w < 8 || w > 150) return false;
    FloodState st(w * h);
    const int half = w >> 1;
    if (BandFloodOpen(pImage, w, h, st.visited, st.qx, st.qy, 0, h >> 2, (h >> 1) - 1, 1, kAtLeast, half, true)) {
        cReading = '3';
        return true;
    }
    bool leftLower =
        BandFloodOpen(pImage, w, h, st.visited, st.qx, st.qy, 0, h >> 1, (7 * h) >> 3, 1, kBeyond, half, true);
    bool rightUpper = BandFloodOpen(pImage, w, h, st.visited, st.qx, st.qy, w - 1, h >> 2, (h >> 1) - 1, -1,
                                    kBelow, half, true);
    if (!leftLower && rightUpper) {
        cReading = '6';
        return true;
    }
    if (leftLower && rightUpper) {
        cReading = '5';
        return true;
    }
    if (leftLower && !rightUpper) {
        cReading = '9';
        return true;
    }
    return false;
}
