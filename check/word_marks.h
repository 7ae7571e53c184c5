// The characters the tool-path check's reader has to look at in a line: a
// letter of a position word (X, Y, I, J, G in either case), an S where a call
// keyword may start, "(" and ";" where a comment starts.  Everything else of
// a plain line (block numbers, feeds, blanks) is passed over eight units at
// a time by NextMarked; NextMarkedPlain is its twin one unit at a time (see
// base/simd.h).
#pragma once

#include <cstddef>

#include "base/simd.h"

namespace ncreloc {

constexpr bool IsWordMark(char16_t c) {
  switch (c) {
    case u'X': case u'x': case u'Y': case u'y': case u'I': case u'i':
    case u'J': case u'j': case u'G': case u'g': case u'S': case u'(': case u';':
      return true;
    default:
      return false;
  }
}

// The first marked character in [p, end), or end.  `begin` is the start of
// the line that [p, end) ends: the fast scan may read the units from there.
inline const char16_t* NextMarkedPlain(const char16_t* p, const char16_t* end,
                                       const char16_t* begin) {
  (void)begin;
  for (; p < end; ++p) {
    if (IsWordMark(*p)) return p;
  }
  return end;
}

inline const char16_t* NextMarked(const char16_t* p, const char16_t* end, const char16_t* begin) {
#if NCRELOC_SSE2
  const __m128i fold = _mm_set1_epi16(0x20);
  const __m128i x = _mm_set1_epi16(u'x'), y = _mm_set1_epi16(u'y'), i = _mm_set1_epi16(u'i'),
                j = _mm_set1_epi16(u'j'), g = _mm_set1_epi16(u'g'), s = _mm_set1_epi16(u'S'),
                open = _mm_set1_epi16(u'('), semicolon = _mm_set1_epi16(u';');
  // Two mask bits per unit.  A unit with 0x20 added is x only for X and x.
  auto marks = [&](const char16_t* at) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i lower = _mm_or_si128(units, fold);
    const __m128i letters = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(lower, x), _mm_cmpeq_epi16(lower, y)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(lower, i), _mm_cmpeq_epi16(lower, j)),
                     _mm_cmpeq_epi16(lower, g)));
    const __m128i others = _mm_or_si128(
        _mm_cmpeq_epi16(units, s),
        _mm_or_si128(_mm_cmpeq_epi16(units, open), _mm_cmpeq_epi16(units, semicolon)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letters, others)));
  };
  for (; end - p >= 8; p += 8) {
    if (const unsigned m = marks(p); m != 0) return p + CountTrailingZeros(m) / 2;
  }
  if (p < end && end - begin >= 8) {
    // The last units, read as the end of an eight-unit block that starts
    // inside the line; marks before `p` are dropped.
    const char16_t* const block = end - 8;
    const unsigned m = marks(block) >> (2 * (p - block));
    return m != 0 ? p + CountTrailingZeros(m) / 2 : end;
  }
#endif
  return NextMarkedPlain(p, end, begin);
}

}  // namespace ncreloc
