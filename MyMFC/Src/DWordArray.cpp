/*
 * Instantiates the checked 32-bit word array once, for the extern declaration in DWordArray.h.
 */
#include "DWordArray.h"

template class CTypedArray<DWORD, true>;
