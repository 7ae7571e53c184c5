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
  const char16_t* const text = line.data();
  const std::size_t n = line.size();
  if (n < kSubCall.size()) return false;
  const std::size_t last_start = n - kSubCall.size();
  std::size_t i = 0;
#if NCRELOC_SSE2
  const __m128i s = _mm_set1_epi16(static_cast<short>(u'S'));
  for (; i + 8 <= n; i += 8) {
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)), s)));
    while (mask != 0) {
      const std::size_t at = i + CountTrailingZeros(mask) / 2;
      if (at > last_start) return false;
      if (line.substr(at, kSubCall.size()) == kSubCall) return true;
      mask &= mask - 1;
      mask &= mask - 1;  // the two bits of one unit
    }
  }
#endif
  for (; i <= last_start; ++i) {
    if (text[i] == u'S' && line.substr(i, kSubCall.size()) == kSubCall) return true;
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
