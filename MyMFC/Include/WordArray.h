// Dynamic array of 16-bit unsigned words.
#ifndef MYMFC_WORDARRAY_H
#define MYMFC_WORDARRAY_H

#include "TypedArray.h"

extern template class CTypedArray<WORD, true>;

class CWordArray : public CTypedArray<WORD, true> {};

#endif
