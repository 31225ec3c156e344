/*
 * Checks that EqualizeLengths brings the two sequences of a RunState to one length by appending
 * '-' to the shorter, in place. Both sequences are compared in each case, so a change to the
 * longer one fails too.
 */
#include "alignment/equalize_lengths.h"

#include <gtest/gtest.h>

namespace {

struct EqualizeCase {
  const char* first;
  const char* second;
  const char* expected_first;
  const char* expected_second;
};

class Equalisation : public testing::TestWithParam<EqualizeCase> {};

TEST_P(Equalisation, PadsTheShorterAtItsEndOnly) {
  core::RunState state;
  state.FirstSequence = GetParam().first;
  state.SecondSequence = GetParam().second;
  alignment::EqualizeLengths(state);
  EXPECT_EQ(state.FirstSequence, GetParam().expected_first);
  EXPECT_EQ(state.SecondSequence, GetParam().expected_second);
}

// A '-' already present counts as an ordinary character: "a-" against "abc" is one short and
// becomes "a--".
INSTANTIATE_TEST_SUITE_P(Cases, Equalisation,
                         testing::Values(EqualizeCase{"ACGT", "ACG", "ACGT", "ACG-"},
                                         EqualizeCase{"ACG", "ACGT", "ACG-", "ACGT"},
                                         EqualizeCase{"AAAA", "AA", "AAAA", "AA--"},
                                         EqualizeCase{"", "ab", "--", "ab"}, EqualizeCase{"", "", "", ""},
                                         EqualizeCase{"a-", "abc", "a--", "abc"},
                                         EqualizeCase{"same", "size", "same", "size"}));

}  // namespace
