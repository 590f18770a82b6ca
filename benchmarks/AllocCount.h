// Allocation counter of the frame-rate benchmark: AllocCount.cpp replaces
// the C library's allocation functions in the benchmark program (and so in
// everything it runs: operator new, OpenCV, the standard library) with ones
// that count the calls and the bytes asked for, then forward to the C
// library's own. Linked into that benchmark only.
#ifndef BENCHMARKS_ALLOCCOUNT_H
#define BENCHMARKS_ALLOCCOUNT_H

#include <cstdint>

namespace alloccount {

struct Totals {
  uint64_t calls = 0;  // malloc, calloc, realloc and the aligned forms
  uint64_t bytes = 0;  // bytes asked for by those calls
};

// Totals since the program started.
Totals Now();

}  // namespace alloccount

#endif
