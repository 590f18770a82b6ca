/*
 * Chooses the kernel set at run time: the fused build only when it is compiled in and the
 * processor reports FMA, otherwise the plain build.
 */
#include "NetKernels.h"

namespace netkernels {

namespace plain {
extern const Kernels kKernels;
}
#if defined(ZOR_FMA_KERNELS)
namespace fused {
extern const Kernels kKernels;
}
#endif

const Kernels& Plain() { return plain::kKernels; }

const Kernels* Fused() {
#if defined(ZOR_FMA_KERNELS)
  // The processor is queried once, on the first call; later calls reuse the stored answer.
  static const bool usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
  }();
  return usable ? &fused::kKernels : nullptr;
#else
  return nullptr;
#endif
}

const Kernels& Chosen() {
  static const Kernels* chosen = Fused() != nullptr ? Fused() : &Plain();
  return *chosen;
}

}  // namespace netkernels
