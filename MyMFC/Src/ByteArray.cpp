/*
 * Instantiates the checked byte array once, for the extern declaration in ByteArray.h.
 */
#include "ByteArray.h"

template class CTypedArray<BYTE, true>;
