// Dynamic array of 32-bit unsigned words, and CDWordArrayEX, the variant that
// empties itself on construction and destruction (id lists of the text lines).
#ifndef MYMFC_DWORDARRAY_H
#define MYMFC_DWORDARRAY_H

#include "TypedArray.h"

extern template class CTypedArray<DWORD, true>;

class CDWordArray : public CTypedArray<DWORD, true> {};

class CDWordArrayEX : public CDWordArray {
 public:
  CDWordArrayEX() { SetSize(0, -1); }
  ~CDWordArrayEX() { SetSize(0, -1); }
};

#endif
