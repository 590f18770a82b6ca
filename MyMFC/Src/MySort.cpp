#include "MySort.h"

#include <cstddef>
#include <cstring>

namespace {

typedef int (*CompareFn)(const void*, const void*);

const size_t kStackScratch = 8192;

// Stable insertion sort of n elements; scratch holds one element.
void InsertionSort(char* base, size_t n, size_t width, CompareFn compare, char* scratch) {
  for (size_t i = 1; i < n; i++) {
    char* cur = base + i * width;
    if (compare(cur - width, cur) <= 0) continue;
    std::memcpy(scratch, cur, width);
    size_t j = i;
    while (j > 0 && compare(base + (j - 1) * width, scratch) > 0) j--;
    std::memmove(base + (j + 1) * width, base + j * width, (i - j) * width);
    std::memcpy(base + j * width, scratch, width);
  }
}

// Stable top-down merge sort; tmp holds at least (n / 2 + 1) elements.
void MergeSort(char* base, size_t n, size_t width, CompareFn compare, char* tmp) {
  if (n <= 16) {
    InsertionSort(base, n, width, compare, tmp);
    return;
  }
  size_t half = n / 2;
  char* right = base + half * width;
  MergeSort(base, half, width, compare, tmp);
  MergeSort(right, n - half, width, compare, tmp);
  if (compare(right - width, right) <= 0) return;  // halves already in order

  // Merge the left half (moved to tmp) and the right half back into base.
  // The write position never passes the right half's read position.
  std::memcpy(tmp, base, half * width);
  char* l = tmp;
  char* lEnd = tmp + half * width;
  char* r = right;
  char* rEnd = base + n * width;
  char* out = base;
  while (l < lEnd && r < rEnd) {
    if (compare(l, r) <= 0) {  // left first among equals: stable
      std::memcpy(out, l, width);
      l += width;
    } else {
      std::memcpy(out, r, width);
      r += width;
    }
    out += width;
  }
  if (l < lEnd) std::memcpy(out, l, static_cast<size_t>(lEnd - l));
}

}  // namespace

void MyQsort(void* base, size_t count, size_t width, int (*compare)(const void*, const void*)) {
  if (base == nullptr || count < 2 || width == 0) return;
  // Scratch of the merges: on the stack when it is small, as for most rows
  // of characters.
  const size_t need = (count / 2 + 1) * width;
  alignas(alignof(std::max_align_t)) char local[kStackScratch];
  char* tmp = need <= sizeof(local) ? local : new char[need];
  MergeSort(static_cast<char*>(base), count, width, compare, tmp);
  if (tmp != local) delete[] tmp;
}
