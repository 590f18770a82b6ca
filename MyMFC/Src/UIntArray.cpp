/*
 * Explicitly instantiates CTypedArray for UINT, with false as its second argument.
 */
#include "UIntArray.h"

template class CTypedArray<UINT, false>;
