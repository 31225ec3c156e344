// The search by pass: the closed form of closed_form.h, one pass at a time,
// from the prefix sums of its state's diagonals. Each pass's sums follow
// from the pass before in O(n).
#include "alignment/search_by_pass.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "alignment/closed_form.h"
#include "alignment/pair_score.h"
#include "alignment/pass_states.h"
#include "alignment/search.h"

namespace alignment {

namespace {

// Every sum the search forms lies within 10n + 10 of zero, so 32-bit sums,
// which fill twice as many lanes of a vector instruction as 64-bit ones, are
// exact up to this length.
constexpr std::size_t kLongestNarrowSearch = std::size_t{1} << 26;

struct BestCandidate {
  std::int64_t score;
  CandidatePosition position;
};

// Scans passes for n >= 2 with sums of type Total, starting from the state
// `second`, for the first candidate that beats the best given to Run.
template <typename Total>
class PassSearch {
 public:
  PassSearch(const core::Sequence& first, const core::Sequence& second)
      : first_(first),
        state_(second),
        n_(first.size()),
        t1_scores_(n_ + 1),
        t2_scores_(n_ + 1),
        best_before_(n_ + 1),
        best_after_(n_ + 1) {
    for (auto& sums : sums_) sums.assign(n_ + 1, 0);
    for (std::size_t i = 1; i <= n_; ++i) t1_scores_[i] = PairScore(A(i), T(1));
    for (std::size_t shift = 0; shift < 3; ++shift) {
      Total* sums = Sums(shift);
      for (std::size_t i = 1; i + shift <= n_; ++i) sums[i] = sums[i - 1] + PairScore(A(i), T(i + shift));
    }
  }

  // The score of the starting state itself, the first candidate of a search.
  std::int64_t StartingScore() { return Sums(0)[n_]; }

  // Passes first_pass..last_pass, the first of them starting from the state
  // given to the constructor; `best` is what a candidate must beat.
  BestCandidate Run(BestCandidate best, std::size_t first_pass, std::size_t last_pass,
                    SearchProgress* progress = nullptr) {
    best_ = best;
    for (std::size_t pass = first_pass; pass <= last_pass; ++pass) {
      ScanRowsBeforeLast(pass);
      AdvanceToNextPass();
      ScanLastRow(pass);
      if (progress != nullptr) progress->WorkDone(pass, n_);
    }
    return best_;
  }

 private:
  char A(std::size_t i) const { return first_[i - 1]; }
  char T(std::size_t i) const { return state_[i - 1]; }

  // Sums(d)[i] = sum of PairScore(A(i'), T(i' + d)) for i' = 1..i, 0 <= i <= n - d.
  // Sums(3) receives the shift-2 sums of the state the next pass starts from.
  Total* Sums(std::size_t shift) { return sums_[(unshifted_ + shift) % 4].data(); }

  // Exchange n of the last row leaves the state U that the next pass starts
  // from: U(1) = T(1), U(i) = T(i + 1) for 2 <= i <= n - 1, U(n) = T(2). So
  // the diagonals of U at shifts 0 and 1 are those of T at shifts 1 and 2 from
  // position 2 on, but for their last position; shift 2 was summed during
  // the pass, from T's shift 3.
  void AdvanceToNextPass() {
    std::rotate(state_.begin() + 1, state_.begin() + 2, state_.end());
    unshifted_ = (unshifted_ + 1) % 4;
    for (std::size_t shift = 0; shift < 2; ++shift) {
      Total* sums = Sums(shift);
      const std::size_t shared_end = n_ - shift;  // the last position, where U(n) = T(2) stands
      // Only position 1 differs before it, and it is the first term of every sum.
      const Total first_term_change = PairScore(A(1), T(1 + shift)) - sums[1];
      for (std::size_t i = 1; i < shared_end; ++i) sums[i] += first_term_change;
      sums[shared_end] = sums[shared_end - 1] + PairScore(A(shared_end), T(n_));
    }
  }

  // Rows j = 1..n-1 of a pass starting from the current state T.
  void ScanRowsBeforeLast(std::size_t pass) {
    const std::size_t n = n_;
    const Total* unshifted = Sums(0);
    const Total* shift1 = Sums(1);
    const Total* shift2 = Sums(2);
    const Total* t1_score = t1_scores_.data();
    Total* t2_score = t2_scores_.data();
    Total* best_before = best_before_.data();
    Total* best_after = best_after_.data();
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

    // best_before[j] = the highest X1(k) for 1 <= k < j;
    // best_after[k] = the highest Y2(k') + S0(n) for k <= k' <= n - 1;
    // next_shift2[i] = the shift-2 sums of the next pass's state U, whose
    // U(i + 2) is T(i + 3) up to i = n - 3 and T(2) at i = n - 2.
    // Each array first takes its terms, in loops that vectorise; then one
    // loop turns all three into running maxima and sums side by side, their
    // chains of dependent steps overlapping.
    Total* next_shift2 = Sums(3);
    const char* t = state_.data() - 1;  // t[i] = T(i)
    best_before[1] = kUnreachable;
    best_after[n] = kUnreachable;
    next_shift2[0] = 0;
    for (std::size_t j = 2; j < n; ++j) best_before[j] = x1(j - 1);
    for (std::size_t k = 2; k < n; ++k) best_after[k] = y2_to_end(k);
    for (std::size_t i = 1; i + 3 <= n; ++i) next_shift2[i] = PairScore(a[i], t[i + 3]);
    if (n >= 3) next_shift2[n - 2] = PairScore(a[n - 2], t2);
    Total before = kUnreachable;
    Total after = kUnreachable;
    Total sum = 0;
    // Invariant at the head of the loop: before = best_before[i], after =
    // best_after[n - i + 1] and sum = next_shift2[i - 1] hold their final
    // values.
    for (std::size_t i = 1; i + 2 <= n; ++i) {
      best_before[i + 1] = before = std::max(before, best_before[i + 1]);
      best_after[n - i] = after = std::max(after, best_after[n - i]);
      next_shift2[i] = sum += next_shift2[i];
    }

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

    std::size_t j = 1;
    while (row_best(j) != pass_best) ++j;
    std::size_t k = n;
    if (k_before(j) == pass_best) {
      k = 1;
      while (x1(k) + shift1[j] + y1_to_end_less_s1(j) != pass_best) ++k;
    } else if (k_at(j) == pass_best) {
      k = j;
    } else if (k_after(j) == pass_best) {
      k = j + 1;
      while (y2_to_end(k) + x2_with_s1(j) - shift1[j] != pass_best) ++k;
    }
    best_ = {pass_best, {pass, j, k}};
  }

  // Row j = n of a pass: its candidates start from the current state, the
  // one the next pass starts from, U.
  void ScanLastRow(std::size_t pass) {
    const Total* unshifted = Sums(0);
    const Total* shift1 = Sums(1);
    const Total* t1_score = t1_scores_.data();
    const std::size_t n = n_;
    // Y1(k) + S0(n) of U; the row's highest first, its position only when it
    // improves on the best.
    const auto score = [=](std::size_t k) {
      return shift1[k] + t1_score[k + 1] - unshifted[k + 1] + unshifted[n];
    };
    // Its candidates k < n repeat candidates of the rows before it (a unit
    // test shows it for every arrangement up to 9 characters), so this row
    // never holds a first best; it is scanned all the same.
    Total row_best = kUnreachable;
    for (std::size_t k = 1; k < n; ++k) row_best = std::max(row_best, score(k));
    if (row_best > best_.score) {
      std::size_t k = 1;
      while (score(k) != row_best) ++k;
      best_ = {row_best, {pass, n, k}};
    }
    // The last row has no terms of T(3).
    const LastExchangeTerms<Total> last = {
        shift1[n - 1], t1_score[1], t1_score[n], PairScore(A(1), T(2)), PairScore(A(n), T(2)), 0, 0};
    const Total k_last = last.OfLastRow();
    if (k_last > best_.score) best_ = {k_last, {pass, n, n}};
  }

  const core::Sequence& first_;
  core::Sequence state_;
  const std::size_t n_;
  std::vector<Total> sums_[4];  // the diagonals' prefix sums, by shift from unshifted_ on
  std::size_t unshifted_ = 0;
  std::vector<Total> t1_scores_;    // PairScore(A(i), T(1)); T(1) is the same in every pass
  std::vector<Total> t2_scores_;    // PairScore(A(i), T(2)) of one pass
  std::vector<Total> best_before_;  // prefix maxima of one pass
  std::vector<Total> best_after_;   // suffix maxima of one pass
  BestCandidate best_{};

  // Below every reachable score, and still safe to add a few scores to.
  static constexpr Total kUnreachable = std::numeric_limits<Total>::min() / 4;
};

template <typename Total>
BestCandidate SearchAllPasses(const core::Sequence& first, const core::Sequence& padded,
                              SearchProgress* progress) {
  PassSearch<Total> search(first, padded);
  // The first candidate is the starting state itself, and it is kept
  // whatever it scores.
  return search.Run({search.StartingScore(), {1, 1, 1}}, 1, padded.size() - 1, progress);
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

CandidatePosition LocateInPass(const core::Sequence& first, const core::Sequence& padded, std::size_t pass,
                               std::int32_t score) {
  const BestCandidate below = {std::int64_t{score} - 1, {}};
  const core::Sequence start = PassStart(padded, pass);
  return padded.size() <= kLongestNarrowSearch
             ? PassSearch<std::int32_t>(first, start).Run(below, pass, pass).position
             : PassSearch<std::int64_t>(first, start).Run(below, pass, pass).position;
}

void SearchArrangementsByPass(core::RunState& state) { SearchArrangementsByPass(state, nullptr); }

}  // namespace alignment
