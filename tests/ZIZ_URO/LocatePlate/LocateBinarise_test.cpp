// Contrast stretch and binarisations of the locator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "qeLPRLocatePlate.h"

namespace {

typedef std::vector<unsigned char> Bytes;

TEST(FilterExpansionsprings, PureWhiteStopsTheStretchButKeepsTheDarkCut) {
  CLocatePlate lp;
  // 10 x 10: the grid is the 4 x 4 pixels of even x and y below 8.
  Bytes img(100, 77);
  for (int y = 0; y < 8; y += 2)
    for (int x = 0; x < 8; x += 2) img[y * 10 + x] = 100;
  img[0] = 255;  // 1 of 16 grid pixels: more than 5 % pure white
  EXPECT_EQ(lp.FilterExpansionsprings(img.data(), 10, 10, 0.02f, 0.05f), 0);
  EXPECT_EQ(img[0], 155);
  EXPECT_EQ(img[2], 0);   // 100 - dark cut 100
  EXPECT_EQ(img[1], 77);  // off the grid
  EXPECT_EQ(img[9 * 10 + 8], 77);
}

TEST(FilterExpansionsprings, DarkImageGainIsCappedByTheFloorOfSixtyFour) {
  CLocatePlate lp;
  Bytes img(100, 77);
  int k = 0;
  for (int y = 0; y < 8; y += 2)
    for (int x = 0; x < 8; x += 2) img[y * 10 + x] = (k++ % 2) ? 50 : 20;
  EXPECT_EQ(lp.FilterExpansionsprings(img.data(), 10, 10, 0.02f, 0.05f), 1);
  // Dark cut 20, bright cut max(50, 64) = 64: 50 -> 30 -> 30 / 64 * 255.
  EXPECT_EQ(img[0], 0);
  EXPECT_EQ(img[2], 119);
  EXPECT_EQ(img[1], 77);
}

// The cuts on their edges, with the pass's fractions 0.02 and 0.05 on a
// 22 x 22 image: its grid (even x and y below 20) holds 100 pixels, filled
// in row order with runs of one value each. A cut needs its fraction to be
// exceeded: 2 dark or 5 bright pixels of 100 are not enough.
TEST(FilterExpansionsprings, CutsOnTheirEdges) {
  struct Run {
    int count, value, expected;
  };
  struct Case {
    const char* name;
    std::vector<Run> runs;
    int result;
  };
  const Case cases[] = {
      // Dark cut 30 (not 10), bright cut 150 (not 200): p -> (p - 30) / 150 x 255.
      {"fractions reached, not exceeded",
       {{2, 10, 0}, {1, 30, 0}, {91, 100, 119}, {1, 150, 204}, {5, 200, 255}},
       1},
      {"dark cut 1 is subtracted", {{3, 1, 0}, {97, 100, 252}}, 1},
      // More than 5 % pure white: no stretch, the dark cut 254 still subtracted.
      {"dark cut 254 is subtracted", {{3, 254, 0}, {97, 255, 1}}, 0},
      {"dark cut 255 is not", {{100, 255, 255}}, 0},
  };
  const int w = 22, h = 22;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes img(w * h, 77);
    std::vector<int> want(w * h, 77);
    int k = 0;
    for (const Run& r : c.runs)
      for (int i = 0; i < r.count; i++, k++) {
        const int at = (k / 10) * 2 * w + (k % 10) * 2;
        img[at] = static_cast<unsigned char>(r.value);
        want[at] = r.expected;
      }
    ASSERT_EQ(k, 100);
    CLocatePlate lp;
    EXPECT_EQ(lp.FilterExpansionsprings(img.data(), w, h, 0.02f, 0.05f), c.result);
    EXPECT_EQ(std::vector<int>(img.begin(), img.end()), want);
  }
}

TEST(MonoImage, InkWhereBothSidesAreBrighter) {
  CLocatePlate lp;
  const int w = 16, h = 4;
  Bytes src(w * h, 200);
  src[0 * w + 8] = 100;  // dark dot: ink
  src[1 * w + 8] = 100;  // the same dot off the sampled rows
  for (int x = 8; x < w; x++) src[2 * w + x] = 100;  // step edge: darker than one side only
  Bytes dst(w * h, 7);
  lp.MonoImage(src.data(), w, h, 4, 10, 1, 2, dst.data());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) EXPECT_EQ(dst[y * w + x], (y == 0 && x == 8) ? 0 : 255) << x << "," << y;

  // Rows of exactly twice the window evaluate nothing.
  Bytes tight(8, 200);
  tight[4] = 0;
  Bytes out(8, 7);
  lp.MonoImage(tight.data(), 8, 1, 4, 10, 1, 1, out.data());
  EXPECT_EQ(out, Bytes(8, 255));
}

TEST(MonoImage, RawFormRoundsTheWindowDownToEven) {
  CLocatePlate lp;
  const int w = 14;
  Bytes src(w, 200);
  src[4] = 100;
  Bytes a(w), b(w);
  lp.MonoRawImage(src.data(), w, 1, 5, 10, 1, 1, a.data());
  lp.MonoImage(src.data(), w, 1, 4, 10, 1, 1, b.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[4], 0);
}

TEST(MonoImageWhite, LightBarBecomesInkOnTheGrid) {
  CLocatePlate lp;
  const int w = 40, h = 20;
  Bytes src(w * h, 50);
  for (int y = 0; y < h; y++)
    for (int x = 20; x <= 25; x++) src[y * w + x] = 150;
  Bytes dst(w * h, 7);
  lp.MonoImageWhite(src.data(), w, h, 20, 4, 2, 2, dst.data());
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      bool sampled = (y % 2 == 0) && y >= 2 && y < h - 2 && (x % 2 == 0);
      // The rising edge opens a run; the flat bar repeats the decision.
      bool ink = sampled && x >= 20 && x <= 24;
      EXPECT_EQ(dst[y * w + x], ink ? 0 : 255) << x << "," << y;
    }
  }
}

TEST(MonoImageWhite, TooSmallImagesStayBlank) {
  CLocatePlate lp;
  Bytes src(40 * 11, 50);
  for (int y = 0; y < 11; y++) src[y * 40 + 20] = 200;
  Bytes dst(40 * 11, 7);
  lp.MonoImageWhite(src.data(), 40, 11, 20, 4, 2, 2, dst.data());
  EXPECT_EQ(dst, Bytes(40 * 11, 255));

  // Window wider than the image allows.
  Bytes wide(9 * 20, 50), out(9 * 20, 7);
  lp.MonoImageWhite(wide.data(), 9, 20, 20, 4, 2, 2, out.data());
  EXPECT_EQ(out, Bytes(9 * 20, 255));
}

// The light-ink binarisation written as plainly as it is defined: a
// division for every running mean. The locator's own must give the same
// bytes for any image and any settings, valid or not.
void PlainMonoImageWhite(const unsigned char* src, long w, long h, int threshold, int window, int stepX, int stepY,
                         unsigned char* dst) {
  std::memset(dst, 255, static_cast<size_t>(w > 0 && h > 0 ? w * h : 0));
  const long half = window / 2, W2 = 2 * half, W4 = 4 * half;
  const int t2 = threshold / 2, t4 = threshold / 4;
  const long sx = stepX, sy = stepY;
  const long n = sx > 0 ? W4 / sx : 0;
  const long E = ((w - W2 - sx) / 2) * 2;
  if (h <= 11 || w - 1 <= W4 || n < 1 || sx < 1 || sy < 1) return;
  std::vector<unsigned char> m(static_cast<size_t>(w), 0);
  for (long y = sy; y < h - sy; y += sy) {
    const unsigned char* s = src + y * w;
    unsigned char* d = dst + y * w;
    long S = 0, x = 0;
    for (; x < W2; x += sx) S += s[x];
    long c = half + 1;
    for (long p = W2; p < W4; p += sx, c++) {
      S += s[x];
      x += sx;
      m[p - W2] = static_cast<unsigned char>(S / (c < 1 ? 1 : c));
    }
    for (long p = W2; p < E; p += sx) {
      S = S - s[p - W2] + s[p + W2];
      m[p] = static_cast<unsigned char>(S / n);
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
      const int cv = s[xx], mx = m[xx], L = s[xx - sx];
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
}

TEST(MonoImageWhite, SameBytesAsDividingForEveryRunningMean) {
  // Settings of the configuration (window 24, steps 2) and others, some with
  // steps that do not divide the window (their running sums leave 0 .. 255 n);
  // images from flat to noisy, extremes included.
  struct Setting {
    int threshold, window, stepX, stepY;
  };
  const Setting settings[] = {{20, 24, 2, 2}, {20, 24, 1, 1}, {20, 24, 3, 2}, {20, 24, 5, 1}, {20, 4, 2, 2},
                              {7, 10, 4, 3},  {40, 32, 7, 2}, {1, 2, 1, 1},   {255, 24, 2, 2}};
  const int sizes[][2] = {{60, 14}, {97, 23}, {160, 40}};
  std::mt19937 rng(2024);
  for (const Setting& st : settings)
    for (const auto& size : sizes)
      for (int kind = 0; kind < 5; kind++) {
        const int w = size[0], h = size[1];
        Bytes src(static_cast<size_t>(w) * h);
        for (int i = 0; i < w * h; i++) {
          const unsigned r = rng();
          src[i] = kind == 0   ? static_cast<unsigned char>(r)                        // noise
                   : kind == 1 ? static_cast<unsigned char>((r & 1) ? 255 : 0)        // extremes
                   : kind == 2 ? static_cast<unsigned char>(60 + (i % w > w / 2) * 120 + r % 9)  // a light half
                   : kind == 3 ? static_cast<unsigned char>(255 - r % 4)              // near white
                               : static_cast<unsigned char>(r % 8 ? 250 : 100 + r % 150);  // dips in white
        }
        Bytes want(src.size(), 7), got(src.size(), 7);
        PlainMonoImageWhite(src.data(), w, h, st.threshold, st.window, st.stepX, st.stepY, want.data());
        CLocatePlate lp;
        lp.MonoImageWhite(src.data(), w, h, st.threshold, st.window, st.stepX, st.stepY, got.data());
        EXPECT_EQ(got, want) << "window " << st.window << " steps " << st.stepX << "," << st.stepY << " size " << w
                             << "x" << h << " image " << kind;
      }
}

TEST(NormalizeHis, FlatImageIsLeftAloneAndTheHighCutMapsTo254) {
  Bytes flat(50, 90), dst(50, 7);
  EXPECT_EQ(NormalizeHis(flat.data(), 10, 5, dst.data(), 5), 0);
  EXPECT_EQ(dst, Bytes(50, 7));

  Bytes src;
  src.insert(src.end(), 51, 10);
  src.insert(src.end(), 48, 200);
  src.push_back(201);
  src.push_back(250);
  Bytes out(src.size());
  // cut = 2 % of 101 pixels = 2: low 10, high 200.
  EXPECT_EQ(NormalizeHis(src.data(), 101, 1, out.data(), 2), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[51], 254);
  EXPECT_EQ(out[99], 255);
  EXPECT_EQ(out[100], 255);
}

TEST(RemovePixels, ClearsTheNoisyStretchBeforeABrightRun) {
  CLocatePlate lp;
  Bytes src = {60, 10, 60, 10, 60, 200, 200, 200, 200, 20};
  unsigned char* dst = new unsigned char[3];  // replaced by the call
  lp.RemovePixels(src.data(), 10, 1, 40.0, 3.0, 10.0, 1, dst);
  EXPECT_EQ(Bytes(dst, dst + 10), (Bytes{0, 0, 0, 0, 0, 200, 200, 200, 200, 20}));
  EXPECT_EQ(src[0], 60);
  delete[] dst;
}

}  // namespace
