// Binary images of the plate locator: contrast stretch, dark-ink and
// light-ink binarisation on the sampling grid (ink 0, background 255), and
// two further clean-up filters of the unit.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qeLPRLocatePlate.h"

int CLocatePlate::FilterExpansionsprings(unsigned char* image, int w, int h, float darkFraction,
                                         float brightFraction) {
  // Only the pixels with even x below w - 2 and even y below h - 2 are used.
  int hist[256] = {0};
  int total = 0;
  for (int y = 0; y < h - 2; y += 2) {
    const unsigned char* row = image + static_cast<long>(y) * w;
    for (int x = 0; x < w - 2; x += 2) {
      hist[row[x]]++;
      total++;
    }
  }
  if (total < 1) total = 1;
  const float fTotal = static_cast<float>(total);

  int bright = 64;
  int sum = 0;
  for (int v = 255; v >= 1; v--) {
    sum += hist[v];
    if (static_cast<float>(sum) / fTotal > brightFraction) {
      bright = v < 64 ? 64 : v;
      break;
    }
  }

  int dark = -1;
  sum = 0;
  for (int v = 0; v <= 255; v++) {
    sum += hist[v];
    if (static_cast<float>(sum) / fTotal > darkFraction) {
      dark = v;
      break;
    }
  }
  if (dark >= 1 && dark <= 254 && h > 2) {
    for (int y = 0; y < h - 2; y += 2) {
      unsigned char* row = image + static_cast<long>(y) * w;
      for (int x = 0; x < w - 2; x += 2) row[x] = row[x] > dark ? static_cast<unsigned char>(row[x] - dark) : 0;
    }
  }

  // Too much pure white: no stretch (the dark cut stays applied).
  if (bright == 255) return 0;

  unsigned char table[256];
  const float fBright = static_cast<float>(bright);
  for (int v = 0; v < 256; v++) {
    float t = static_cast<float>(v) / fBright * 255.0f;
    table[v] = t > 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(t));
  }
  for (int y = 0; y < h - 2; y += 2) {
    unsigned char* row = image + static_cast<long>(y) * w;
    for (int x = 0; x < w - 2; x += 2) row[x] = table[row[x]];
  }
  return 1;
}

void CLocatePlate::MonoImage(unsigned char* src, int w, int h, int window, int threshold, int stepX, int stepY,
                             unsigned char* dst) {
  std::memset(dst, 255, static_cast<size_t>(w) * static_cast<size_t>(h > 0 ? h : 0));
  const int W = window;
  const int n = W / stepX;
  if (w < 2 * W) return;
  for (int y = 0; y < h; y += stepY) {
    const unsigned char* s = src + static_cast<long>(y) * w;
    unsigned char* d = dst + static_cast<long>(y) * w;
    int L = 0, R = 0;
    for (int x = 0; x < W; x += stepX) {
      L += s[x];
      R += s[W + x];
    }
    // Ink where both row neighbourhoods are brighter than the pixel by more than T.
    for (int x = W; x < w - W; x += stepX) {
      int c = s[x];
      int m = L < R ? L : R;
      if (m - n * (c + threshold) > 0) d[x] = 0;
      L += c - s[x - W];
      R += s[x + W] - c;
    }
  }
}

void CLocatePlate::MonoRawImage(unsigned char* src, int w, int h, int window, int threshold, int stepX,
                                int stepY, unsigned char* dst) {
  MonoImage(src, w, h, window - (window % 2), threshold, stepX, stepY, dst);
}

void CLocatePlate::MonoImageWhite(unsigned char* src, long w, long h, int threshold, int window, int stepX,
                                  int stepY, unsigned char* dst) {
  std::memset(dst, 255, static_cast<size_t>(w > 0 && h > 0 ? w * h : 0));
  const long half = window / 2;
  const long W2 = 2 * half, W4 = 4 * half;
  const int t2 = threshold / 2, t4 = threshold / 4;
  const long sx = stepX, sy = stepY;
  const long n = sx > 0 ? W4 / sx : 0;
  long e = w - W2 - sx;
  const long E = (e / 2) * 2;
  // The window must fit the image and hold at least one sample.
  if (h <= 11 || w - 1 <= W4 || n < 1 || sx < 1 || sy < 1) return;

  // Quotients of the full-window sums without a division per sample: entry
  // k is k / n for 0 <= k <= 255 n, built by counting. A step that divides
  // the window keeps every sum in that range (n samples of 0..255); any
  // other sum is divided as it stands, so every input gives what S / n gives.
  const long maxSum = 255 * n;
  std::unique_ptr<unsigned char[]> quotient(new unsigned char[static_cast<size_t>(maxSum) + 1]);
  for (long k = 0, q = 0, r = 0; k <= maxSum; k++) {
    quotient[static_cast<size_t>(k)] = static_cast<unsigned char>(q);
    if (++r == n) {
      r = 0;
      q++;
    }
  }

  unsigned char* m = new unsigned char[w]();
  for (long y = sy; y < h - sy; y += sy) {
    const unsigned char* s = src + y * w;
    unsigned char* d = dst + y * w;

    // Running row means: growing window on the left, full window in the
    // middle, shrinking window on the right.
    long S = 0;
    long x = 0;
    for (; x < W2; x += sx) S += s[x];
    long c = half + 1;
    for (long p = W2; p < W4; p += sx, c++) {
      S += s[x];
      x += sx;
      m[p - W2] = static_cast<unsigned char>(S / (c < 1 ? 1 : c));
    }
    for (long p = W2; p < E; p += sx) {
      S = S - s[p - W2] + s[p + W2];
      m[p] = S >= 0 && S <= maxSum ? quotient[static_cast<size_t>(S)] : static_cast<unsigned char>(S / n);
    }
    c = n;
    for (long p = E; p < w - sx; p += sx, c--) {
      m[p] = static_cast<unsigned char>(S / (c < 1 ? 1 : c));
      S -= s[p];
    }

    if (m[0] < s[0] - t4) d[0] = 0;

    bool run = false;
    int m0 = 0, v = 0;
    for (long xx = sx; xx < w - sx; xx += sx) {
      const int cv = s[xx];
      const int mx = m[xx];
      const int L = s[xx - sx];
      if (!run) {
        if (mx > cv - t4) continue;
        if (std::abs(L - cv) < t4) {
          d[xx] = d[xx - sx];
          continue;
        }
        if (mx > cv - t2) continue;
        m0 = mx;
        v = mx < t2 ? mx : mx - t2;
        run = true;
      }
      // A light stroke: mark its edges and carry the decision across flat parts.
      if (mx > cv - t2) {
        d[xx] = 255;
      } else if (cv >= v && cv >= L - 3 * t2) {
        d[xx] = std::abs(L - cv) >= t4 ? 0 : d[xx - sx];
      } else {
        d[xx] = 255;
        if (s[xx - w] < m0 && s[xx + w] < m0) run = false;
      }
    }
  }
  delete[] m;
}

int NormalizeHis(unsigned char* src, int w, int h, unsigned char* dst, int percent) {
  long nPix = static_cast<long>(w) * h;
  int hist[256] = {0};
  for (long i = 0; i < nPix; i++) hist[src[i]]++;
  const long cut = static_cast<long>(percent) * w * h / 100;

  int low = 255;
  long sum = 0;
  for (int v = 0; v <= 254; v++) {
    sum += hist[v];
    if (sum > cut) {
      low = v;
      break;
    }
  }
  int high = 0;
  sum = 0;
  for (int v = 255; v >= 1; v--) {
    sum += hist[v];
    if (sum > cut) {
      high = v;
      break;
    }
  }
  if (low == high) {
    low = 255;
    for (int v = 0; v <= 254; v++)
      if (hist[v] > 0) {
        low = v;
        break;
      }
    high = 0;
    for (int v = 255; v >= 1; v--)
      if (hist[v] > 0) {
        high = v;
        break;
      }
    if (low == high) return 0;
  }

  unsigned char table[256];
  for (int v = 0; v < 256; v++) {
    if (v < low)
      table[v] = 0;
    else if (v > high)
      table[v] = 255;
    else
      table[v] = static_cast<unsigned char>(254u * static_cast<unsigned int>(v - low) /
                                            static_cast<unsigned int>(high - low));
  }
  for (long i = 0; i < nPix; i++) dst[i] = table[src[i]];
  return 1;
}

void CLocatePlate::RemovePixels(unsigned char* src, int w, int h, double edgeThreshold, double runThreshold,
                                double edgeCount, int rowStep, unsigned char*& dst) {
  delete[] dst;
  dst = nullptr;
  long nPix = (w > 0 && h > 0) ? static_cast<long>(w) * h : 0;
  dst = new unsigned char[nPix > 0 ? nPix : 1];
  if (nPix > 0) std::memcpy(dst, src, static_cast<size_t>(nPix));
  if (rowStep < 1) rowStep = 1;

  for (int y = 0; y < h; y += rowStep) {
    unsigned char* p = dst + static_cast<long>(y) * w;
    int start = -1, run = 0, edges = 0;
    // Zeroes the stretch from start up to (not including) x - run.
    auto cut = [&](int x) {
      for (int i = start; i < x - run; i++) p[i] = 0;
      start = -1;
      run = 0;
      edges = 0;
    };
    for (int x = 0; x <= w - 2; x++) {
      if (start < 0) start = x;
      int d = std::abs(p[x] - p[x + 1]);
      if (d > edgeThreshold) {
        if (run >= runThreshold) {
          cut(x);
        } else {
          edges += 1;
          if (edges >= edgeCount)
            cut(x);
          else
            run = 0;
        }
      } else {
        run = p[x] > 50 ? run + 1 : 0;
      }
    }
  }
}
