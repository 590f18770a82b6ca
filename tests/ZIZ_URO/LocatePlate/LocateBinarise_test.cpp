// Contrast stretch and binarisations of the locator.
#include <gtest/gtest.h>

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
