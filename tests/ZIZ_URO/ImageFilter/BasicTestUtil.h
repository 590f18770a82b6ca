// Shared fixtures of the filter tests: random images, a brute-force box
// mean and a memo cache that deletes its records.
#ifndef ZOR_TESTS_IMAGEFILTER_BASICTESTUTIL_H
#define ZOR_TESTS_IMAGEFILTER_BASICTESTUTIL_H

#include <random>
#include <vector>

#include "ImageFilter.h"

namespace filtertest {

using Image = std::vector<unsigned char>;

inline Image RandomImage(int w, int h, unsigned seed, int lo = 0, int hi = 255)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(lo, hi);
    Image img(static_cast<size_t>(w) * h);
    for (auto& p : img) p = static_cast<unsigned char>(dist(gen));
    return img;
}

inline Image Uniform(int w, int h, unsigned char v) { return Image(static_cast<size_t>(w) * h, v); }

// Box mean of radius r by direct summation over the clipped window; a
// window of 2r + 1 >= w or >= h leaves the image as it is.
inline Image BruteBoxMean(const Image& src, int w, int h, int r)
{
    if (r < 0 || 2 * r + 1 >= w || 2 * r + 1 >= h) return src;
    Image out(src.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int sum = 0, cnt = 0;
            for (int yy = y - r; yy <= y + r; yy++)
                for (int xx = x - r; xx <= x + r; xx++)
                    if (yy >= 0 && yy < h && xx >= 0 && xx < w) {
                        sum += src[yy * w + xx];
                        cnt++;
                    }
            out[y * w + x] = static_cast<unsigned char>(sum / cnt);
        }
    return out;
}

// Memo array that owns its records, as the utility object's caches do.
struct Cache {
    CArray<DATAAVERGRAY*, DATAAVERGRAY*> arr;
    ~Cache()
    {
        for (int i = 0; i < arr.GetSize(); i++) delete arr[i];
    }
};

} // namespace filtertest

#endif
