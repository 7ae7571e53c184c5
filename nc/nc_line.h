// How the relocation reads a single NC line: the keyword lines that open and
// close a subroutine definition, the rapid move, and the subroutine name that
// follows a keyword.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text_codec.h"

namespace ncreloc {

inline constexpr std::u16string_view kSubBegin = u"SUBBEGIN";
inline constexpr std::u16string_view kSubEnd = u"SUBEND";
inline constexpr std::u16string_view kSubCall = u"SUBCALL";
// The call keyword as bytes, in a program kept as bytes: ASCII, so the same
// in every such encoding, and no byte of another character is one of them.
inline constexpr std::string_view kSubCallBytes = "SUBCALL";
static_assert(kSubCallBytes.size() == kSubCall.size());

// Names are cut to this many characters before they are trimmed.
inline constexpr std::size_t kMaxNameLength = 255;

// The comparison of the line's first characters with the keyword, ignoring case.
bool MatchesKeywordIgnoringCase(std::u16string_view line, std::u16string_view keyword);

// The line's first characters are the keyword, in any case.  A line shorter
// than the keyword, or with a blank in front of it, is no keyword line.
// Nearly every line of a program starts with an ASCII letter or digit (N, G,
// X...), and such a character matches only itself and its other case under
// any locale's comparison: the first character alone rules those lines out.
inline bool StartsWithKeyword(std::u16string_view line, std::u16string_view keyword) {
  if (line.size() < keyword.size()) return false;
  // An ASCII unit is its byte in a program kept as bytes: the same rule.
  const char16_t first = line.front();
  if (first < 0x80 && !ByteMayBeginKeyword(static_cast<unsigned char>(first), keyword.front())) {
    return false;
  }
  return MatchesKeywordIgnoringCase(line, keyword);
}
inline bool IsSubBeginLine(std::u16string_view line) { return StartsWithKeyword(line, kSubBegin); }
inline bool IsSubEndLine(std::u16string_view line) { return StartsWithKeyword(line, kSubEnd); }

// The line holds "SUBCALL" (case-sensitive, anywhere): a call.
bool HoldsSubCall(std::u16string_view line);

// The nearest whole number, halves to even.  Raises EInvalidOp when it lies
// outside the 64-bit integer range.
long long RoundToWhole(double value);

// A line whose first "G" word rounds to 0: G0, G00, G0.5, and also a bare
// "G" followed by no number.  A line without "G" is never a rapid move.
bool IsRapidMove(std::u16string_view line);

// A rapid move that carries both an X and a Y word: the only kind of move
// that can be a subroutine's starting point.
bool IsStartingPointMove(std::u16string_view line);

// The subroutine name in the text after a keyword: at most kMaxNameLength
// characters of it, without blanks and control characters at either end.
std::u16string_view SubroutineName(std::u16string_view after_keyword);

}  // namespace ncreloc
