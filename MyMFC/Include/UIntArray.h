// Dynamic array of unsigned ints. It checks no index or count: callers keep them in range.
#ifndef MYMFC_UINTARRAY_H
#define MYMFC_UINTARRAY_H

#include "TypedArray.h"

extern template class CTypedArray<UINT, false>;

class CUIntArray : public CTypedArray<UINT, false> {};

#endif
