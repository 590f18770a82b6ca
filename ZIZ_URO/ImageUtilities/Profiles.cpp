// Projection profiles of 8-bit images, their smoothing and first significant
// maxima, the plate border found from them, and the left and right limits
// of a character row found from tall vertical ink runs.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageUtilities.h"
#include "MyAssert.h"

// ---------------------------------------------------------------------------
// Profiles

void CImageUtility::Krio_HHistogramArea(unsigned char* pImage, int w, int h, CRect rect, int* pProfile,
                                        int hsize)
{
    MY_ASSERT(rect.Width()>0);
    // All hsize entries are zeroed first, so rows outside the clipped rect read 0; each row that
    // is summed must index below hsize, as the loop asserts.
    for (int i = 0; i < hsize; i++) pProfile[i] = 0;
    // The rect is clipped to the image, but the sum is still divided by rect.Width(): with left
    // -5, right 15 and w 10, a row of 255s sums 2550 over ten columns and stores 2550/20 = 127.
    int x0 = std::max(rect.left, 0), x1 = std::min(w, rect.right);
    int y0 = std::max(rect.top, 0), y1 = std::min(h, rect.bottom);
    // Divided by the caller's width, not by the clipped one.
    int div = rect.Width();
    for (int y = y0; y < y1; y++) {
        MY_ASSERT(y > -1 && y < hsize);
        int sum = 0;
        const unsigned char* row = pImage + y * w;
        for (int x = x0; x < x1; x++) sum += row[x];
        pProfile[y] = sum / div;
    }
}

void CImageUtility::Krio_VHistogramArea(unsigned char* pImage, int w, int h, CRect rect, int* pProfile,
                                        int hsize)
{
    for (int i = 0; i < hsize; i++) pProfile[i] = 0;
    // The rect is passed through Krio_StandarRect with the image bounds before any pixel is read;
    // the divisor is floored at 1 so an empty band stores 0 instead of dividing by zero.
    Krio_StandarRect(&rect, 0, 0, w, h);
    int div = std::max(rect.bottom - rect.top, 1);
    // Columns at or beyond hsize are skipped, and entries outside the rect keep the 0 written
    // above.
    for (int x = rect.left; x < rect.right && x < hsize; x++) {
        int sum = 0;
        for (int y = rect.top; y < rect.bottom; y++) sum += pImage[y * w + x];
        pProfile[x] = sum / div;
    }
}

// Box filter of radius r whose window shrinks at the ends. r < 1 returns 1 with the profile
// unchanged, and n <= 2r+1 returns 0 unchanged. For example, r = 1 on {0,3,6,9,12} gives
// {1,3,6,9,10}.
int CImageUtility::Krio_SmoothGraph(int* pProfile, int r, int n)
{
    if (r < 1) return 1;
    if (n <= 2 * r + 1) return 0;
    std::vector<int> out(n);
    for (int i = 0; i < n; i++) {
        int lo = std::max(0, i - r), hi = std::min(n - 1, i + r);
        int sum = 0;
        for (int j = lo; j <= hi; j++) sum += pProfile[j];
        out[i] = sum / (hi - lo + 1);
    }
    // Copied back only after every average is done; writing in place would feed smoothed values
    // into later windows.
    std::memcpy(pProfile, out.data(), sizeof(int) * n);
    return 1;
}

int CImageUtility::Krio_SmoothGraph(CArray<int, int&>& arrProfile, int r)
{
    // Repeats the size checks on the array's own size, then smooths its buffer in place through
    // the pointer form.
    int n = arrProfile.GetSize();
    if (r < 1) return 1;
    if (n <= 2 * r + 1) return 0;
    return Krio_SmoothGraph(arrProfile.GetData(), r, n);
}

// ---------------------------------------------------------------------------
// Maxima

int CImageUtility::Krio_GetMaxCucDai_H(int* pProfile, int n, CRect rect, int& nMinDrop)
{
    // Returns 0 for an empty profile. Otherwise only rect.left and rect.right are used, as the
    // scan range [left, right-1] of the profile.
    if (n < 1) return 0;
    const int hsize = n;
    MY_ASSERT(rect.left>=0);
    MY_ASSERT(rect.left+1<hsize);
    MY_ASSERT(rect.right<=hsize);
    const int* c = pProfile;
    const int minDrop = nMinDrop;

    std::vector<int> valleys, peaks;
    // The walk alternates. While falling, it records a valley at the first index where the next
    // value rises. While rising, it records a peak only where the next value drops by more than
    // minDrop, so smaller dips leave it rising.
    bool rising = c[rect.left + 1] > c[rect.left];
    for (int i = rect.left; i <= rect.right - 2; i++) {
        if (!rising) {
            if (c[i + 1] > c[i]) {
                valleys.push_back(i);
                rising = true;
            }
        } else if (c[i + 1] < c[i] && c[i] - c[i + 1] > minDrop) {
            peaks.push_back(i);
            rising = false;
        }
    }

    // s starts at 1 and adds the swing of each valley-peak pair in order, plus the one unpaired
    // extremum when the counts differ. Valleys at 10 and peaks at 40, twice each, give s = 61.
    const int V = (int)valleys.size(), P = (int)peaks.size();
    int s = 1;
    if (V >= 1 && P >= 1) {
        for (int k = 0; k < std::min(V, P); k++) s += std::abs(c[valleys[k]] - c[peaks[k]]);
        if (V > P) s += std::abs(c[valleys[P]] - c[peaks[P - 1]]);
        if (P > V) s += std::abs(c[valleys[V - 1]] - c[peaks[V]]);
    } else if ((V == 1 && P == 0) || (P == 1 && V == 0)) {
        // A lone extremum is measured against the larger end value.
        int e = (V == 1) ? valleys[0] : peaks[0];
        // The lone extremum counts only when strictly inside the range; if it lies above the
        // larger end value, s falls to 1 or below.
        if (rect.left + 1 < e && e < rect.right - 1)
            s = 1 + std::max(c[rect.left + 1], c[rect.right - 1]) - c[e];
    }
    // The average swing is biased up by minDrop: s = 61, minDrop 1 and two peaks give 62 / 3 = 20.
    // Flat input yields 1, never 0.
    if (s <= 1) return 1;
    return (s + minDrop) / (std::max(V, P) + 1);
}

// Finds the first significant maximum scanning from nBegin toward nEnd. nBegin < nEnd walks
// forward; otherwise it walks backward from nBegin-1 down to nEnd+1. The threshold A is the
// average swing of the half of the profile on the scan's side.
int CImageUtility::Krio_GetFirstCucDai(int* pProfile, int n, int nBegin, int nEnd, int nMinDrop)
{
    const int hsize = n;
    const int begin = nBegin, end = nEnd;
    const int* c = pProfile;
    int minDrop = nMinDrop;
    const int half = n >> 1;

    if (begin < end) {
        MY_ASSERT(begin+1<hsize);
        MY_ASSERT(begin>=0);
        // A comes from entries [0, half) for a forward scan; minDrop is passed by reference, but
        // Krio_GetMaxCucDai_H only reads it.
        int A = Krio_GetMaxCucDai_H(pProfile, n, CRect(0, 0, half, 0), minDrop);
        // z holds the level of the most recent valley. While falling, the scan only waits for the
        // next rise, then takes the previous value as the new z.
        bool rising = c[begin + 1] > c[begin];
        int z = c[begin];
        int count = 0, pos = -1;
        for (int i = begin + 1; i <= end - 1; i++) {
            if (!rising) {
                if (c[i] > c[i - 1]) {
                    z = c[i - 1];
                    rising = true;
                }
                continue;
            }
            int d = std::abs(c[i] - z);
            // A climb larger than A above the valley ends the scan at this index.
            if (d > A) return i;
            if (c[i] < c[i - 1]) {
                // On a drop after a climb of more than 85% of A, the result backs off to the start
                // of the last near-flat stretch, or two steps back when there was none.
                if (d > 0.85 * A) return (pos > 0) ? pos - 1 : i - 2;
                continue;
            }
            // Steps of at most 1 count as a near-flat climb. A steeper step after more than n/3
            // such steps ends the scan; otherwise it resets the count.
            if (c[i] - c[i - 1] <= 1) {
                count++;
                pos = i;
            } else {
                if (count > n / 3) return i;
                count = 0;
                pos = -1;
            }
        }
        // When the range ends without a decision, a scan still rising returns n/3, and one that
        // last fell returns 0.
        return rising ? n / 3 : 0;
    }

    MY_ASSERT(end+1<hsize);
    MY_ASSERT(end>=0);
    MY_ASSERT(begin>=2);
    // The backward scan mirrors the forward one on entries [half, n). However, its flat-stretch
    // result is pos rather than pos-1, and a drop after a small climb switches it back to falling.
    int A = Krio_GetMaxCucDai_H(pProfile, n, CRect(half, 0, n, 0), minDrop);
    bool rising = c[end + 1] < c[end];
    int z = c[begin - 1];
    int count = 0, pos = -1;
    for (int i = begin - 1; i >= end + 1; i--) {
        if (!rising) {
            if (c[i - 1] > c[i]) {
                z = c[i];
                rising = true;
            }
            continue;
        }
        int d = std::abs(c[i - 1] - z);
        if (d > A) return i - 1;
        if (c[i - 1] < c[i]) {
            if (d > 0.85 * A) return (pos > 0) ? pos : i + 1;
            rising = false;
            continue;
        }
        if (c[i - 1] - c[i] <= 1) {
            count++;
            pos = i;
        } else {
            if (count > n / 3) return i;
            count = 0;
            pos = -1;
        }
    }
    // A backward scan left undecided returns 2n/3 when still rising, else 0.
    return rising ? 2 * n / 3 : 0;
}

namespace {

// Minimum that also moves on to values one above it.
int TolerantMin(const int* c, int from, int to, int step)
{
    // Starting from 255, each value not more than one above the current minimum replaces it, so
    // slow rises are followed. For example, {10, 4, 5, 9} takes 10, then 4, then 5, and keeps 5.
    int m = 255;
    for (int i = from; step > 0 ? i <= to : i >= to; i += step)
        if (c[i] <= m + 1) m = c[i];
    return m;
}

}  // namespace

void CImageUtility::Krio_ReCalHistogram_Big(int* pProfile, int n, int& nLow, int& nHigh)
{
    // n < 1 returns without writing nLow or nHigh; otherwise they default to the two ends of the
    // profile.
    if (n < 1) return;
    const int* c = pProfile;
    nLow = 0;
    nHigh = n - 1;
    // The first-maximum scans need at least five entries; shorter profiles keep their ends.
    if (n < 5) return;
    int a = 2 * n / 5, b = 3 * n / 5;
    // mL looks at the first 2n/5 entries and mR at entries after 3n/5, each walking inward from
    // its end.
    int mL = TolerantMin(c, 0, a - 1, 1);
    int mR = TolerantMin(c, n - 1, b + 1, -1);
    const int half = n >> 1;

    // The two first maxima bound the middle; passing n as nBegin makes the right scan start at
    // n-1. When they cross, or neither side minimum lies below the mean between them, the ends
    // stay.
    int p1 = Krio_GetFirstCucDai(pProfile, n, 0, half - 1, 1);
    int p2 = Krio_GetFirstCucDai(pProfile, n, n, half + 1, 1);
    if (p1 >= p2) return;
    int sum = 0;
    for (int i = p1; i < p2; i++) sum += c[i];
    int mean = sum / (p2 - p1);
    if (std::min(mL, mR) >= mean) return;

    // A side minimum above k times the mean is replaced by the mean, which then fails the 1.2 test
    // and leaves that side at its end. With mean 100, k is 0.65: mL 50 passes (60 < 100) and the
    // search uses t = 150, while mL 70 becomes 100 and is dropped.
    double k = (mean >= 96) ? 0.65 : 0.6;
    if (mL > k * mean) mL = mean;
    int mR2 = (mR > k * mean) ? mean : mR;
    int t = 3 * mean / 2;

    if (p1 < half && 1.2 * mL < mean) {
        // Walks outward from the maximum to the first entry below 1.5 times the mean; if none is
        // found, the end value stays.
        for (int i = p1 - 1; i >= 0; i--) {
            if (c[i] < t) {
                nLow = i;
                break;
            }
        }
    }
    if (p2 > half && 1.2 * mR2 < mean) {
        for (int i = p2 + 1; i <= n - 1; i++) {
            if (c[i] < t) {
                nHigh = i;
                break;
            }
        }
    }
}

// Works like Krio_ReCalHistogram_Big but with a fixed threshold and writing into the profile:
// entries it cuts off are set to 0.
void CImageUtility::Krio_ReCalHistogram_1(int* pProfile, int n, int& nLow, int& nHigh)
{
    const int hsize = n;
    MY_ASSERT(hsize > 1);
    int* c = pProfile;
    nLow = 0;
    nHigh = n - 1;
    // The two first-maximum scans need a few entries on each side of the middle.
    if (n < 6) return;
    // iL and iR are the lowest entries of the outer thirds, first occurrence from each end. mM is
    // the lowest of the middle third, and entries below 0.7 of it count as dark (mM 100 gives 70).
    int a = n / 3, b = 2 * n / 3;
    int iL = 0;
    for (int i = 1; i < a; i++)
        if (c[i] < c[iL]) iL = i;
    int iR = n - 1;
    for (int i = n - 2; i >= b; i--)
        if (c[i] < c[iR]) iR = i;
    int mM = c[a];
    for (int i = a; i < b; i++) mM = std::min(mM, c[i]);
    double thr = 0.7 * mM;
    const int half = n >> 1;

    // The left scan runs forward from iL to the middle. The right one starts at iR, which lies at
    // or past 2n/3 and so beyond half, making it run backward.
    int p1 = Krio_GetFirstCucDai(pProfile, n, iL, half, 1);
    int p2 = Krio_GetFirstCucDai(pProfile, n, iR, half, 1);
    // Dark entries outside the two maxima are cleared; the cuts move to the
    // innermost cleared entry on each side.
    if (p1 < half) {
        bool found = false;
        // Every dark entry on the outer side is zeroed, not only a contiguous run; nLow records
        // the first one met, which is the innermost.
        for (int i = p1 - 1; i >= 0; i--) {
            if (c[i] < thr) {
                if (!found) nLow = i;
                found = true;
                c[i] = 0;
            }
        }
    }
    if (p2 > half) {
        bool found = false;
        for (int i = p2 + 1; i <= n - 1; i++) {
            if (c[i] < thr) {
                if (!found) nHigh = i;
                found = true;
                c[i] = 0;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Plate border

int CImageUtility::Krio_GetBorderPlate(unsigned char* pImage, int w, int h, CRect& rect, float fAngle)
{
    // Images of width 10 or less or height 8 or less return 0 with rect untouched; an angle of
    // exactly 1000 returns the whole image as the border.
    if (w <= 10 || h <= 8) return 0;
    if (fAngle == 1000.0) {
        rect = CRect(0, 0, w - 1, h - 1);
        return 1;
    }

    // g is the pixel at the start of the second row for a positive angle, the first pixel for a
    // negative one, and -1 for zero. It and the shear go to Gian_Anh_Normal.
    int g = -1;
    if (fAngle > 0)
        g = pImage[w];
    else if (fAngle < 0)
        g = pImage[0];
    // This is the shear in pixels across the width, using 3.14 for pi: 5 degrees on width 100
    // gives tan(0.0872) times 100, truncated to 8.
    int s = (int)(std::tan(fAngle * 3.14 / 180) * w);

    // pWork, w*h bytes from m_borderWork, receives what Gian_Anh_Normal builds; every later
    // profile reads it, not pImage.
    unsigned char* pWork = m_borderWork.Get((size_t)w * h);
    Gian_Anh_Normal(pImage, w, h, pWork, g, std::abs(s));

    CArray<int, int&> rowProf;
    rowProf.SetSize(h);
    // The row profile spans columns 0 to w-2 and is divided by w-1; top and bottom come from its
    // dark tails.
    Krio_HHistogramArea(pWork, w, h, CRect(0, 0, w - 1, h), rowProf.GetData(), h);
    Krio_SmoothGraph(rowProf, 1);
    int top = 0, bottom = h - 1;
    Krio_ReCalHistogram_Big(rowProf.GetData(), h, top, bottom);

    CArray<int, int&> colProf;
    colProf.SetSize(w);
    // Columns are averaged only over rows top..bottom, so the vertical cut sees just the band
    // found above.
    Krio_VHistogramArea(pWork, w, h, CRect(0, top, w, bottom), colProf.GetData(), w);
    Krio_SmoothGraph(colProf, 1);
    // Values are scaled by 164/255 before the wider smoothing, so 255 becomes 164 and 100 becomes
    // 64.
    for (int i = 0; i < w; i++) colProf[i] = (int)((float)(164 * colProf[i]) / 255.0f);
    Krio_SmoothGraph(colProf, 2);
    int left = 0, right = w - 1;
    Krio_ReCalHistogram_Big(colProf.GetData(), w, left, right);

    // The optional refinement replaces both cuts only when it returns nonzero, which it does once
    // its bounds check passes.
    if (UseReFindLeftRight != 0) {
        int nl = left, nr = right;
        if (ReFindLeftRight___H(colProf.GetData(), w, left, right, top, bottom, nl, nr) != 0) {
            left = nl;
            right = nr;
        }
    }

    // Keep the shear's triangles out of the top and bottom edges.
    int m = std::abs(s / 2);
    // With s = 8, m is 4. A top still at 0 or 1 moves down by 4, and a bottom at h-2 or h-1 moves
    // up by 4, unless t would reach b.
    int t = std::max(std::min(top + m, h), top);
    int b = std::min(std::max(bottom - m, 0), bottom);
    if (t < b) {
        if (top <= 1) top = t;
        if (bottom >= h - 2) bottom = b;
    }
    rect = CRect(left, top, right, bottom);
    return 1;
}

int CImageUtility::ReFindLeftRight___H(int* pProfile, int n, int left, int right, int top, int bottom,
                                       int& nNewLeft, int& nNewRight)
{
    (void)top;
    (void)bottom;
    // Returns 0 with the outputs untouched when right is not inside the profile or left is
    // negative; top and bottom are ignored.
    if (n <= right || left < 0) return 0;
    const int* c = pProfile;
    nNewLeft = left;
    nNewRight = right;

    // Left side: a flat stretch below the cut, between the cut and half its column.
    {
        // The left walk goes down from left toward half = left/2 and only runs when half is at
        // least 10. With half below 10, run stays 0 and the left cut is kept.
        int half = left >> 1;
        int lo = 0, hi = 0, run = 0, x = left, spread = 0;
        if (half >= 10 && left > half) {
            // lo and hi start at c[half], and each step of at most 2 widens them; a larger step
            // restarts the stretch at the new column. The walk stops once the stretch is longer
            // than limit with a range of at most 9, or at half. For left 60: half is 30, limit is
            // min(10, 15) = 10, and need is 10.
            int limit = std::min(half > 29 ? half / 3 : 10, left / 4);
            lo = hi = c[half];
            for (;;) {
                run++;
                if (std::abs(c[x] - c[x - 1]) <= 2) {
                    lo = std::min(lo, c[x]);
                    hi = std::max(hi, c[x]);
                    if (run > limit && hi - lo <= 9) break;
                    x--;
                    if (x <= half) break;
                } else {
                    x--;
                    lo = hi = c[x];
                    run = 0;
                    if (x <= half) break;
                }
            }
            spread = std::abs(hi - lo);
        }
        int v = c[left];
        int need = (half > 19) ? 10 : half / 2;
        // The stretch is taken only if c[left] is at least its top and its range is under three
        // quarters of c[left]; the new left is then x + run.
        if (spread < 3 * v / 4 && v >= std::max(lo, hi) && (run > need || (run > 5 && x == half)))
            nNewLeft = x + run;
    }

    // Right side: the same between the cut and the middle of the rest.
    {
        // The right walk goes up from right+1 toward mid, halfway to the profile end, only when
        // that is at least 10 entries away. For n 200 and right 160: mid is 180, d is 20, limit is
        // min(10, 10) = 10, and need is 6.
        int mid = (n + right) / 2;
        int d = mid - right;
        int lo = 0, hi = 0, run = 0, endPos = right, spread = 0;
        if (d >= 10) {
            int limit = std::min(d > 29 ? d / 3 : 10, d / 2);
            lo = hi = c[mid];
            int x = right + 1;
            for (;;) {
                run++;
                if (std::abs(c[x - 1] - c[x]) <= 2) {
                    lo = std::min(lo, c[x - 1]);
                    hi = std::max(hi, c[x - 1]);
                    if (run > limit && hi - lo <= 9) {
                        endPos = x - 1;
                        break;
                    }
                    if (x >= mid) {
                        endPos = x;
                        break;
                    }
                    x++;
                } else {
                    lo = hi = c[x];
                    run = 0;
                    if (x >= mid) {
                        endPos = x;
                        break;
                    }
                    x++;
                }
            }
            spread = std::abs(hi - lo);
        }
        int v = c[right];
        int need = (d > 29) ? 10 : d / 3;
        // Unlike the left side, c[right] must be strictly above the stretch's top; the new right
        // is endPos - run.
        if (spread < 3 * v / 4 && v > std::max(lo, hi) && (run > need || (run > 5 && endPos == mid)))
            nNewRight = endPos - run;
    }
    return 1;
}

int CImageUtility::ReFindLeftRight(int* pProfile, int n, int left, int right, int top, int bottom,
                                   int& nNewLeft, int& nNewRight)
{
    // Returns 0 when right is outside the profile, left is negative or the cuts are reversed. need
    // is two thirds of the band height, so rows 10 to 40 need a stretch of more than 20 entries.
    if (n <= right || left < 0 || right < left) return 0;
    const int* c = pProfile;
    nNewLeft = left;
    nNewRight = right;
    const int mid = (left + right) / 2;
    const int need = 2 * std::abs(bottom - top) / 3;

    // Far end of the first flat stretch longer than need met walking from
    // 'from' toward 'to' (step +1 or -1); -1 when there is none.
    auto findStretch = [&](int from, int to, int step, int& lo, int& hi) -> int {
        int start = from;
        lo = hi = c[from];
        for (int x = from + step; step > 0 ? x <= to : x >= to; x += step) {
            int nlo = std::min(lo, c[x]), nhi = std::max(hi, c[x]);
            // A step stays in the stretch when it moves by at most 1 and keeps the stretch's range
            // within 4. Any other step closes the stretch, which counts as found when its length
            // exceeds need; otherwise a new one starts there.
            if (std::abs(c[x] - c[x - step]) <= 1 && nhi - nlo <= 4) {
                lo = nlo;
                hi = nhi;
            } else {
                if (std::abs(x - step - start) + 1 > need) return x - step;
                start = x;
                lo = hi = c[x];
            }
        }
        int last = to;
        if (std::abs(last - start) + 1 > need) return last;
        return -1;
    };

    int lo, hi;
    // Both walks end at mid, and lo and hi hold the range of the stretch returned. The left cut
    // moves only when c[left] is above that range; the right cut moves to any stretch found.
    int e = findStretch(left, mid, 1, lo, hi);
    if (e >= 0 && c[left] > hi) nNewLeft = e;
    e = findStretch(right, mid, -1, lo, hi);
    if (e >= 0) nNewRight = e;
    return 1;
}

// ---------------------------------------------------------------------------
// Run analysis

void CImageUtility::Krio_AnalyseWave(unsigned char* pImage, int w, int h, int nLow, int nHigh, DATACOL* pCols)
{
    // For each column, finds the longest run of 0 pixels among rows 0..h-2 that overlaps the band:
    // it must end after nLow and start before nHigh. Ties keep the first run.
    for (int x = 0; x < w; x++) {
        DATACOL rec = {0, 0, 0};
        int y = 0;
        while (y < h - 1) {
            if (pImage[y * w + x] != 0) {
                y++;
                continue;
            }
            int start = y;
            while (y < h - 1 && pImage[y * w + x] == 0) y++;
            int end = y;  // first background row, or the last row, never part of the run
            int len = end - start;
            // m_nEnd is exclusive: zeros at rows 3..7 with row 8 nonzero give start 3, end 8 and
            // length 5.
            if (len > rec.m_nLength && end > nLow && start < nHigh) {
                rec.m_nStart = start;
                rec.m_nEnd = end;
                rec.m_nLength = len;
            }
            y++;
        }
        pCols[x] = rec;
    }
}

void CImageUtility::Krio_AnalyseWave(unsigned char* pImage, int w, int h, int nLow, int nHigh, int* pLengths)
{
    // pLengths needs w entries; it receives only each column's run length.
    std::vector<DATACOL> cols(w > 0 ? w : 0);
    if (w > 0) Krio_AnalyseWave(pImage, w, h, nLow, nHigh, cols.data());
    for (int x = 0; x < w; x++) pLengths[x] = cols[x].m_nLength;
}

void CImageUtility::Krio_AnalyseWave(unsigned char* pImage, int w, int h, int xFrom, int xTo, int yFrom,
                                     int yTo, DATACOL* pCols)
{
    // Runs the same search over the clipped window with no band test; columns outside [x0, x1)
    // keep whatever pCols held.
    int x0 = std::max(xFrom, 0), x1 = std::min(xTo, w);
    int y0 = std::max(yFrom, 0), y1 = std::min(yTo, h);
    for (int x = x0; x < x1; x++) {
        DATACOL rec = {0, 0, 0};
        int y = y0;
        while (y < y1) {
            if (pImage[y * w + x] != 0) {
                y++;
                continue;
            }
            int start = y;
            while (y < y1 && pImage[y * w + x] == 0) y++;
            int len = y - start;
            if (len > rec.m_nLength) {
                rec.m_nStart = start;
                rec.m_nEnd = y;
                rec.m_nLength = len;
            }
            y++;
        }
        pCols[x] = rec;
    }
}

void CImageUtility::Krio_AnalyseWave(unsigned char* pMask, unsigned char* pImage, int w, int h, int xFrom,
                                     int xTo, int yFrom, int yTo, int* pOut)
{
    for (int x = 0; x < w; x++) pOut[x] = 0;
    // All w outputs are zeroed, but the window is clipped to w-1 and h-1, so the last column and
    // row are never read.
    int x0 = std::max(xFrom, 0), x1 = std::min(xTo, w - 1);
    int y0 = std::max(yFrom, 0), y1 = std::min(yTo, h - 1);
    if (x0 >= x1) return;
    std::vector<float> val(x1 - x0, 0.0f);
    float mx = 0.0f;
    for (int x = x0; x < x1; x++) {
        int sum = 0, cnt = 0;
        for (int y = y0; y < y1; y++) {
            if (pMask[y * w + x] == 255) continue;
            sum += pImage[y * w + x];
            cnt++;
        }
        // This is the mean of the unmasked pixels; a fully masked column gives 0.
        float v = (float)sum / (float)std::max(cnt, 1);
        val[x - x0] = v;
        mx = std::max(mx, v);
    }
    // Scaled so the largest mean maps to two thirds of h-1: h 31 and max 200 give 200*30/300 = 20.
    // When the max is below 2/3, the divisor is skipped.
    double den = 1.5 * mx;
    for (int x = x0; x < x1; x++) {
        float v = val[x - x0];
        pOut[x] = (den < 1) ? (int)(v * (h - 1)) : (int)(v * (h - 1) / den);
    }
}

void CImageUtility::Krio_AnalyseWaveVer(unsigned char* pImage, int w, int h, int nLow, int nHigh, int* pOut)
{
    for (int y = 0; y < h; y++) {
        pOut[y] = 0;
        const unsigned char* row = pImage + y * w;
        int best = 0;
        int x = 0;
        while (x < w) {
            if (row[x] != 0) {
                x++;
                continue;
            }
            // Coarse run: steps of 3 pixels while they stay on ink.
            int x0 = x, p = x;
            while (p < w - 2 && row[p] == 0) p += 3;
            // The length counts the stopping probe: zeros at 10..16 with row[19] nonzero give
            // probes 10, 13, 16 and 19, and length 10. A run counts only when it starts before
            // nLow and its probe passes nHigh.
            int len = p - x0 + 1;
            if (x0 < nLow && p > nHigh && len > best) best = len;
            x = p + 1;
        }
        pOut[y] = best;
    }
}

void CImageUtility::Krio_AnalyseWave_FULL(unsigned char* pImage, int w, int h, int xFrom, int xTo, int yFrom,
                                          int yTo, int* pOut)
{
    for (int x = 0; x < w; x++) pOut[x] = 0;
    int x0 = std::max(xFrom, 0), x1 = std::min(xTo, w);
    int y0 = std::max(yFrom, 0), y1 = std::min(yTo, h);
    for (int x = x0; x < x1; x++) {
        int cnt = 0;
        // Counts 0 pixels in the clipped rows of each clipped column; other outputs stay 0.
        for (int y = y0; y < y1; y++)
            if (pImage[y * w + x] == 0) cnt++;
        pOut[x] = cnt;
    }
}

// ---------------------------------------------------------------------------
// Row limits

int CImageUtility::FindLeftRight(unsigned char* pImage, int w, int h, CCharacterObjArr& row, int& nLeft,
                                 int& nRight, int nUseLines)
{
    // Defaults are 0 and w; the row's character height H and width W set every threshold below.
    const float H = row.m_fCharHeight;
    const float W = row.m_fCharWidth;
    nLeft = 0;
    nRight = w;
    if (w < 1) return 1;

    // The band runs from 0.9H below the row top to 0.9H above its bottom, each clamped to the
    // image; AnalyseWave keeps runs that end after low and start before high.
    int low = (int)(row.m_nTop + 0.9 * H);
    if (low > h - 1) low = h - 1;
    int high = (int)(row.m_nBottom - 0.9 * H);
    if (high < 0) high = 0;
    DATACOL* cols = new DATACOL[w];
    Krio_AnalyseWave(pImage, w, h, low, high, cols);

    // Line tests need more than one character. Krio_CalcuAngle_Top and _Bottom supply a point and
    // slope, and yT and yB give the rounded line rows at column x.
    bool lines = nUseLines != 0 && row.GetSize() > 1;
    float slopeT = 0, slopeB = 0;
    CPoint ptT(0, 0), ptB(0, 0);
    if (lines) {
        Krio_CalcuAngle_Top(slopeT, ptT, row, 0, -1);
        Krio_CalcuAngle_Bottom(slopeB, ptB, row, 0, -1);
    }
    auto yT = [&](int x) -> int { return (int)(ptT.y + (x - ptT.x) * slopeT + 0.5); };
    auto yB = [&](int x) -> int { return (int)(ptB.y + (x - ptB.x) * slopeB + 0.5); };

    // A column is tall when its longest run reaches 1.5H, so H 20 needs 30 rows. A band of tall
    // columns wider than bMax ends a search at once.
    const int minRun = (int)(1.5 * H);
    auto tall = [&](int x) -> bool { return cols[x].m_nLength >= minRun; };
    const double bMax = std::max(3.0, (double)(W * PerCentWidthFindCol));

    // Test 1 and test 2: the band's longest run reaches beyond both lines of the row.
    auto accepted = [&](int n1, int s, int e, int x) -> bool {
        double top = yT(x), bot = yB(x);
        double M = std::max(5.0, 0.5 * H);
        // far means the run passes each line by M or touches the image edge. A narrow band is
        // still accepted when its run clears both lines by 0.15H (or 0.35H in the second test) and
        // the band is wider than 0.2W (or 0.17W), or wider than 0.15H with far.
        bool far = (s < top - M || s <= 1) && (e > bot + M || e >= h - 1);
        double m = std::max(2.0, 0.15 * H);
        if (s < top - m && e > bot + m) {
            if (n1 > std::max(3.0, 0.2 * W)) return true;
            if (n1 > std::max(3.0, 0.15 * H) && far) return true;
        }
        m = std::max(2.0, 0.35 * H);
        if (s < top - m && e > bot + m) {
            if (n1 > std::max(3.0, 0.17 * W)) return true;
            if (n1 > std::max(3.0, 0.15 * H) && far) return true;
        }
        return false;
    };

    const int mid = (row.m_nLeft + row.m_nRight) / 2;

    // Left search.
    {
        // The left search starts at the larger of left+H and mid-2H, clamped to the image, and
        // walks down; each band of tall columns is judged from its inner edge c.
        int a = (int)(row.m_nLeft + H);
        if (a < 0) a = 0;
        double st = std::max((double)a, (double)(mid - 2 * H));
        if (st > w - 1) st = w - 1;
        int x = (int)st;
        if (x >= 0) {
            while (x >= 0) {
                while (x >= 0 && !tall(x)) x--;
                if (x < 0) break;
                int c = x;
                int best = c;
                int xn = c - 1;
                while (xn >= 0 && tall(xn)) {
                    if (cols[xn].m_nLength > cols[best].m_nLength) best = xn;
                    xn--;
                }
                // N is one less than the band's width: tall columns 45..50 give c 50, xn 44 and N
                // 5. accepted gets the width and the run of the band's tallest column, with the
                // lines read at xn.
                int N = (c - xn) - 1;
                if (N > bMax) {
                    nLeft = c;
                    break;
                }
                if (lines && accepted(N + 1, cols[best].m_nStart, cols[best].m_nEnd, xn)) {
                    nLeft = c;
                    break;
                }
                // A rejected band is skipped together with the non-tall column at xn.
                x = xn - 1;
            }
        }
    }

    // Right search.
    {
        int a = (int)(row.m_nRight - H);
        if (a < 0) a = 0;
        // The right search starts at the smaller of right-H and mid+2H and walks up. Here N is the
        // full band width, and accepted gets one more.
        double st = std::min((double)a, (double)(mid + 2 * H));
        if (st > w - 1) st = w - 1;
        int x = (int)st;
        while (x >= 0 && x < w) {
            while (x < w && !tall(x)) x++;
            if (x >= w) break;
            int c = x;
            int best = c;
            int xn = c + 1;
            while (xn < w && tall(xn)) {
                if (cols[xn].m_nLength > cols[best].m_nLength) best = xn;
                xn++;
            }
            int N = xn - c;
            if (N > bMax) {
                nRight = c;
                break;
            }
            if (lines && accepted(N + 1, cols[best].m_nStart, cols[best].m_nEnd, xn)) {
                nRight = c;
                break;
            }
            x = xn + 1;
        }
    }

    // cols is freed on the single exit after it is allocated.
    delete[] cols;
    return 1;
}

namespace {

// Walks from 'start' in direction 'step' over a length profile and returns
// the inner edge of the first band of columns with value >= minValue that
// holds more than maxBand columns, or -1.
int FirstWideBand(const int* values, int from, int limit, int step, int minValue, double maxBand)
{
    // limit is exclusive when stepping up and inclusive when stepping down. Values of at least
    // minValue at 40..47, reached upward from 30 with maxBand 5, form a band of 8 and return 40.
    int x = from;
    auto inside = [&](int v) { return step > 0 ? v < limit : v >= limit; };
    while (inside(x)) {
        while (inside(x) && values[x] < minValue) x += step;
        if (!inside(x)) break;
        int c = x;
        int n = 0;
        while (inside(x) && values[x] >= minValue) {
            n++;
            x += step;
        }
        if (n > maxBand) return c;
    }
    return -1;
}

}  // namespace

int CImageUtility::Krio_FindLeftRight(unsigned char* pImage, int w, int h, int nCharWidth, int nCharHeight,
                                      CRect rect, int& nLeft, int& nRight)
{
    nLeft = 0;
    nRight = w;
    if (w < 1) return 1;
    std::vector<int> len(w);
    // Band rows 0 and width, as the callers of this form rely on.
    Krio_AnalyseWave(pImage, w, h, 0, w, len.data());
    // Bands need runs of 1.5 character heights and a width over the larger of 3 and a fifth of the
    // character width. Both searches start from the rect's middle column, clamped to the image.
    int minRun = (int)(1.5 * nCharHeight);
    double maxBand = std::max(3.0, 0.2 * nCharWidth);
    int mid = std::min(std::max((rect.left + rect.right) / 2, 0), w - 1);
    int l = FirstWideBand(len.data(), mid, 0, -1, minRun, maxBand);
    if (l >= 0) nLeft = l;
    int r = FirstWideBand(len.data(), mid, w, 1, minRun, maxBand);
    if (r >= 0) nRight = r;
    return 1;
}

int CImageUtility::Krio_FindTopBottom(unsigned char* pImage, int w, int h, int nCharWidth, int nCharHeight,
                                      CRect rect, int& nTop, int& nBottom)
{
    (void)nCharWidth;
    nTop = 0;
    nBottom = h;
    if (h < 1) return 1;
    std::vector<int> len(h);
    int c = (rect.left + rect.right) / 2;
    // Passing the middle column as both nLow and nHigh keeps only row runs that straddle it; a row
    // counts when its run exceeds a third of the rect width.
    Krio_AnalyseWaveVer(pImage, w, h, c, c, len.data());
    int minRun = (rect.right - rect.left) / 3;
    // A band of such rows must be more than 0.15 character heights deep, and at least 3: height 40
    // gives 6.
    double maxBand = std::max(3.0, 0.15 * nCharHeight);
    int mid = std::min(std::max((rect.top + rect.bottom) / 2, 0), h - 1);
    int t = FirstWideBand(len.data(), mid, 0, -1, minRun, maxBand);
    if (t >= 0) nTop = t;
    int b = FirstWideBand(len.data(), mid, h, 1, minRun, maxBand);
    if (b >= 0) nBottom = b;
    return 1;
}

int CImageUtility::Krio_FindLeftRight_FULL(int* pCounts, int nMaxBand, int nMinCount, int left, int right,
                                           int& nLeft, int& nRight)
{
    nLeft = left;
    nRight = right;
    if (right <= left) return 1;
    // The searches start at (left+right)/2.5 and 2(left+right)/3, clamped into [left, right-1]:
    // left 0 and right 300 give 120 and 200. The left walk may reach left itself; the right one
    // stops before right.
    int startL = (int)((left + right) / 2.5);
    int startR = 2 * (left + right) / 3;
    startL = std::min(std::max(startL, left), right - 1);
    startR = std::min(std::max(startR, left), right - 1);
    int l = FirstWideBand(pCounts, startL, left, -1, nMinCount, nMaxBand);
    if (l >= 0) nLeft = l;
    int r = FirstWideBand(pCounts, startR, right, 1, nMinCount, nMaxBand);
    if (r >= 0) nRight = r;
    return 1;
}
