// Dynamic array of bytes (8-bit unsigned).
#ifndef MYMFC_BYTEARRAY_H
#define MYMFC_BYTEARRAY_H

#include "TypedArray.h"

extern template class CTypedArray<BYTE, true>;

class CByteArray : public CTypedArray<BYTE, true> {};

#endif
