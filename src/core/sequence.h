// The character sequences the program compares, and the gap symbol that pads
// and is penalised.
#pragma once

#include <string>

namespace core {

// A string of 8-bit characters of any value, compared byte by byte.
using Sequence = std::string;

// Appended to the shorter sequence, and penalised by the scoring.
inline constexpr char GapSymbol = '-';

}  // namespace core
