// The classifier kernels built with the FMA instruction set (x86 only: the
// build gives this file -mfma), where std::fma is one instruction and the
// side-by-side sums become vector operations.
#include "NetKernels.h"

#if defined(__FMA__)
#define NETKERNELS_NS fused
#include "NetKernelsBody.h"
#endif
