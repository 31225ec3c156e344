// Feeds arbitrary byte pairs to every fast search this processor runs and to
// the literal procedure, and stops on any difference in the record they leave.
// Longer pairs, which can hold enough distinct bytes for every way of finding
// the lane kernels' weights (up to 256 codes), are held against the search by
// pass instead, the literal procedure being too slow for them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "alignment/search.h"
#include "search_records.h"

namespace {

constexpr std::size_t kLongest = 12;
constexpr std::size_t kLongestAgainstByPass = 160;

const NamedSearch kByPass = {"ByPass",
                             [](core::RunState& state) { alignment::SearchArrangementsByPass(state); }};

const std::vector<NamedSearch>& FastSearches() {
  static const std::vector<NamedSearch> searches = [] {
    std::vector<NamedSearch> all = {
        {"Lanes", [](core::RunState& state) { alignment::SearchArrangements(state); }}, kByPass};
    for (NamedSearch& variant : LaneVariantsThisProcessorRuns()) all.push_back(std::move(variant));
    return all;
  }();
  return searches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte splits the rest into the two lines.
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t rest = size - 1;
  const std::size_t split = rest == 0 ? 0 : data[0] % (rest + 1);
  if (split > kLongestAgainstByPass || rest - split > kLongestAgainstByPass) return 0;
  const std::string first(bytes, split);
  const std::string second(bytes + split, rest - split);
  const bool short_pair = split <= kLongest && rest - split <= kLongest;
  const Search reference =
      short_pair ? Search([](core::RunState& state) { alignment::SearchArrangementsLiteral(state); })
                 : kByPass.search;
  const core::RunState expected = SearchedState(reference, first, second);
  for (const NamedSearch& fast : FastSearches()) {
    if (!short_pair && fast.name == kByPass.name) continue;
    if (!DifferingFields(SearchedState(fast.search, first, second), expected).empty()) std::abort();
  }
  return 0;
}
