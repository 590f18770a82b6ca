// The library's one general sort: stable (elements with equal keys keep
// their input order), elements moved as raw bytes. Used wherever a list is
// sorted with a comparison function, so that results do not depend on the
// C library's qsort.
#ifndef MYMFC_MYSORT_H
#define MYMFC_MYSORT_H

#include <cstddef>

void MyQsort(void* base, size_t count, size_t width, int (*compare)(const void*, const void*));

#endif
