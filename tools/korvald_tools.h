// Address words and number text: reading the number after an address letter
// in an NC line, shifting it and writing it back.  No state between calls,
// no locale: "." is the decimal separator on every machine.
#pragma once

#include <string>
#include <string_view>

class Dialogs;

namespace KorvaldTools {

// What ReadAddressValue gives when the letter is not in the line.
inline constexpr double NoValue = -9999.0;

// The number text of a coordinate: rounded to three decimals, halves away
// from zero, no trailing zeros, no exponent, never "-0".
std::u16string FormatCoordinate(double value);
// Turns a fixed three-decimal text into its number text, in place.
void StripNumberZeros(std::u16string& text);

// The value of the number run after the first occurrence of `letter`;
// NoValue when the letter does not occur.  Raises EOverflow for a run
// beyond the double range.
double ReadAddressValue(char16_t letter, std::u16string_view line);

// The line with the number run after the first `letter` replaced by the
// number text of its value plus `offset`; the line unchanged when the
// letter does not occur.  A run that does not convert is reported through
// `dialogs` ("Error during convert Number:" and the line) and shifted anyway.
// The result goes to `out` (reused between calls, so no allocation per line).
void ShiftAddressValue(char16_t letter, std::u16string_view line, double offset,
                       Dialogs& dialogs, std::u16string& out);
std::u16string ShiftAddressValue(char16_t letter, std::u16string_view line,
                                 double offset, Dialogs& dialogs);

}  // namespace KorvaldTools
