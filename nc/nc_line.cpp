#include "nc/nc_line.h"

#include <cmath>

#include "base/errors.h"
#include "base/simd.h"
#include "base/texts.h"
#include "os/name_case.h"
#include "nc/address_word.h"
#include "nc/number_text.h"
#include "nc/xy_shift.h"

namespace ncreloc {

bool MatchesKeywordIgnoringCase(std::u16string_view line, std::u16string_view keyword) {
  return line.size() >= keyword.size() &&
         SameTextIgnoreCase(line.substr(0, keyword.size()), keyword);
}

bool HoldsSubCall(std::u16string_view line) {
  // Most lines hold no capital S at all: look for one eight units at a time.
  if (line.size() < kSubCall.size()) return false;
  const char16_t* const text = line.data();
  // The last unit where the keyword could start, and the end of the search.
  const char16_t* const last = text + (line.size() - kSubCall.size());
  for (const char16_t* s = FindUnit(text, last + 1, u'S'); s <= last;
       s = FindUnit(s + 1, last + 1, u'S')) {
    if (line.substr(static_cast<std::size_t>(s - text), kSubCall.size()) == kSubCall) return true;
  }
  return false;
}

long long RoundToWhole(double value) {
  // Under the default rounding mode nearbyint rounds halves to even.
  const double whole = std::nearbyint(value);
  // 2^63 is exact as a double; the range is [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  if (!(whole >= -kLimit && whole < kLimit)) throw EInvalidOp(kInvalidOpText);
  return static_cast<long long>(whole);
}

bool IsRapidMove(std::u16string_view line) {
  return RoundToWhole(ReadAddressValue(u'G', line)) == 0;
}

bool IsStartingPointMove(std::u16string_view line) {
  return IsRapidMove(line) && ReadAddressValue(u'X', line) > NoValue &&
         ReadAddressValue(u'Y', line) > NoValue;
}

std::u16string_view SubroutineName(std::u16string_view after_keyword) {
  std::u16string_view name = after_keyword.substr(0, kMaxNameLength);
  while (!name.empty() && name.front() <= u' ') name.remove_prefix(1);
  while (!name.empty() && name.back() <= u' ') name.remove_suffix(1);
  return name;
}

}  // namespace ncreloc
