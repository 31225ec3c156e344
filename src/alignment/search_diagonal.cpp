// The arrangement search by diagonal prefix sums.
//
// Take one pass, starting from the state T of SecondSequence (positions 1..n,
// A is FirstSequence). Exchanges 1..j move T(1) to position j + 1 and shift
// T(2..j+1) one place left; the exchanges 1..k on Candidate then move its
// front character, T(2), to position k + 1 in the same way. So for j < n and
// k < n a candidate is T(3..n) in order with T(1) and T(2) put in at two
// positions: before the first of them the characters stand two places left of
// where they stand in T, between them one place, after them in place. Its
// score is three segments of the diagonals of T against A (shifted by 2, 1
// and 0 places), read off prefix sums, plus two single comparisons. For each j
// the best k < j is a running maximum and the best k > j a suffix maximum, so
// a pass costs O(n). Exchange n (of either loop) moves one character more and
// is scored on its own. Row j = n starts from the state that begins the next
// pass, so it is scored on that state's sums.
//
// A whole pass shifts positions 2..n one place to the left; after n - 1
// passes the state is back where it started, so pass n repeats pass 1 and,
// the test being strict, cannot change the result.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "alignment/pair_score.h"
#include "alignment/search.h"

namespace {

// Wide enough that no sum of scores of any length can overflow.
using Total = std::int64_t;

// Below every reachable score, and still safe to add a few scores to.
constexpr Total kUnreachable = std::numeric_limits<Total>::min() / 4;

// A candidate as the procedure generates it: pass, then j, then k.
struct CandidatePosition {
  std::size_t pass;
  std::size_t j;
  std::size_t k;
};

struct BestCandidate {
  Total score;
  CandidatePosition position;
};

// Finds the first best candidate of passes 1..n-1 for n >= 2.
class DiagonalSearch {
 public:
  DiagonalSearch(const Sequence& first, const Sequence& second)
      : first_(first), state_(second), n_(first.size()), t1_scores_(n_ + 1), best_after_(n_ + 1) {
    for (auto& sums : along_) sums.resize(n_ + 1);
    for (std::size_t i = 1; i <= n_; ++i) t1_scores_[i] = PairScore(A(i), T(1));
    SumDiagonals();
    // The first candidate is T itself, and it is kept whatever it scores.
    best_ = {along_[0][n_], {1, 1, 1}};
  }

  BestCandidate Run() {
    for (std::size_t pass = 1; pass < n_; ++pass) {
      ScanRowsBeforeLast(pass);
      // Exchange n of the last row leaves the state the next pass starts from.
      std::rotate(state_.begin() + 1, state_.begin() + 2, state_.end());
      SumDiagonals();
      ScanLastRow(pass);
    }
    return best_;
  }

 private:
  char A(std::size_t i) const { return first_[i - 1]; }
  char T(std::size_t i) const { return state_[i - 1]; }

  // along_[d][i] = sum of PairScore(A(i'), T(i' + d)) for i' = 1..i.
  void SumDiagonals() {
    for (std::size_t shift = 0; shift < 3; ++shift) {
      std::vector<Total>& sums = along_[shift];
      sums[0] = 0;
      for (std::size_t i = 1; i + shift <= n_; ++i) sums[i] = sums[i - 1] + PairScore(A(i), T(i + shift));
    }
  }

  // Sum of the unshifted diagonal over positions m..n, for m <= n + 1.
  Total InPlaceFrom(std::size_t m) const { return along_[0][n_] - along_[0][m - 1]; }

  void Offer(Total score, CandidatePosition position) {
    if (score > best_.score) best_ = {score, position};
  }

  // Rows j = 1..n-1 of a pass starting from the current state T.
  void ScanRowsBeforeLast(std::size_t pass) {
    const Total* shift1 = along_[1].data();
    const Total* shift2 = along_[2].data();
    const char t2 = T(2);
    const auto t2_score = [&](std::size_t i) -> Total { return PairScore(A(i), t2); };
    const auto t1_score = [&](std::size_t i) -> Total { return t1_scores_[i]; };
    const Total last_with_t3 = n_ >= 3 ? PairScore(A(n_), T(3)) : 0;

    // With k < j: T(3..k+2) at 1..k, T(2) at k + 1, T(k+3..j+1) at k+2..j;
    // this is the part that depends on k.
    const auto before_j = [&](std::size_t k) { return shift2[k] + t2_score(k + 1) - shift1[k + 1]; };
    // With j < k < n: T(j+2..k+1) at j+1..k, T(2) at k + 1, T(k+2..n) in place,
    // less the shifted prefix that depends on j.
    const auto after_j = [&](std::size_t k) { return shift1[k] + t2_score(k + 1) + InPlaceFrom(k + 2); };

    // best_after_[k] = the highest after_j(k') for k <= k' <= n - 1.
    best_after_[n_] = kUnreachable;
    for (std::size_t k = n_ - 1; k >= 2; --k) best_after_[k] = std::max(after_j(k), best_after_[k + 1]);

    Total best_before = kUnreachable;
    // Invariant at the head of the loop: best_before is the highest
    // before_j(k) for k < j - 1, best_after_[j + 1] the highest after_j(k) for
    // k > j, both over the candidates of this pass's state.
    for (std::size_t j = 1; j < n_; ++j) {
      if (j >= 2) best_before = std::max(best_before, before_j(j - 1));
      // T(3..j+1) at 1..j-1 and T(1) at j: shared by k >= j.
      const Total head = shift2[j - 1] + t1_score(j);
      // T(1) at j + 1 and T(j+2..n) in place: shared by k < j.
      const Total tail = t1_score(j + 1) + InPlaceFrom(j + 2);

      const Total k_before = best_before + shift1[j] + tail;
      const Total k_at = head + t2_score(j + 1) + InPlaceFrom(j + 2);
      const Total k_after = best_after_[j + 1] + head - shift1[j];
      // k = n exchanges positions n and 1 of the k = n - 1 candidate: for
      // j = 1 that is T(2..n) then T(1); otherwise T(2) comes to the front
      // and T(3) goes to the end.
      const Total k_last = j == 1 ? shift1[n_ - 1] + t1_score(n_)
                                  : t2_score(1) + (shift2[j - 1] - shift2[1]) + t1_score(j) +
                                        (shift1[n_ - 1] - shift1[j]) + last_with_t3;

      const Total row_best = std::max({k_before, k_at, k_after, k_last});
      if (row_best <= best_.score) continue;

      // The row improves on the best: find its first candidate with that score.
      std::size_t k = n_;
      if (k_before == row_best) {
        k = 1;
        while (before_j(k) + shift1[j] + tail != row_best) ++k;
      } else if (k_at == row_best) {
        k = j;
      } else if (k_after == row_best) {
        k = j + 1;
        while (after_j(k) + head - shift1[j] != row_best) ++k;
      }
      best_ = {row_best, {pass, j, k}};
    }
  }

  // Row j = n of a pass: its candidates start from the current state, the
  // one the next pass starts from, U. For k < n: U(2..k+1) at 1..k, U(1) at
  // k + 1, U(k+2..n) in place; for k = n: U(1), U(3..n), U(2).
  void ScanLastRow(std::size_t pass) {
    const Total* shift1 = along_[1].data();
    for (std::size_t k = 1; k < n_; ++k) Offer(shift1[k] + t1_scores_[k + 1] + InPlaceFrom(k + 2), {pass, n_, k});
    Offer(t1_scores_[1] + (shift1[n_ - 1] - shift1[1]) + PairScore(A(n_), T(2)), {pass, n_, n_});
  }

  const Sequence& first_;
  Sequence state_;
  const std::size_t n_;
  std::vector<Total> along_[3];
  std::vector<Total> t1_scores_;   // PairScore(A(i), T(1)); T(1) is the same in every pass
  std::vector<Total> best_after_;  // suffix maxima of one pass
  BestCandidate best_{};
};

// The state that pass `pass` starts from: positions 2..n of `padded` turned
// pass - 1 places to the left.
Sequence PassStart(const Sequence& padded, std::size_t pass) {
  Sequence state = padded;
  const std::size_t turn = (pass - 1) % (state.size() - 1);
  std::rotate(state.begin() + 1, state.begin() + 1 + static_cast<std::ptrdiff_t>(turn), state.end());
  return state;
}

// Candidate (pass, j, k) itself, for n >= 2.
Sequence MaterialiseCandidate(const Sequence& padded, CandidatePosition position) {
  Sequence candidate = PassStart(padded, position.pass);
  for (std::size_t p = 1; p <= position.j; ++p) ExchangeCyclic(candidate, p);
  for (std::size_t p = 1; p <= position.k; ++p) ExchangeCyclic(candidate, p);
  return candidate;
}

std::int32_t ScoreAgainst(const Sequence& first, const Sequence& candidate) {
  Total score = 0;
  for (std::size_t i = 0; i < first.size(); ++i) score += PairScore(first[i], candidate[i]);
  return static_cast<std::int32_t>(score);
}

}  // namespace

void SearchArrangements(RunState& state) {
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
  const BestCandidate best = DiagonalSearch(state.FirstSequence, state.PaddedSecondSequence).Run();
  state.BestArrangement = MaterialiseCandidate(state.PaddedSecondSequence, best.position);
  state.BestScore = static_cast<std::int32_t>(best.score);
  // n passes leave SecondSequence as the second pass starts; the last
  // candidate is exchange n applied to that once more.
  state.SecondSequence = PassStart(state.PaddedSecondSequence, 2);
  state.Candidate = PassStart(state.PaddedSecondSequence, 3);
  state.Score = ScoreAgainst(state.FirstSequence, state.Candidate);
}
