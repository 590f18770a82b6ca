// Dynamic array of untyped pointers; it owns the pointer slots, never the pointees.
#ifndef MYMFC_PTRARRAY_H
#define MYMFC_PTRARRAY_H

#include "TypedArray.h"

extern template class CTypedArray<void*, true>;

class CPtrArray : public CTypedArray<void*, true> {};

#endif
