/*
 * Explicitly instantiates CTypedArray for void pointers, with true as its second argument.
 */
#include "PtrArray.h"

template class CTypedArray<void*, true>;
