// What the lane search reads of the processor, checked against what the
// system says of it: the flags line of /proc/cpuinfo, where the kernel also
// leaves out what it does not enable (the wider registers it does not save).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/lanes/search_lanes.h"

namespace {

namespace lanes = alignment::lane_search;

// The flags of the first processor listed in /proc/cpuinfo; empty when the
// file cannot be read or lists none.
std::set<std::string> SystemFlags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string flag; words >> flag;) flags.insert(flag);
    return flags;
  }
  return {};
}

struct NamedFeature {
  const char* flag;  // as /proc/cpuinfo names it
  lanes::Feature feature;
};

constexpr NamedFeature kFeatures[] = {
    {"ssse3", lanes::kSsse3},       {"sse4_1", lanes::kSse41},
    {"sse4_2", lanes::kSse42},      {"avx", lanes::kAvx},
    {"avx2", lanes::kAvx2},         {"avx512f", lanes::kAvx512F},
    {"avx512vl", lanes::kAvx512Vl}, {"avx512dq", lanes::kAvx512Dq},
    {"avx512bw", lanes::kAvx512Bw}, {"avx512vbmi", lanes::kAvx512Vbmi},
};

// The names of the features in `features`, for a message.
std::string Names(lanes::Features features) {
  std::string names;
  for (const NamedFeature& named : kFeatures) {
    if ((features & named.feature) != 0) names += std::string(names.empty() ? "" : " ") + named.flag;
  }
  return names.empty() ? "none" : names;
}

// The kernels from the widest down, with the flags each needs: the choice
// this processor's flags imply is the first whose flags it has all of, among
// the kernels compiled in; with none of them, the search by pass.
struct KernelNeeds {
  const char* name;
  std::vector<const char*> flags;
};

const KernelNeeds kLadder[] = {
    {"AVX-512-VBMI",
     {"ssse3", "sse4_1", "sse4_2", "avx", "avx2", "avx512f", "avx512vl", "avx512dq", "avx512bw",
      "avx512vbmi"}},
    {"AVX-512", {"ssse3", "sse4_1", "sse4_2", "avx", "avx2", "avx512f", "avx512vl", "avx512dq", "avx512bw"}},
    {"AVX2", {"ssse3", "sse4_1", "sse4_2", "avx", "avx2"}},
    {"SSE4", {"ssse3", "sse4_1", "sse4_2"}},
    {"SSSE3", {"ssse3"}},
};

bool IsCompiled(const std::string& name) {
  const auto kernels = lanes::CompiledLaneKernels();
  return std::any_of(kernels.begin(), kernels.end(),
                     [&](const lanes::LaneKernel& kernel) { return kernel.name == name; });
}

// Why this system tells nothing to check against, or nothing.
std::string NothingToCheckAgainst([[maybe_unused]] const std::set<std::string>& flags) {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
  return flags.empty() ? "/proc/cpuinfo lists no processor flags on this system" : "";
#else
  return "the lane kernels' processor features are those of x86";
#endif
}

TEST(ProcessorFeatures, AreTheFlagsTheSystemReports) {
  const std::set<std::string> flags = SystemFlags();
  if (const std::string why = NothingToCheckAgainst(flags); !why.empty()) GTEST_SKIP() << why;
  lanes::Features reported = 0;
  for (const NamedFeature& named : kFeatures) {
    if (flags.count(named.flag) != 0) reported |= named.feature;
  }
  const lanes::Features read = lanes::ProcessorFeatures();
  EXPECT_EQ(read, reported) << "read: " << Names(read) << "\nthe system reports: " << Names(reported);
}

TEST(ProcessorFeatures, ChooseTheWidestKernelTheSystemsFlagsAllow) {
#ifdef ALINHAMENTO_FORCE_KERNEL
  GTEST_SKIP() << "this build runs " ALINHAMENTO_FORCE_KERNEL
                  " whatever the processor (ChosenKernel.IsTheForcedOne)";
#endif
  const std::set<std::string> flags = SystemFlags();
  if (const std::string why = NothingToCheckAgainst(flags); !why.empty()) GTEST_SKIP() << why;
  std::string expected = "ByPass";
  for (const KernelNeeds& kernel : kLadder) {
    const bool runs = std::all_of(kernel.flags.begin(), kernel.flags.end(),
                                  [&](const char* flag) { return flags.count(flag) != 0; });
    if (runs && IsCompiled(kernel.name)) {
      expected = kernel.name;
      break;
    }
  }
  const lanes::LaneKernel* const chosen = lanes::ChosenLaneKernel();
  EXPECT_EQ(chosen == nullptr ? "ByPass" : chosen->name, expected);
}

}  // namespace
