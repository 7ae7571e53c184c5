// The SIMD set-up of the hot loops: NC programs are nearly all ASCII, so the
// decoders, the encoders, the line splitting and the X/Y search look at
// sixteen bytes (eight units) at a time where the processor allows it.
#pragma once

#include <bit>
#include <cstddef>

// NCRELOC_SSE2 is 1 where SSE2 may be used (every x86-64 build), 0 elsewhere;
// the loops then fall back to one unit at a time.
#if defined(__SSE2__)
#include <emmintrin.h>
#define NCRELOC_SSE2 1
#else
#define NCRELOC_SSE2 0
#endif

namespace ncreloc {

// The number of zero bits below the lowest set bit of a movemask result.
inline unsigned CountTrailingZeros(unsigned mask) {
  return static_cast<unsigned>(std::countr_zero(mask));
}

#if NCRELOC_SSE2
// The CRs and LFs among sixteen bytes, one mask bit each: where lines end.
inline unsigned LineBreakMask(__m128i bytes) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
}
#endif

// Packing runs of plain ASCII text from UTF-16 units to bytes, sixteen units
// at a time: both the UTF-8 and the single-byte code-page encoders spend
// their time here.

// Packs whole groups of sixteen units from the start of `text` for as long as
// every unit of the group is below 0x80; returns how many units were packed
// (a multiple of sixteen, possibly 0).  `out` receives one byte per unit.
inline std::size_t PackAsciiGroups(const char16_t* text, std::size_t n, char* out) {
  std::size_t i = 0;
#if NCRELOC_SSE2
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    const __m128i rest = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(rest, zero)) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    i += 16;
  }
#else
  (void)text;
  (void)n;
  (void)out;
#endif
  return i;
}

}  // namespace ncreloc
