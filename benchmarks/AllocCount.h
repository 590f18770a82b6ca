// Allocation counter of the frame-rate benchmark: AllocCount.cpp replaces
// the C library's allocation functions in the benchmark program (and so in
// everything it runs: operator new, OpenCV, the standard library) with ones
// that count the calls and the bytes asked for, then forward to the C
// library's own. Linked into that benchmark only.
//
// It can also keep, while recording is on, the bytes and calls per call
// stack (the innermost frames outside the allocation functions), to show
// where the bytes of a frame go.
#ifndef BENCHMARKS_ALLOCCOUNT_H
#define BENCHMARKS_ALLOCCOUNT_H

#include <cstdint>
#include <cstdio>

namespace alloccount {

struct Totals {
  uint64_t calls = 0;  // malloc, calloc, realloc and the aligned forms
  uint64_t bytes = 0;  // bytes asked for by those calls
};

// Totals since the program started.
Totals Now();

// Call stacks: while on, every allocation is added to its stack's entry.
void RecordSites(bool on);
// The `top` sites with the most bytes since the last PrintSites, a site
// being the stacks that share their innermost `depth` frames (at most 8):
// each with its bytes and calls divided by `per` (e.g. the frames recorded)
// and its frames named (addr2line for the program's own symbols); then the
// entries are cleared.
void PrintSites(FILE* out, int top, int depth, double per);

}  // namespace alloccount

#endif
