// The closed form of closed_form.h read along the positions with running
// differences of sums, as the lane search reads it, rather than from
// prefix sums: one array of suffix maxima is all it keeps, so that locating
// the result takes less memory than the search before it.
#include "alignment/model/locate_in_pass.h"

#include <algorithm>
#include <vector>

#include "alignment/model/closed_form.h"
#include "alignment/model/pair_score.h"
#include "alignment/model/schedule.h"

namespace alignment {
namespace {

// The closed form's terms for the pass that starts from one state T. With
// E(i) = S1(i) - S0(i) and F(i) = S2(i) - S1(i), each of X1, Y1, X2 and Y2
// is one of them plus two weights; E and F follow position by position.
// The weights are scored once, a diagonal at a time, into bytes: read where
// the terms need them, each was scored several times a position.
class PassTerms {
 public:
  PassTerms(const core::Sequence& first, const core::Sequence& state)
      : n_(first.size()),
        diagonals_{Diagonal(first, state, 0), Diagonal(first, state, 1), Diagonal(first, state, 2)},
        a1_(Against(first, state[0])),
        a2_(Against(first, state[1])),
        an_with_t3_(n_ >= 3 ? PairScore(first[n_ - 1], state[2]) : 0) {
    for (std::size_t i = 1; i <= n_; ++i) s0_of_n_ += D(0, i);
    for (std::size_t i = 1; i < n_; ++i) s1_before_last_ += D(1, i);
  }

  std::size_t n() const { return n_; }
  std::int64_t S0OfN() const { return s0_of_n_; }
  std::int64_t S1BeforeLast() const { return s1_before_last_; }

  // Dd(i) = w(A(i), T(i + d)) for i + d <= n; a1(i) and a2(i).
  std::int64_t D(std::size_t d, std::size_t i) const { return diagonals_[d][i]; }
  std::int64_t A1(std::size_t i) const { return a1_[i]; }
  std::int64_t A2(std::size_t i) const { return a2_[i]; }

  // E(i) and F(i) from E(i - 1) and F(i - 1), E(0) = F(0) = 0.
  std::int64_t NextE(std::int64_t e, std::size_t i) const { return e + D(1, i) - D(0, i); }
  std::int64_t NextF(std::int64_t f, std::size_t i) const { return f + D(2, i) - D(1, i); }

  // X1(k) from F(k), Y1(j) from E(j), X2(j) from F(j - 1), Y2(k) from E(k).
  std::int64_t X1(std::int64_t f, std::size_t k) const { return f - D(1, k + 1) + A2(k + 1); }
  std::int64_t Y1(std::int64_t e, std::size_t j) const { return e - D(0, j + 1) + A1(j + 1); }
  std::int64_t X2(std::int64_t f, std::size_t j) const { return f - D(1, j) + A1(j); }
  std::int64_t Y2(std::int64_t e, std::size_t k) const { return e - D(0, k + 1) + A2(k + 1); }

  LastExchangeTerms<std::int64_t> Last() const {
    return {s1_before_last_, A1(1), A1(n_), A2(1), A2(n_), D(2, 1), an_with_t3_};
  }

 private:
  using Weights = std::vector<std::int8_t>;

  // At i: w(A(i), T(i + d)), for 1 <= i <= n - d.
  static Weights Diagonal(const core::Sequence& first, const core::Sequence& state, std::size_t d) {
    const std::size_t n = first.size();
    Weights weights(n + 1, 0);
    for (std::size_t i = 1; i + d <= n; ++i)
      weights[i] = static_cast<std::int8_t>(PairScore(first[i - 1], state[i + d - 1]));
    return weights;
  }

  // At i: w(A(i), c), for 1 <= i <= n.
  static Weights Against(const core::Sequence& first, char c) {
    Weights weights(first.size() + 1, 0);
    for (std::size_t i = 1; i <= first.size(); ++i)
      weights[i] = static_cast<std::int8_t>(PairScore(first[i - 1], c));
    return weights;
  }

  const std::size_t n_;
  const Weights diagonals_[3];
  const Weights a1_;
  const Weights a2_;
  const std::int64_t an_with_t3_;  // w(A(n), T(3))
  std::int64_t s0_of_n_ = 0;
  std::int64_t s1_before_last_ = 0;
};

// highest[k] = the highest Y2(k') for k <= k' <= n - 1, and kNoScore<std::int64_t> at
// n: E runs back from E(n - 1), E(k - 1) = E(k) - D1(k) + D0(k).
std::vector<std::int64_t> HighestY2From(const PassTerms& terms) {
  const std::size_t n = terms.n();
  std::vector<std::int64_t> highest(n + 1, kNoScore<std::int64_t>);
  std::int64_t e = terms.S1BeforeLast() - (terms.S0OfN() - terms.D(0, n));  // E(n - 1)
  for (std::size_t k = n - 1; k >= 1; --k) {
    highest[k] = std::max(highest[k + 1], terms.Y2(e, k));
    e = e - terms.D(1, k) + terms.D(0, k);
  }
  return highest;
}

// The first k < j with X1(k) = x1.
std::size_t FirstX1(const PassTerms& terms, std::int64_t x1) {
  std::int64_t f = 0;
  for (std::size_t k = 1;; ++k) {
    f = terms.NextF(f, k);
    if (terms.X1(f, k) == x1) return k;
  }
}

// The first k > j with Y2(k) = y2, E(j) being `e`.
std::size_t FirstY2After(const PassTerms& terms, std::size_t j, std::int64_t e, std::int64_t y2) {
  for (std::size_t k = j + 1;; ++k) {
    e = terms.NextE(e, k);
    if (terms.Y2(e, k) == y2) return k;
  }
}

}  // namespace

RowCandidate LocateInRowsBeforeLast(const core::Sequence& first, const core::Sequence& state,
                                    std::int64_t score) {
  const PassTerms terms(first, state);
  const std::size_t n = terms.n();
  const std::vector<std::int64_t> highest_y2 = HighestY2From(terms);
  const LastExchangeTerms<std::int64_t> last = terms.Last();
  // Wanted: X + Y = score - S0(n).
  const std::int64_t wanted = score - terms.S0OfN();
  std::int64_t highest_x1 = kNoScore<std::int64_t>;  // the highest X1(k), k < j
  std::int64_t e = 0;                                // E(j)
  std::int64_t f_before = 0;                         // F(j - 1)
  // Row j's candidates in their order: k < j, k = j, k > j, k = n.
  for (std::size_t j = 1; j < n; ++j) {
    e = terms.NextE(e, j);
    const std::int64_t y1 = terms.Y1(e, j);
    const std::int64_t x2 = terms.X2(f_before, j);
    if (highest_x1 + y1 == wanted) return {j, FirstX1(terms, highest_x1)};
    if (x2 + terms.Y2(e, j) == wanted) return {j, j};
    if (x2 + highest_y2[j + 1] == wanted) return {j, FirstY2After(terms, j, e, highest_y2[j + 1])};
    if ((j == 1 ? last.OfFirstRow() : last.OfRow(x2)) == score) return {j, n};
    if (j + 1 < n) {
      const std::int64_t f = terms.NextF(f_before, j);  // F(j)
      highest_x1 = std::max(highest_x1, terms.X1(f, j));
      f_before = f;
    }
  }
  return {0, 0};
}

CandidatePosition LocateInPass(const core::Sequence& first, const core::Sequence& padded, std::size_t pass,
                               std::int32_t score) {
  const std::size_t n = padded.size();
  if (const RowCandidate row = LocateInRowsBeforeLast(first, PassStart(padded, pass), score); row.j != 0) {
    return {pass, row.j, row.k};
  }
  // Row n's candidates but its last repeat earlier ones of the same pass:
  // (n, k) is (k + 1, n - 1) for k <= n - 2, and (n, n - 1) is (n - 1, n - 2)
  // (for n = 2, (1, 2)). So a first best in row n is its last candidate.
  return {pass, n, n};
}

}  // namespace alignment
