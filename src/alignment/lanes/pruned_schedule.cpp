// The lane search's schedule: the lane kernel's bound shows which states
// can hold the result, its sweep takes those, the best first, and one
// pass's scan finds where the first best candidate stands.
//
// The bound costs about an eighth of a sweep, so it must pay for itself: a
// probe first finds the state whose diagonal the pair's first stretch of
// positions follows, by the words of that stretch that the second sequence
// holds or, in a short pair, by every state's diagonal over it, and the
// blocks of that state are swept, which in a related pair finds its best
// or close to it. Where the words show a related pair, every state is
// bounded at once. Otherwise a sample of states is bounded in full, and the
// blocks of its highest bounds are swept. Where a good share of its groups
// of states cannot beat the best found, every state is bounded; then the
// blocks that can still change the result are swept, the highest bound
// first. Otherwise (short unrelated pairs, periodic ones, where every pass
// scores much alike) the rest is swept in order, as it would be without a
// bound.
#include "alignment/lanes/search_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "alignment/by_pass/search_by_pass.h"
#include "alignment/model/locate_in_pass.h"
#include "alignment/model/pass_states.h"
#include "alignment/model/schedule.h"
#include "alignment/model/word_probe.h"

namespace alignment::lane_search {
namespace {

// Units of work: bounding one state over one position is one; sweeping it
// costs about eight.
constexpr std::size_t kSweepCost = 8;
// The blocks the probe picks to sweep first.
constexpr std::size_t kProbeBlocks = 2;
// Words of the probe paired on one state that show a related pair, which
// the bound prunes: the pairs of bench/pair_classes.py pair 24 to 1,555 of
// kProbeWords from n = 5,000 on, and unrelated, periodic or gapped ones none.
// A related pair is bounded in full at once, without a sample to decide.
constexpr std::size_t kRelatedPairings = 16;
// From this length on the probe goes by words (word_probe.h), at a cost of
// O(n) rather than the diagonals' n * n / kLaneProbeShare; below it the
// diagonals cost less than the words' table and find more.
constexpr std::size_t kWordProbeFrom = 4096;
// States bounded to decide whether bounding them all pays.
constexpr std::size_t kSampleStates = 2048;
// Until the sample has decided, the states after it are expected to be
// bounded over this share of the positions, about where the states of a
// pair with a tenth of its characters changed stop: a related pair spends a
// good share of its time before the decision, an unrelated one a hundredth
// or less, and the total follows the decision from then on.
constexpr std::size_t kUndecidedBoundShare = 10;
// States of the sample's highest bounds swept before the decision.
constexpr std::size_t kSampleSweptStates = 128;
// States that the decision counts together, as many as the narrowest
// kernel's block, so that every kernel decides alike on the same pair: a
// block of 64 is left out far less often than one of 16.
constexpr std::size_t kDecisionGroup = 16;

// Hands out the blocks of states to sweep, and keeps the first best pass of
// what they leave.
class PrunedSchedule final : public SweepSchedule, public BoundReport {
 public:
  PrunedSchedule(const core::Sequence& first, const core::Sequence& padded, BoundStates bound,
                 SearchProgress* progress)
      : first_(first),
        padded_(padded),
        n_(first.size()),
        states_(n_ - 1),
        bound_(bound),
        report_(progress),
        bounds_(states_),
        scores_(states_) {}

  void Start(std::size_t lanes) override {
    lanes_ = lanes;
    blocks_ = (states_ + lanes - 1) / lanes;
    swept_.assign(blocks_, false);
    unswept_ = blocks_;
    // Planned until the sample decides what comes after it: the probe, the
    // sweeps of the blocks it picks, the sample, and the bound of the rest.
    const std::size_t sample = std::min(states_, kSampleStates);
    bound_left_ =
        ProbeWork() + sample * n_ + (states_ - sample) * std::max<std::size_t>(1, n_ / kUndecidedBoundShare);
    Probe();
  }

  std::size_t NextBlock() override {
    if (const std::size_t q0 = HandOutQueued(probe_blocks_); q0 != 0) return q0;
    if (stage_ == Stage::kProbe) {
      if (related_) return BoundAllAndSweepByBound();
      BoundSample();
    }
    if (const std::size_t q0 = HandOutQueued(sample_blocks_); q0 != 0) return q0;
    if (stage_ == Stage::kSampled) Decide();
    if (stage_ == Stage::kInOrder) {
      while (next_in_order_ < blocks_ && swept_[next_in_order_]) ++next_in_order_;
      return next_in_order_ < blocks_ ? HandOut(next_in_order_) : 0;
    }
    // Sorted by bound: once one is below the best, so are all after it.
    while (next_by_bound_ < by_bound_.size() && by_bound_[next_by_bound_].bound >= best_score_) {
      const std::size_t block = by_bound_[next_by_bound_++].block;
      if (!swept_[block] && BlockCanMatter(block)) return HandOut(block);
    }
    return 0;
  }

  void BlockSwept(std::size_t q0, std::size_t count, const SweepEnds& ends) override {
    std::int64_t raised_score = RaisedScoreOf(q0);
    for (std::size_t index = 0; index < count; ++index) {
      const std::size_t q = q0 + index;
      const StateSegments segments = ScoreSegments(first_, padded_, q, ends, index, raised_score);
      NoteSegment(segments.rows_before_last, q);
      NoteSegment(segments.last_row, q == 1 ? states_ : q - 1);
    }
    chained_state_ = q0 + count;
    chained_score_ = raised_score;
    report_.Add(count * n_ * kSweepCost);
    Report();
  }

  std::int64_t BestScore() const { return best_score_; }
  std::size_t BestPass() const { return best_pass_; }

 private:
  enum class Stage { kProbe, kSampled, kInOrder, kByBound };
  struct BlockBound {
    std::int64_t bound;  // the highest bound of its states, a true score
    std::size_t block;
  };

  std::size_t FirstState(std::size_t block) const { return 1 + block * lanes_; }
  std::size_t BlockOf(std::size_t q) const { return (q - 1) / lanes_; }
  std::size_t StatesIn(std::size_t block) const { return std::min(lanes_, states_ - block * lanes_); }
  std::int64_t TrueScore(std::int32_t raised) const { return raised - ScoreRaise(n_); }
  bool ProbesByWords() const { return n_ >= kWordProbeFrom; }
  std::size_t ProbePositions() const { return std::max<std::size_t>(2, n_ / kLaneProbeShare); }
  // The probe's work in the bound's units: the words' is not counted, a
  // hundred-thousandth of the rest at n = 100,000.
  std::size_t ProbeWork() const { return ProbesByWords() ? 0 : states_ * ProbePositions(); }

  std::size_t HandOut(std::size_t block) {
    swept_[block] = true;
    --unswept_;
    return FirstState(block);
  }

  // Hands out the next block of `queued` not yet swept, from its back;
  // none, 0, once it is empty.
  std::size_t HandOutQueued(std::vector<std::size_t>& queued) {
    while (!queued.empty()) {
      const std::size_t block = queued.back();
      queued.pop_back();
      if (!swept_[block]) return HandOut(block);
    }
    return 0;
  }

  // Bounds states first_state .. last_state over positions 1 .. positions,
  // leaving out what shows early that it cannot change the result.
  void BoundRange(std::size_t first_state, std::size_t last_state, std::size_t positions) {
    const bool whole = positions == n_;
    const std::int64_t stop_below = whole ? best_score_ + ScoreRaise(n_) : kNoScore<std::int64_t>;
    bound_positions_ = positions;
    bounded_through_ = first_state - 1;
    bound_(first_, padded_, first_state, last_state - first_state + 1, positions, stop_below,
           {bounds_.data() + first_state - 1, scores_.data() + first_state - 1}, this);
  }

  void StatesBounded(std::size_t states, std::size_t positions) override {
    report_.Add(positions);
    bounded_through_ += states;
    if (bound_positions_ == n_) {
      whole_states_ += states;
      whole_positions_ += positions;
    }
    if (decided_) {
      ExpectAsBoundSoFar();
    } else {
      bound_left_ -= states * bound_positions_;
    }
    Report();
  }

  // While the states after the sample are bounded, the rest are expected to
  // stop where the states bounded in full so far did, on average.
  // Before any, over kUndecidedBoundShare of the positions.
  void ExpectAsBoundSoFar() {
    const std::size_t positions = whole_states_ == 0 ? std::max<std::size_t>(1, n_ / kUndecidedBoundShare)
                                                     : (whole_positions_ + whole_states_ - 1) / whole_states_;
    bound_left_ = (states_ - bounded_through_) * positions;
  }

  // Finds the state whose diagonal the pair follows, by words or by
  // scoring every state's diagonal over the first stretch of positions, and
  // queues the blocks of the states that its diagonal serves: state q takes
  // the diagonals of states q, q + 1 and q + 2. Where the words find none,
  // none is queued: the sample's blocks come first.
  void Probe() {
    std::size_t best = 0;
    if (ProbesByWords()) {
      const ProbedState probed = WordProbeState(first_, padded_);
      best = probed.state;
      related_ = probed.pairings >= kRelatedPairings;
    } else {
      best = ProbeByDiagonals();
    }
    if (best != 0) {
      const std::size_t two_before = best > 2 ? best - 2 : best + states_ - 2;
      static_assert(kProbeBlocks == 2, "the blocks of the best state and of the one two before it");
      probe_blocks_ = {BlockOf(two_before), BlockOf(best)};
    }
    probed_ = true;
  }

  std::size_t ProbeByDiagonals() {
    BoundRange(1, states_, ProbePositions());
    return ProbeBest(scores_);
  }

  std::size_t SampleSize() const { return std::min(states_, kSampleStates); }
  bool InSample(std::size_t block) const {
    return block < blocks_ && FirstState(block) + StatesIn(block) - 1 <= SampleSize();
  }

  // Bounds the sample, and queues those of its blocks that can still change
  // the result, the highest bound first, up to kSampleSweptStates states.
  // Swept, they raise the best from the probe's, which lies well below what
  // the sweep by bound soon finds, to one found among as many states
  // whatever the kernel's width: against the probe's best, unrelated pairs
  // of 100,000 were swept in order where bounding paid four times over.
  void BoundSample() {
    BoundRange(1, SampleSize(), n_);
    std::vector<BlockBound> highest;
    for (std::size_t block = 0; InSample(block); ++block) {
      if (!swept_[block] && BlockCanMatter(block)) highest.push_back({HighestBound(block), block});
    }
    std::sort(highest.begin(), highest.end(), HigherBoundFirst);
    std::size_t states = 0;
    for (auto next = highest.begin(); next != highest.end() && states < kSampleSweptStates; ++next) {
      sample_blocks_.push_back(next->block);
      states += StatesIn(next->block);
    }
    std::reverse(sample_blocks_.begin(), sample_blocks_.end());  // handed out from the back
    stage_ = Stage::kSampled;
  }

  // Bounds the rest only when a quarter of the sample's groups of states or
  // more, of those not swept, cannot change the result: bounding costs
  // about an eighth of sweeping, and less where it shows early what it
  // leaves out.
  void Decide() {
    std::size_t groups = 0;
    std::size_t left_out = 0;
    for (std::size_t q = 1; q + kDecisionGroup - 1 <= SampleSize(); q += kDecisionGroup) {
      if (AnySwept(q, kDecisionGroup)) continue;
      ++groups;
      left_out += StatesCanMatter(q, kDecisionGroup) ? 0 : 1;
    }
    decided_ = true;
    if (4 * left_out < groups || groups == 0) {
      stage_ = Stage::kInOrder;
      bound_left_ = 0;
      return;
    }
    BoundRestByBound(SampleSize() + 1);
  }

  // Bounds every state, as a related pair needs no sample to show that
  // bounding pays, and hands out the first block by bound.
  std::size_t BoundAllAndSweepByBound() {
    decided_ = true;
    BoundRestByBound(1);
    return NextBlock();
  }

  // Bounds states first_state .. n - 1 and sorts the blocks not swept by
  // their highest bound. The blocks swept after it, the highest bound
  // first, are those whose bound reaches the best that the first of them
  // raise: how many, only the bound shows, and they are counted from then
  // on.
  void BoundRestByBound(std::size_t first_state) {
    sweep_share_ = 0;
    ExpectAsBoundSoFar();
    BoundRange(first_state, states_, n_);
    stage_ = Stage::kByBound;
    for (std::size_t block = 0; block < blocks_; ++block) {
      if (!swept_[block]) by_bound_.push_back({HighestBound(block), block});
    }
    std::sort(by_bound_.begin(), by_bound_.end(), HigherBoundFirst);
    Report();
  }

  // Whether a candidate made from state q may be the first best: its bound
  // beats the best, or reaches it in a pass before the best's. State q holds
  // rows of passes q and q - 1 (pass n - 1 for q = 1).
  bool StateCanMatter(std::size_t q) const {
    const std::int64_t bound = TrueScore(bounds_[q - 1]);
    const std::size_t earlier_pass = q == 1 ? 1 : q - 1;
    return ComesBeforeBest(bound, earlier_pass, best_score_, best_pass_);
  }

  // The highest bound of the states of `block`, a true score.
  std::int64_t HighestBound(std::size_t block) const {
    const auto begin = bounds_.begin() + static_cast<std::ptrdiff_t>(FirstState(block) - 1);
    return TrueScore(*std::max_element(begin, begin + static_cast<std::ptrdiff_t>(StatesIn(block))));
  }

  static bool HigherBoundFirst(const BlockBound& a, const BlockBound& b) {
    return a.bound != b.bound ? a.bound > b.bound : a.block < b.block;
  }

  bool StatesCanMatter(std::size_t first_state, std::size_t count) const {
    for (std::size_t q = first_state; q < first_state + count; ++q) {
      if (StateCanMatter(q)) return true;
    }
    return false;
  }

  bool BlockCanMatter(std::size_t block) const { return StatesCanMatter(FirstState(block), StatesIn(block)); }

  // Whether a block of states first_state .. first_state + count - 1 has
  // been handed out.
  bool AnySwept(std::size_t first_state, std::size_t count) const {
    for (std::size_t block = BlockOf(first_state); block <= BlockOf(first_state + count - 1); ++block) {
      if (swept_[block]) return true;
    }
    return false;
  }

  // The raised score of state q0, which a block's segments start from.
  std::int64_t RaisedScoreOf(std::size_t q0) const {
    if (stage_ == Stage::kByBound && scores_[q0 - 1] != kUnknownScore) return scores_[q0 - 1];
    if (chained_state_ == q0) return chained_score_;
    return RaisedStateScore(first_, padded_, q0);
  }

  void NoteSegment(std::int64_t score, std::size_t pass) {
    if (ComesBeforeBest(score, pass, best_score_, best_pass_)) {
      best_score_ = score;
      best_pass_ = pass;
    }
  }

  // The sweeps still to come before the sample decides: the probe's blocks,
  // and the blocks of the sample's highest bounds, as many as hold
  // kSampleSweptStates states until the sample has shown which they are.
  std::size_t SweepsBeforeDecision() const {
    const std::size_t probe = probed_ ? probe_blocks_.size() : kProbeBlocks;
    std::size_t sample = (kSampleSweptStates + lanes_ - 1) / lanes_;
    if (stage_ == Stage::kSampled) sample = sample_blocks_.size();
    if (related_) sample = 0;
    return probe + sample;
  }

  // The work still to come, as the schedule stands now: until the sample
  // has decided, the sweeps before the decision alone.
  std::size_t WorkLeft() const {
    const std::size_t sweep = lanes_ * n_ * kSweepCost;
    if (stage_ != Stage::kByBound) {
      const double sweeps = decided_ ? static_cast<double>(unswept_) * sweep_share_
                                     : static_cast<double>(SweepsBeforeDecision());
      return bound_left_ + static_cast<std::size_t>(std::ceil(sweeps)) * sweep;
    }
    const auto reaching =
        std::partition_point(by_bound_.begin() + static_cast<std::ptrdiff_t>(next_by_bound_), by_bound_.end(),
                             [&](const BlockBound& b) { return b.bound >= best_score_; });
    return static_cast<std::size_t>(reaching - by_bound_.begin() -
                                    static_cast<std::ptrdiff_t>(next_by_bound_)) *
           sweep;
  }

  void Report() {
    report_.Tell([this] { return WorkLeft(); });
  }

  const core::Sequence& first_;
  const core::Sequence& padded_;
  const std::size_t n_;
  const std::size_t states_;
  const BoundStates bound_;
  WorkReport report_;
  std::vector<std::int32_t> bounds_;  // by state, raised
  std::vector<std::int32_t> scores_;  // by state, raised: the probe's, then whole
  std::size_t lanes_ = 0;
  std::size_t blocks_ = 0;
  std::vector<bool> swept_;  // by block: handed out
  std::size_t unswept_ = 0;
  Stage stage_ = Stage::kProbe;
  std::vector<std::size_t> probe_blocks_;
  std::vector<std::size_t> sample_blocks_;  // of the sample's highest bounds
  std::size_t next_in_order_ = 0;
  std::vector<BlockBound> by_bound_;
  std::size_t next_by_bound_ = 0;
  // The raised score of the state after the block swept last.
  std::size_t chained_state_ = 0;
  std::int64_t chained_score_ = 0;
  std::int64_t best_score_ = kNoScore<std::int64_t>;
  std::size_t best_pass_ = std::numeric_limits<std::size_t>::max();
  std::size_t bound_left_ = 0;       // the work of the bounds still planned
  std::size_t bound_positions_ = 0;  // the positions of the bound under way
  std::size_t bounded_through_ = 0;  // the last state the bound under way has reported
  bool probed_ = false;              // the probe has picked its blocks
  bool related_ = false;             // the probe's words show a related pair
  bool decided_ = false;             // the sample has decided what follows it
  // The states bounded over every position so far, and the positions they
  // took.
  std::size_t whole_states_ = 0;
  std::size_t whole_positions_ = 0;
  double sweep_share_ = 1;  // of the blocks not swept, those expected to be
};

}  // namespace

void SearchWithSweep(core::RunState& state, SweepPasses sweep, BoundStates bound, SearchProgress* progress) {
  // Up to two characters there are at most eight candidates.
  if (state.SecondSequence.size() <= 2) {
    SearchArrangementsByPass(state, progress);
    return;
  }
  state.PaddedSecondSequence = state.SecondSequence;
  const core::Sequence& first = state.FirstSequence;
  const core::Sequence& padded = state.PaddedSecondSequence;
  // The schedule's bounds are let go before the best is located, which
  // takes memory of its own.
  const auto [best_score, best_pass] = [&] {
    PrunedSchedule schedule(first, padded, bound, progress);
    sweep(first, padded, schedule);
    return std::pair(static_cast<std::int32_t>(schedule.BestScore()), schedule.BestPass());
  }();
  // Pass n repeats pass 1 and, the test being strict, cannot change the
  // result; the result stands in the first pass that reaches the best.
  RecordSearchResult(state, LocateInPass(first, padded, best_pass, best_score), best_score);
}

}  // namespace alignment::lane_search
