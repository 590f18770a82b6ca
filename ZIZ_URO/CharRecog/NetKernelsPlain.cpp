// The classifier kernels as the target's default instruction set builds
// them (on a baseline x86-64 target std::fma is the maths library's).
#include "NetKernels.h"

#define NETKERNELS_NS plain
#include "NetKernelsBody.h"
