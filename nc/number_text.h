// Number text: the form in which a changed coordinate goes back into an NC
// line.  Rounded to three decimals with halves away from zero, no trailing
// zeros, no trailing point, no exponent, never "-0", "." as the decimal
// separator whatever the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ncreloc {

// The number text of a coordinate (12.5, -3, 0.125, 0).  The rounding works on
// the shortest decimal digits that read back as the value, so X1.0005 gives
// 1.001 as the programmer wrote it.  Values of any magnitude are written out
// in full digits.  Raises EOverflow for an infinite value and EInvalidOp for
// a NaN.
std::u16string FormatCoordinate(double value);

// Turns a fixed three-decimal text (12.500, -0.000) into its number text, in
// place: blanks and control characters trimmed at both ends, zero of either
// sign becomes "0", otherwise trailing zeros after the point and then a
// trailing point go.
void StripNumberZeros(std::u16string& text);

// Room enough for the number text of any finite double: sign, 309 integer
// digits, one carried digit, point and three decimals.
inline constexpr std::size_t kNumberTextCapacity = 320;

// FormatCoordinate into a caller's buffer of kNumberTextCapacity units,
// without touching the heap.  Returns the number of units written.
std::size_t WriteNumberText(double value, char16_t* buffer);

}  // namespace ncreloc
