#include "MySort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Odd-sized element (7 bytes, no alignment) with a key and its input position.
struct Packed {
  unsigned char key;
  unsigned char pos[2];
  unsigned char pad[4];
};
static_assert(sizeof(Packed) == 7, "odd element width");

int ComparePackedKey(const void* a, const void* b) {
  int ka = static_cast<const Packed*>(a)->key, kb = static_cast<const Packed*>(b)->key;
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

int Pos(const Packed& p) { return p.pos[0] | (p.pos[1] << 8); }

int CompareIntDesc(const void* a, const void* b) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x > y ? -1 : (x < y ? 1 : 0);
}

// Sorting by key with many repeats must equal the stable order: by key, and
// by input position among equal keys.
TEST(MyQsort, OrdersByKeyAndKeepsInputOrderAmongEqualKeys) {
  std::mt19937 rng(12345);
  // 2339 and 2340 elements of 7 bytes: the last count whose merge scratch
  // (n / 2 + 1 elements) fits the sort's 8192 bytes on the stack, and the first that does not.
  const size_t sizes[] = {0, 1, 2, 3, 15, 16, 17, 33, 100, 1000, 2339, 2340, 5000};
  const int keyRanges[] = {1, 3, 50};
  for (size_t n : sizes) {
    for (int range : keyRanges) {
      std::vector<Packed> v(n);
      for (size_t i = 0; i < n; i++) {
        v[i].key = static_cast<unsigned char>(rng() % range);
        v[i].pos[0] = static_cast<unsigned char>(i & 0xFF);
        v[i].pos[1] = static_cast<unsigned char>(i >> 8);
        std::memset(v[i].pad, 0xA5, sizeof(v[i].pad));
      }
      std::vector<Packed> expected = v;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Packed& a, const Packed& b) { return a.key < b.key; });
      MyQsort(v.data(), n, sizeof(Packed), ComparePackedKey);
      for (size_t i = 0; i < n; i++) {
        ASSERT_EQ(v[i].key, expected[i].key) << "n " << n << " range " << range << " at " << i;
        ASSERT_EQ(Pos(v[i]), Pos(expected[i])) << "n " << n << " range " << range << " at " << i;
        ASSERT_EQ(v[i].pad[3], 0xA5);
      }
    }
  }
}

TEST(MyQsort, SortedAndReverseInputs) {
  std::vector<int> up(1000), down(1000);
  for (int i = 0; i < 1000; i++) {
    up[i] = i;
    down[i] = 999 - i;
  }
  MyQsort(up.data(), up.size(), sizeof(int), CompareIntDesc);
  MyQsort(down.data(), down.size(), sizeof(int), CompareIntDesc);
  for (int i = 0; i < 1000; i++) {
    ASSERT_EQ(up[i], 999 - i);
    ASSERT_EQ(down[i], 999 - i);
  }
}

}  // namespace
