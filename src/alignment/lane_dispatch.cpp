// Chooses the lane kernel: the widest compiled one whose instructions the
// processor runs. Each x86 kernel needs what its target is compiled for.
#include "hwy/detect_targets.h"

#include "alignment/lane_kernel.h"

namespace lane_search {

bool ProcessorRuns(const LaneKernel& kernel) {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
  // Also tells whether the system saves the wider registers: a processor
  // with AVX under a system that does not enable it reports no AVX here.
  __builtin_cpu_init();
  const bool ssse3 = __builtin_cpu_supports("ssse3");
  const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2");
  const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2");
  const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  switch (kernel.target) {
    case HWY_AVX3:
      return avx512;
    case HWY_AVX2:
      return avx2;
    case HWY_SSE4:
      return sse4;
    case HWY_SSSE3:
      return ssse3;
    default:
      break;
  }
#endif
  // The target the compiler builds for: every processor the program is for.
  return kernel.target == HWY_STATIC_TARGET;
}

const LaneKernel* ChosenLaneKernel() {
  static const LaneKernel* const chosen = []() -> const LaneKernel* {
    for (const LaneKernel& kernel : CompiledLaneKernels()) {
      if (ProcessorRuns(kernel)) return kernel.narrow_lanes() > 1 ? &kernel : nullptr;
    }
    return nullptr;
  }();
  return chosen;
}

}  // namespace lane_search
