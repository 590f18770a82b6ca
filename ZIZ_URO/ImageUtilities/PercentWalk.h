// Helpers shared by the grey-statistics, binarisation and memo sources of
// the image utilities: region clipping and the dark-tail percentile walk.
#ifndef ZOR_PERCENTWALK_H
#define ZOR_PERCENTWALK_H

namespace imageutil {

// Clips [start, end) to [0, size); an empty result becomes the whole axis.
inline void ClipWithFallback(int& start, int& end, int size)
{
    int s = start > 0 ? start : 0;
    int e = end < size ? end : size;
    if (e <= s) {
        s = 0;
        e = size;
    }
    start = s;
    end = e;
}

// Dark-tail walk of a 256-bin histogram: the first bin of 1..253 whose
// cumulative count exceeds T (254 when none does), moved to the nearer bin
// boundary. Bin 255 is never read.
inline int DarkTailBin(const int* H, int T)
{
    int c = H[0];
    int k;
    for (k = 1; k <= 253; k++) {
        c += H[k];
        if (c > T) break;
    }
    if (k > 253) k = 254;  // ran out: c is the sum of H[0..253]
    return (c - T > T - (c - H[k])) ? k - 1 : k;
}

}  // namespace imageutil

#endif
