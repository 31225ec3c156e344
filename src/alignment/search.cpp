// The choice of engine: the lane search with the kernel chosen for this
// processor, or the search by pass where no kernel with vector lanes runs
// or the pair is too long for the lanes' sums.
#include "alignment/search.h"

#include <cstddef>

#include "alignment/by_pass/search_by_pass.h"
#include "alignment/lanes/search_lanes.h"

namespace alignment {
namespace {

void Search(core::RunState& state, SearchProgress* progress) {
  const std::size_t n = state.SecondSequence.size();
  const lane_search::LaneKernel* const kernel = lane_search::ChosenLaneKernel();
  // Past the sweep's reach its sums need more than 32 bits.
  if (kernel == nullptr || n > lane_search::kLongestSweep) {
    SearchArrangementsByPass(state, progress);
    return;
  }
  lane_search::SearchWithSweep(state, kernel->sweep, kernel->bound, progress);
}

}  // namespace

void SearchArrangements(core::RunState& state) { Search(state, nullptr); }

void SearchArrangements(core::RunState& state, SearchProgress& progress) { Search(state, &progress); }

}  // namespace alignment
