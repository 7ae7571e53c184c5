// Address words: the number that directly follows an address letter (G0,
// X12.5, Y-3) in an NC line, read and shifted by an offset.
#pragma once

#include <string>
#include <string_view>

#include "nc/messages.h"

namespace ncreloc {

// What ReadAddressValue gives when the letter is not in the line.  An
// ordinary number: a line holding X-9999 reads the same.
inline constexpr double NoValue = -9999.0;

// The value of the number run after the first (case-sensitive) occurrence of
// `letter`; NoValue when the letter does not occur.  The run is the longest
// stretch of "+-.0123456789" within the 255 characters after the letter; its
// value is what a sign, digits and one point read from its start give (0 when
// no digit is read), as the nearest double.  Raises EOverflow for a run beyond
// the double range.
double ReadAddressValue(char16_t letter, std::u16string_view line);

// The line with the number run after the first `letter` replaced by the
// number text of its value plus `offset`; the line unchanged when the
// letter does not occur.  A run that does not convert is reported by appending
// "Error during convert Number:" and the line to `messages`, and shifted anyway.
// Raises EOverflow when the sum is beyond the double range.
// The result goes to `out` (reused between calls, so no allocation per line);
// `line` may view `out` itself.
void ShiftAddressValue(char16_t letter, std::u16string_view line, double offset,
                       MessageList& messages, std::u16string& out);
std::u16string ShiftAddressValue(char16_t letter, std::u16string_view line,
                                 double offset, MessageList& messages);

}  // namespace ncreloc
