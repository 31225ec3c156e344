// The score of every candidate of a pass in closed form, which both fast
// searches compute: the search by pass one pass at a time from prefix sums,
// the lane search many passes side by side from differences of sums.
//
// Take the state T that a pass starts from, A being FirstSequence
// (positions 1..n) and w a pair's weight. Exchanges 1..j move T(1) to
// position j + 1 and shift T(2..j+1) one place left; the exchanges 1..k on
// the copy then move its front character, T(2), to position k + 1 the same
// way. So for j < n and k < n a candidate is T(3..n) in order with T(1) and
// T(2) put in at two positions: before the first of them the characters
// stand two places left of where they stand in T, between them one place,
// after them in place. With the diagonals Dd(i) = w(A(i), T(i + d)) for the
// shifts d = 0, 1, 2, their prefix sums Sd(i) (Sd(0) = 0),
// a1(i) = w(A(i), T(1)), a2(i) = w(A(i), T(2)) and
//   X1(k) = S2(k) + a2(k+1) - S1(k+1)     Y1(j) = S1(j) + a1(j+1) - S0(j+1)
//   X2(j) = S2(j-1) + a1(j) - S1(j)       Y2(k) = S1(k) + a2(k+1) - S0(k+1)
// the candidates of rows j = 1..n-1 of the pass score
//   k < j:             X1(k) + Y1(j) + S0(n)
//   j <= k < n:        X2(j) + Y2(k) + S0(n)
// and the last exchange, k = n, which exchanges positions n and 1 of the
// candidate k = n - 1: for j = 1 that is T(2..n) then T(1); otherwise T(2)
// comes to the front and T(3) goes to the end:
//   k = n, j = 1:      S1(n-1) + a1(n)
//   k = n, 1 < j < n:  X2(j) + a2(1) - S2(1) + S1(n-1) + w(A(n), T(3)).
// Row j = n moves T(1) round to the end and back: it starts from the state
// U that the next pass starts from, U(1) = T(1), U(2..n-1) = T(3..n),
// U(n) = T(2), and its candidates score, in U's terms,
//   k < n:             Y1(k) + S0(n)
//   k = n:             a1(1) + S1(n-1) - S1(1) + a2(n),
// the last being the score of the state that follows U.
//
// For each j the best k < j is a running maximum of X1 and the best k >= j
// a suffix maximum of Y2; so a pass costs O(n), and the highest X + Y over
// pairs in order is the highest Y plus the running maximum of the X before
// it. The lane search carries only the differences E = S1 - S0 and
// F = S2 - S1 along the positions, since with
//   S1(i-1) - S0(i) = E(i-1) - D0(i),   S2(i-1) - S1(i) = F(i-1) - D1(i)
// each of X1, Y1, X2 and Y2 is one of those plus a single weight, and
// E(i) = E(i-1) - D0(i) + D1(i), F(i) = F(i-1) - D1(i) + D2(i).
//
// A whole pass shifts positions 2..n one place to the left; after n - 1
// passes the state is back where it started, so pass n repeats pass 1 and,
// the test being strict, cannot change the result.
#pragma once

namespace alignment {

// The terms of a pass that the sums along the positions leave out: the last
// exchange of each row, and of the last row. The weights are those of the
// state whose terms they are (T, or U for the last row).
template <typename Total>
struct LastExchangeTerms {
  Total s1_before_last;  // S1(n-1)
  Total a1_first;        // a1(1)
  Total a1_last;         // a1(n)
  Total a2_first;        // a2(1), which is also S1(1)
  Total a2_last;         // a2(n)
  Total t3_first;        // w(A(1), T(3)), which is also S2(1)
  Total t3_last;         // w(A(n), T(3))

  // k = n of row j = 1.
  Total OfFirstRow() const { return s1_before_last + a1_last; }
  // k = n of a row 1 < j < n, given its X2(j), or of the rows whose highest
  // X2 is given.
  Total OfRow(Total x2) const { return x2 + (a2_first - t3_first + s1_before_last + t3_last); }
  // k = n of row j = n, with the terms of the state U it starts from.
  Total OfLastRow() const { return a1_first + (s1_before_last - a2_first) + a2_last; }
};

}  // namespace alignment
