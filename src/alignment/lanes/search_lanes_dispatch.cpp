// Chooses the lane kernel: the first one in the table, the widest, whose
// instructions the processor runs and that beats the search by pass; or,
// in a build for tests and benchmarks, the one the build names.
#include "alignment/lanes/search_lanes.h"

#include <string_view>

namespace alignment::lane_search {

Features ProcessorFeatures() {
  Features features = 0;
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
  // Also tells whether the system saves the wider registers: a processor
  // with AVX under a system that does not enable it reports no AVX here.
  __builtin_cpu_init();
  const struct {
    bool supported;
    Feature feature;
  } reported[] = {
      {__builtin_cpu_supports("ssse3") != 0, kSsse3},
      {__builtin_cpu_supports("sse4.1") != 0, kSse41},
      {__builtin_cpu_supports("sse4.2") != 0, kSse42},
      {__builtin_cpu_supports("avx") != 0, kAvx},
      {__builtin_cpu_supports("avx2") != 0, kAvx2},
      {__builtin_cpu_supports("avx512f") != 0, kAvx512F},
      {__builtin_cpu_supports("avx512vl") != 0, kAvx512Vl},
      {__builtin_cpu_supports("avx512dq") != 0, kAvx512Dq},
      {__builtin_cpu_supports("avx512bw") != 0, kAvx512Bw},
      {__builtin_cpu_supports("avx512vbmi") != 0, kAvx512Vbmi},
  };
  for (const auto& [supported, feature] : reported) {
    if (supported) features |= feature;
  }
#endif
  return features;
}

bool ProcessorRuns(const LaneKernel& kernel) {
  static const Features features = ProcessorFeatures();
  return (kernel.needs & ~features) == 0;
}

const LaneKernel* ChooseLaneKernel(Features features) {
  for (const LaneKernel& kernel : CompiledLaneKernels()) {
    if (kernel.lanes == Lanes::kVector && (kernel.needs & ~features) == 0) return &kernel;
  }
  return nullptr;
}

const LaneKernel* ForcedLaneKernel(const char* name) {
  for (const LaneKernel& kernel : CompiledLaneKernels()) {
    if (std::string_view(kernel.name) == name && ProcessorRuns(kernel)) return &kernel;
  }
  return nullptr;
}

const LaneKernel* ChosenLaneKernel() {
#ifdef ALINHAMENTO_FORCE_KERNEL
  static const LaneKernel* const chosen = ForcedLaneKernel(ALINHAMENTO_FORCE_KERNEL);
#else
  static const LaneKernel* const chosen = ChooseLaneKernel(ProcessorFeatures());
#endif
  return chosen;
}

}  // namespace alignment::lane_search
