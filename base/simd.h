// Packing runs of plain ASCII text from UTF-16 units to bytes, sixteen units
// at a time: NC programs are nearly all ASCII, and both the UTF-8 and the
// single-byte code-page encoders spend their time here.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Packs whole groups of sixteen units from the start of `text` for as long as
// every unit of the group is below 0x80; returns how many units were packed
// (a multiple of sixteen, possibly 0).  `out` receives one byte per unit.
inline std::size_t PackAsciiGroups(const char16_t* text, std::size_t n, char* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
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
