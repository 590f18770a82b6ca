/*
 * Explicitly instantiates CTypedArray for WORD, with true as its second argument.
 */
#include "WordArray.h"

template class CTypedArray<WORD, true>;
