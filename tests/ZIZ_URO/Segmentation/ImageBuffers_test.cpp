// The segmenter's working images are released when they are made anew.
// This program counts the array blocks alive through its own global array
// allocation functions, so it has a test program of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "Segmentation.h"

namespace {
std::atomic<long> g_liveArrays{0};
}  // namespace

void* operator new[](std::size_t size) {
  void* p = std::malloc(size > 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  ++g_liveArrays;
  return p;
}
void operator delete[](void* p) noexcept {
  if (p == nullptr) return;
  --g_liveArrays;
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }

namespace {

TEST(ImageBuffers, RemakingTheImagesReleasesThePreviousOnes) {
  std::vector<unsigned char> img(40 * 30, 100);
  CSegmentation seg;
  seg.InitMemory(img.data(), 40, 30);
  const long afterFirst = g_liveArrays.load();
  // The same size, a new shape of the same size, the segmenter's own grey image
  // as the source.
  seg.InitMemory(img.data(), 40, 30);
  EXPECT_EQ(g_liveArrays.load(), afterFirst);
  seg.RemakeMemory(img.data(), 20, 60);
  EXPECT_EQ(g_liveArrays.load(), afterFirst);
  seg.RemakeMemory(seg.m_pGray, 20, 60);
  EXPECT_EQ(g_liveArrays.load(), afterFirst);
  EXPECT_EQ(seg.m_pGrayCopy[0], 100);
  // A larger image than the arrays hold: new arrays, the old ones go.
  std::vector<unsigned char> big(50 * 40, 90);
  seg.RemakeMemory(big.data(), 50, 40);
  EXPECT_EQ(g_liveArrays.load(), afterFirst);
  EXPECT_EQ(seg.m_pGrayCopy[50 * 40 - 1], 90);
}

TEST(ImageBuffers, EmptyReleasesEveryArrayTheSegmenterHolds) {
  std::vector<unsigned char> img(40 * 30, 100);
  const long before = g_liveArrays.load();
  CSegmentation seg;
  const long constructed = g_liveArrays.load();
  seg.InitMemory(img.data(), 40, 30);
  EXPECT_EQ(g_liveArrays.load(), constructed + 4);
  seg.Empty();
  EXPECT_EQ(g_liveArrays.load(), before);
  EXPECT_EQ(seg.m_pBinaryChar, nullptr);
}

}  // namespace
