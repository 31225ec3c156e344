// The search by pass: the closed form of closed_form.h, one pass at a time,
// from the prefix sums of its state's diagonals. Each pass's sums follow
// from the pass before in O(n).
//
// The bound of each state (state_bound.h) follows from the block sums of
// its three diagonals (diagonal_blocks.h), and a scan of candidates made
// from a state whose bound cannot beat the best found so far, or falls short
// of a score that some pass is known to reach, is left out: the pass then
// sums one diagonal's blocks, and past the first few such passes in a row
// no prefix sums, which the next scan makes afresh. In a related pair (a
// variant, a turned copy) nearly every scan goes so, once a high score is
// known; as the best pass may come late, a probe first scores every state's
// diagonal over the first stretch of positions, and the pass of the state
// that scored best is scanned alone, for a score reached, before the passes
// in order.
#include "alignment/by_pass/search_by_pass.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "alignment/by_pass/diagonal_blocks.h"
#include "alignment/model/closed_form.h"
#include "alignment/model/locate_in_pass.h"
#include "alignment/model/pair_score.h"
#include "alignment/model/pass_states.h"
#include "alignment/model/procedure.h"
#include "alignment/model/schedule.h"

namespace alignment {

namespace {

// Every sum the search forms lies within 10n + 14 of zero (10n + 10, and 4
// more while a change to its first term waits), so 32-bit sums,
// which fill twice as many lanes of a vector instruction as 64-bit ones, are
// exact up to this length.
constexpr std::size_t kLongestNarrowSearch = std::size_t{1} << 26;

// The probe scores each state's diagonal over a sixteenth of the
// positions, at most kLongestProbe: over that many positions a related
// pair's diagonal stands far above the best of many unrelated ones, at a
// small share of the search (doc/performance.md).
constexpr std::size_t kLongestProbe = 256;
// Shorter pairs have no probe: its stretch would be under four positions,
// and the whole search takes microseconds.
constexpr std::size_t kShortestProbedPair = 64;

struct BestCandidate {
  std::int64_t score;
  CandidatePosition position;
};

// Whether a scan of candidates made from a state that no candidate of it
// beats, by `bound`, may hold the first best, the passes going in order: it
// must beat the best so far (a scan takes only a higher score), and reach a
// score known to be reached (what falls short cannot be the best).
constexpr bool ScanMayMatter(std::int64_t bound, std::int64_t best_so_far, std::int64_t reached) {
  return bound > best_so_far && bound >= reached;
}

// Which states are bounded. A bound costs about a thirteenth of its state's
// two scans, which is lost where bounds leave nothing out (pairs whose
// passes all score alike): so once kFruitlessRun scans in a row were
// bounded and scanned all the same, only one state in kSparseEvery is
// bounded, until a bound leaves a scan out again. A state that is not
// bounded is scanned.
class BoundSchedule {
 public:
  bool BoundsNextState() { return fruitless_ < kFruitlessRun || ++unbounded_ % kSparseEvery == 0; }

  // What the bound decided for a scan.
  void Decided(bool scanned) { fruitless_ = scanned ? fruitless_ + 1 : 0; }

 private:
  static constexpr std::size_t kFruitlessRun = 64;
  static constexpr std::size_t kSparseEvery = 16;

  std::size_t fruitless_ = 0;  // scans in a row that their bound did not leave out
  std::size_t unbounded_ = 0;
};

// Tells `progress`, when there is one, how far a search by pass has come, in
// units of even cost: bounding the next pass's state is kBoundCost a pass,
// scanning its rows before the last and its last row cost more.
// The passes to come are expected to cost what those so far did on average,
// every pass planned with both scans before the first; the total never
// rises on that reckoning, so that a pass that scans after many that did not
// takes back no share done.
class PassWork {
 public:
  // In proportion to their times (doc/performance.md).
  static constexpr std::size_t kBoundCost = 1;
  static constexpr std::size_t kRowsCost = 13;
  static constexpr std::size_t kLastRowCost = 5;
  // The probe's work at each position, of every state: about a pass's
  // bound.
  static constexpr std::size_t kProbePositionCost = 1;

  PassWork(SearchProgress* progress, std::size_t passes, std::size_t other_work)
      : report_(progress),
        passes_left_(passes),
        other_left_(other_work),
        left_(other_work + passes * kPassCost) {}

  // `units` of the work that is not a pass's.
  void OtherDone(std::size_t units) {
    other_left_ -= units;
    Report(units);
  }

  void PassDone(bool rows_scanned, bool last_row_scanned) {
    const std::size_t units =
        kBoundCost + (rows_scanned ? kRowsCost : 0) + (last_row_scanned ? kLastRowCost : 0);
    --passes_left_;
    ++passes_done_;
    pass_units_done_ += units;
    Report(units);
  }

 private:
  static constexpr std::size_t kPassCost = kBoundCost + kRowsCost + kLastRowCost;

  void Report(std::size_t units) {
    report_.Add(units);
    const std::size_t pass_cost =
        passes_done_ == 0 ? kPassCost : (pass_units_done_ + passes_done_ - 1) / passes_done_;
    left_ = std::min(left_ - std::min(left_, units), other_left_ + passes_left_ * pass_cost);
    report_.Tell([this] { return left_; });
  }

  WorkReport report_;
  std::size_t passes_left_;
  std::size_t other_left_;
  std::size_t left_;  // the work still to come, as last reckoned
  std::size_t passes_done_ = 0;
  std::size_t pass_units_done_ = 0;
};

// Scans passes for n >= 2 with sums of type Total, starting from the state
// `second`, for the first candidate that beats the best given to Run.
template <typename Total>
class PassSearch {
 public:
  PassSearch(const core::Sequence& first, const core::Sequence& second)
      : first_(first),
        diagonal_blocks_(first, second),
        state_(second),
        n_(first.size()),
        t1_scores_(n_ + 1),
        t2_scores_(n_ + 1),
        best_before_(n_ + 1),
        best_after_(n_ + 1) {
    for (auto& sums : sums_) sums.assign(n_ + 1, 0);
    for (std::size_t i = 1; i <= n_; ++i) t1_scores_[i] = PairScore(A(i), T(1));
    SumDiagonals();
  }

  // The score of the starting state itself, the first candidate of a search.
  std::int64_t StartingScore() { return Sums(0)[n_]; }

  // Passes first_pass..last_pass, the first of them starting from the state
  // given to the constructor; `best` is what a candidate must beat, and
  // `reached` a score that some pass reaches, or kNoScore. What cannot change
  // the first best is left out.
  BestCandidate Run(BestCandidate best, std::size_t first_pass, std::size_t last_pass,
                    std::int64_t reached = kNoScore<std::int64_t>, PassWork* work = nullptr) {
    best_ = best;
    std::int64_t bound = StateBound(reached);
    for (std::size_t pass = first_pass; pass <= last_pass; ++pass) {
      const bool rows_scanned = ScanDecided(bound, reached);
      if (rows_scanned) {
        UpToDateSums();
        ScanRowsBeforeLast(pass);
      } else {
        CarryOrLeaveSums();
      }
      AdvanceToNextPass();
      bound = bound_schedule_.BoundsNextState() ? StateBound(reached) : kUnbounded;
      const bool last_row_scanned = ScanDecided(bound, reached);
      if (last_row_scanned) {
        UpToDateSums();
        ScanLastRow(pass);
      }
      if (work != nullptr) work->PassDone(rows_scanned, last_row_scanned);
    }
    return best_;
  }

 private:
  char A(std::size_t i) const { return first_[i - 1]; }
  char T(std::size_t i) const { return state_[i - 1]; }

  // Sums(d)[i] + Pending(d) = sum of PairScore(A(i'), T(i' + d)) for
  // i' = 1..i, 1 <= i <= n - d, and Sums(d)[0] = 0. Sums(3) receives the
  // shift-2 sums of the state the next pass starts from.
  Total* Sums(std::size_t shift) { return sums_[(unshifted_ + shift) % 4].data(); }
  Total& Pending(std::size_t shift) { return pending_[(unshifted_ + shift) % 4]; }

  // The prefix sums of the current state's three diagonals, from its
  // characters.
  void SumDiagonals() {
    TurnToCurrentState();
    for (std::size_t shift = 0; shift < 3; ++shift) {
      Total* sums = Sums(shift);
      Pending(shift) = 0;
      for (std::size_t i = 1; i + shift <= n_; ++i) sums[i] = sums[i - 1] + PairScore(A(i), T(i + shift));
    }
    sums_up_to_date_ = true;
  }

  // The sums that a scan reads, made afresh where the passes before left
  // them behind, and with no change pending.
  void UpToDateSums() {
    if (!sums_up_to_date_) SumDiagonals();
    SettleSums();
    passes_carried_ = 0;
  }

  // A pass whose rows are left out carries the sums on to the next, at a
  // third of what making them afresh costs, for kCarriedPasses passes in a
  // row, and then leaves them behind: where scans come a few passes apart
  // (a periodic pair, whose every third state reaches the best) that costs
  // what carrying them always did, and where they come far apart at most a
  // few passes' sums more than leaving them at once.
  void CarryOrLeaveSums() {
    if (sums_up_to_date_ && passes_carried_ < kCarriedPasses) {
      ++passes_carried_;
      SumNextShift2([](std::size_t) {});
    } else {
      sums_up_to_date_ = false;
    }
  }

  // state_ := the current state, which the passes whose scans were left out
  // did not turn to: each turns characters 2..n one place round.
  void TurnToCurrentState() {
    const auto turn = static_cast<std::ptrdiff_t>(passes_unturned_ % (n_ - 1));
    std::rotate(state_.begin() + 1, state_.begin() + 1 + turn, state_.end());
    passes_unturned_ = 0;
  }

  // A bound of the current state, as a true score, the tightest one
  // wherever ScanMayMatter could take it; none up to two characters, where
  // there is one pass.
  std::int64_t StateBound(std::int64_t reached) {
    if (n_ < 3) return kUnbounded;
    const std::int64_t at_least = std::max(best_.score + 1, reached);
    return diagonal_blocks_.Bound(state_number_, at_least + ScoreRaise(n_)) - ScoreRaise(n_);
  }

  // Whether a scan goes ahead, given its state's bound.
  bool ScanDecided(std::int64_t bound, std::int64_t reached) {
    const bool scanned = ScanMayMatter(bound, best_.score, reached);
    if (bound != kUnbounded) bound_schedule_.Decided(scanned);
    return scanned;
  }

  // Sums(3) := the shift-2 sums of the next pass's state U, whose U(i + 2) is
  // T(i + 3) up to i = n - 3 and T(2) at i = n - 2. The terms first, in a
  // loop that vectorises; then one loop sums them, and runs `alongside(i)`
  // for i = 1..n-2 too, so that a scan's chains of dependent steps overlap
  // the sum's.
  template <typename Alongside>
  void SumNextShift2(const Alongside& alongside) {
    const std::size_t n = n_;
    const char* a = first_.data() - 1;  // a[i] = A(i)
    const char* t = state_.data() - 1;  // t[i] = T(i)
    Total* next_shift2 = Sums(3);
    Pending(3) = 0;
    next_shift2[0] = 0;
    for (std::size_t i = 1; i + 3 <= n; ++i) next_shift2[i] = PairScore(a[i], t[i + 3]);
    if (n >= 3) next_shift2[n - 2] = PairScore(a[n - 2], t[2]);
    Total sum = 0;
    // Invariant at the head of the loop: next_shift2[i - 1] holds its sum.
    for (std::size_t i = 1; i + 2 <= n; ++i) {
      alongside(i);
      next_shift2[i] = sum += next_shift2[i];
    }
  }

  // Exchange n of the last row leaves the state U that the next pass starts
  // from: U(1) = T(1), U(i) = T(i + 1) for 2 <= i <= n - 1, U(n) = T(2). So
  // the diagonals of U at shifts 0 and 1 are those of T at shifts 1 and 2 from
  // position 2 on, but for their last position; shift 2 was summed during
  // the pass, from T's shift 3.
  void AdvanceToNextPass() {
    ++state_number_;
    if (!sums_up_to_date_) {
      ++passes_unturned_;
      return;
    }
    std::rotate(state_.begin() + 1, state_.begin() + 2, state_.end());
    unshifted_ = (unshifted_ + 1) % 4;
    for (std::size_t shift = 0; shift < 2; ++shift) {
      Total* sums = Sums(shift);
      Total& pending = Pending(shift);
      const std::size_t shared_end = n_ - shift;  // the last position, where U(n) = T(2) stands
      // Only position 1 differs before it, and it is the first term of every
      // sum: the change waits in `pending` until a scan needs the sums.
      pending = PairScore(A(1), T(1 + shift)) - sums[1];
      // Sums(d)[0], the empty sum, takes nothing.
      const Total before_end = shared_end > 1 ? sums[shared_end - 1] + pending : 0;
      sums[shared_end] = before_end + PairScore(A(shared_end), T(n_)) - pending;
    }
  }

  // Adds to the sums of shifts 0 and 1 the change that AdvanceToNextPass
  // left pending: every sum of the state takes it but the first, so what a
  // pass left out reads of them, differences of sums, does without it.
  void SettleSums() {
    for (std::size_t shift = 0; shift < 2; ++shift) {
      Total& pending = Pending(shift);
      if (pending == 0) continue;
      Total* sums = Sums(shift);
      for (std::size_t i = 1; i <= n_ - shift; ++i) sums[i] += pending;
      pending = 0;
    }
  }

  // best_before[j] = the highest X1(k) for 1 <= k < j;
  // best_after[k] = the highest Y2(k') + S0(n) for k <= k' <= n - 1.
  // Each array first takes its terms, in loops that vectorise; then the
  // loop that sums the next pass's shift 2 turns both into running maxima
  // beside it.
  template <class X1, class Y2ToEnd>
  void RunningMaxima(const X1& x1, const Y2ToEnd& y2_to_end) {
    const std::size_t n = n_;
    Total* best_before = best_before_.data();
    Total* best_after = best_after_.data();
    best_before[1] = kNoScore<Total>;
    best_after[n] = kNoScore<Total>;
    for (std::size_t j = 2; j < n; ++j) best_before[j] = x1(j - 1);
    for (std::size_t k = 2; k < n; ++k) best_after[k] = y2_to_end(k);
    Total before = kNoScore<Total>;
    Total after = kNoScore<Total>;
    // Invariant at each call: before = best_before[i] and after =
    // best_after[n - i + 1] hold their final values.
    SumNextShift2([&](std::size_t i) {
      best_before[i + 1] = before = std::max(before, best_before[i + 1]);
      best_after[n - i] = after = std::max(after, best_after[n - i]);
    });
  }

  // Rows j = 1..n-1 of a pass starting from the current state T.
  void ScanRowsBeforeLast(std::size_t pass) {
    const std::size_t n = n_;
    const Total* unshifted = Sums(0);
    const Total* shift1 = Sums(1);
    const Total* shift2 = Sums(2);
    const Total* t1_score = t1_scores_.data();
    Total* t2_score = t2_scores_.data();
    const Total* best_before = best_before_.data();
    const Total* best_after = best_after_.data();
    const char* a = first_.data() - 1;  // a[i] = A(i)
    const char t2 = T(2);
    for (std::size_t i = 1; i <= n; ++i) t2_score[i] = PairScore(a[i], t2);
    const Total whole = unshifted[n];  // S0(n)
    const auto in_place_from = [=](std::size_t m) { return whole - unshifted[m - 1]; };
    // The closed form's terms, grouped so that a row shares what it can:
    // X1(k); Y2(k) + S0(n); X2(j) + S1(j); Y1(j) - S1(j) + S0(n).
    const auto x1 = [=](std::size_t k) { return shift2[k] + t2_score[k + 1] - shift1[k + 1]; };
    const auto y2_to_end = [=](std::size_t k) { return shift1[k] + t2_score[k + 1] + in_place_from(k + 2); };
    const auto x2_with_s1 = [=](std::size_t j) { return shift2[j - 1] + t1_score[j]; };
    const auto y1_to_end_less_s1 = [=](std::size_t j) { return t1_score[j + 1] + in_place_from(j + 2); };

    RunningMaxima(x1, y2_to_end);

    // The candidates of row j, each kind of k apart.
    const auto k_before = [=](std::size_t j) { return best_before[j] + shift1[j] + y1_to_end_less_s1(j); };
    const auto k_at = [=](std::size_t j) { return x2_with_s1(j) + t2_score[j + 1] + in_place_from(j + 2); };
    const auto k_after = [=](std::size_t j) { return best_after[j + 1] + x2_with_s1(j) - shift1[j]; };
    const LastExchangeTerms<Total> last = {shift1[n - 1],
                                           t1_score[1],
                                           t1_score[n],
                                           t2_score[1],
                                           t2_score[n],
                                           n >= 3 ? PairScore(A(1), T(3)) : 0,
                                           n >= 3 ? PairScore(A(n), T(3)) : 0};
    const auto k_last = [=](std::size_t j) {
      return j == 1 ? last.OfFirstRow() : last.OfRow(x2_with_s1(j) - shift1[j]);
    };
    const auto row_best = [=](std::size_t j) {
      return std::max(std::max(k_before(j), k_at(j)), std::max(k_after(j), k_last(j)));
    };

    // The pass's highest score first, in a loop free of branches; where it
    // is reached only when it improves on the best.
    Total pass_best = row_best(1);
    for (std::size_t j = 2; j < n; ++j) pass_best = std::max(pass_best, row_best(j));
    if (pass_best <= best_.score) return;

    const RowCandidate found = LocateInRowsBeforeLast(first_, state_, pass_best);
    best_ = {pass_best, {pass, found.j, found.k}};
  }

  // Row j = n of a pass: its candidates start from the current state, the
  // one the next pass starts from, U. Its candidates k < n repeat
  // candidates of the rows before it (a unit test shows it for every
  // arrangement up to 9 characters), which were scanned or proved no better
  // than the best: only its last exchange, k = n, can be a first best.
  void ScanLastRow(std::size_t pass) {
    const Total* shift1 = Sums(1);
    const Total* t1_score = t1_scores_.data();
    const std::size_t n = n_;
    // The last row has no terms of T(3).
    const LastExchangeTerms<Total> last = {
        shift1[n - 1], t1_score[1], t1_score[n], PairScore(A(1), T(2)), PairScore(A(n), T(2)), 0, 0};
    const Total k_last = last.OfLastRow();
    if (k_last > best_.score) best_ = {k_last, {pass, n, n}};
  }

  const core::Sequence& first_;
  // Allocated before the arrays that a scan reads side by side, which keep
  // the places relative to each other that they had without it.
  DiagonalBlocks diagonal_blocks_;
  core::Sequence state_;  // the current state, while the sums are up to date
  const std::size_t n_;
  std::vector<Total> sums_[4];  // the diagonals' prefix sums, by shift from unshifted_ on
  Total pending_[4] = {};       // what each of them has yet to take, but for its first
  std::size_t unshifted_ = 0;
  bool sums_up_to_date_ = false;     // the sums are the current state's, but for what is pending
  std::size_t state_number_ = 1;     // the current state's, counted from the first one's round the cycle
  std::size_t passes_unturned_ = 0;  // passes since state_ was the current state
  std::size_t passes_carried_ = 0;   // passes in a row whose rows were left out, the sums carried on
  static constexpr std::size_t kCarriedPasses = 3;
  std::vector<Total> t1_scores_;    // PairScore(A(i), T(1)); T(1) is the same in every pass
  std::vector<Total> t2_scores_;    // PairScore(A(i), T(2)) of one pass
  std::vector<Total> best_before_;  // prefix maxima of one pass
  std::vector<Total> best_after_;   // suffix maxima of one pass
  BestCandidate best_{};
  BoundSchedule bound_schedule_;

  // The bound of a state that is not bounded.
  static constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();
};

// The state whose diagonal scores best over positions 2..positions, the
// first of them on a tie: in a related pair, one whose pass holds the best
// or comes close to it.
std::size_t ProbeBestState(const core::Sequence& first, const core::Sequence& padded, std::size_t positions) {
  const std::size_t states = padded.size() - 1;
  // R from its start, far enough round that state q reads position i at
  // cycle[q - 1 + i - 2], the window of all states at position i being one
  // stretch of it.
  std::vector<char> cycle(states + positions);
  for (std::size_t m = 0; m < cycle.size(); ++m) cycle[m] = padded[1 + m % states];
  std::vector<std::int32_t> scores(states, 0);
  for (std::size_t i = 2; i <= positions; ++i) {
    const char a = first[i - 1];
    const char* window = cycle.data() + i - 2;
    for (std::size_t q = 0; q < states; ++q) scores[q] += PairScore(a, window[q]);
  }
  return ProbeBest(scores);
}

template <typename Total>
BestCandidate SearchAllPasses(const core::Sequence& first, const core::Sequence& padded,
                              SearchProgress* progress) {
  const std::size_t n = padded.size();
  const bool probed = n >= kShortestProbedPair;
  const std::size_t probe_positions = std::min(n / kPassProbeShare, kLongestProbe);
  // The probe's pass is planned beside the others.
  const std::size_t probe_work = probed ? probe_positions * PassWork::kProbePositionCost : 0;
  PassWork work(progress, n - 1 + (probed ? 1 : 0), probe_work);
  std::int64_t reached = kNoScore<std::int64_t>;
  if (probed) {
    const std::size_t pass = ProbeBestState(first, padded, probe_positions);
    work.OtherDone(probe_work);
    reached = PassSearch<Total>(first, PassStart(padded, pass))
                  .Run({kNoScore<std::int64_t>, {}}, pass, pass, kNoScore<std::int64_t>, &work)
                  .score;
  }
  PassSearch<Total> search(first, padded);
  // The first candidate is the starting state itself, and it is kept
  // whatever it scores.
  return search.Run({search.StartingScore(), {1, 1, 1}}, 1, n - 1, reached, &work);
}

}  // namespace

void SearchArrangementsByPass(core::RunState& state, SearchProgress* progress) {
  state.PaddedSecondSequence = state.SecondSequence;
  const std::size_t n = state.SecondSequence.size();
  if (n == 0) return;
  if (n == 1) {
    // One candidate, the sequence itself.
    state.Candidate = state.SecondSequence;
    state.Score = 0;
    ScoreCandidate(state);
    return;
  }
  const core::Sequence& first = state.FirstSequence;
  const core::Sequence& padded = state.PaddedSecondSequence;
  const BestCandidate best = n <= kLongestNarrowSearch
                                 ? SearchAllPasses<std::int32_t>(first, padded, progress)
                                 : SearchAllPasses<std::int64_t>(first, padded, progress);
  RecordSearchResult(state, best.position, static_cast<std::int32_t>(best.score));
}

void SearchArrangementsByPass(core::RunState& state) { SearchArrangementsByPass(state, nullptr); }

}  // namespace alignment
