// The SIMD scans of the hot loops: NC programs are nearly all ASCII, so the
// decoders, the encoders, the line splitting and the X/Y search look at
// sixteen bytes (eight units) at a time where the processor allows it.
//
// Every scan is a named function with a plain twin beside it, `FindLineBreak`
// and `FindLineBreakPlain`: the twin does the same one byte or unit at a
// time and gives the same result for every input (tests/simd_twins_test.cpp
// holds them to that).  The callers use the fast name only; where SSE2 is not
// there, or the build says NCRELOC_SIMD=0 (the CMake option NCRELOC_SIMD=OFF,
// preset `scalar`), the fast name does what its twin does.  Intrinsics appear
// in this file and nowhere else.
#pragma once

#include <bit>
#include <cstddef>
#include <string_view>

#ifndef NCRELOC_SIMD
#define NCRELOC_SIMD 1
#endif

// NCRELOC_SSE2 is 1 where SSE2 may be used (every x86-64 build unless SIMD is
// switched off), 0 elsewhere.
#if NCRELOC_SIMD && defined(__SSE2__)
#include <emmintrin.h>
#define NCRELOC_SSE2 1
#else
#define NCRELOC_SSE2 0
#endif

namespace ncreloc {

// The number of zero bits below the lowest set bit of a mask.
inline unsigned CountTrailingZeros(unsigned mask) {
  return static_cast<unsigned>(std::countr_zero(mask));
}

// Tells the processor that this thread waits on the spot for another.
inline void SpinPause() {
#if NCRELOC_SSE2
  _mm_pause();
#endif
}

// --- Line breaks in bytes ------------------------------------------------

// The position of the first CR or LF in [p, end), or end.
inline const char* FindLineBreakPlain(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p == '\r' || *p == '\n') return p;
  }
  return end;
}

inline const char* FindLineBreak(const char* p, const char* end) {
#if NCRELOC_SSE2
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf))));
    if (mask != 0) return p + CountTrailingZeros(mask);
  }
#endif
  return FindLineBreakPlain(p, end);
}

// The CRs and LFs among the sixteen bytes at p, bit k for p[k]: where lines end.
inline unsigned LineBreakBitsPlain(const char* p) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    if (p[k] == '\r' || p[k] == '\n') mask |= 1u << k;
  }
  return mask;
}

inline unsigned LineBreakBits(const char* p) {
#if NCRELOC_SSE2
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf))));
#else
  return LineBreakBitsPlain(p);
#endif
}

// The units up to CR (13) among the sixteen units at p, bit k for p[k]: every
// CR and LF is among them, and only a few rare control characters besides.
inline unsigned LineBreakCandidateBitsPlain(const char16_t* p) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    if (p[k] <= 13) mask |= 1u << k;
  }
  return mask;
}

inline unsigned LineBreakCandidateBits(const char16_t* p) {
#if NCRELOC_SSE2
  const __m128i cr = _mm_set1_epi16(13);
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  // A unit minus 13, floored at 0, is 0 for the units up to 13; the two
  // halves' all-ones or zero units pack to one byte each.
  const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(a, cr), zero);
  const __m128i high = _mm_cmpeq_epi16(_mm_subs_epu16(b, cr), zero);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
  return LineBreakCandidateBitsPlain(p);
#endif
}

// The ASCII letters and digits among the sixteen bytes at p, bit k for p[k],
// leaving out the letter `except` in either case (`except` given in lower
// case).  A line whose first byte is in the mask cannot start with a keyword
// whose first letter is `except`.
inline unsigned LetterOrDigitBitsPlain(const char* p, char except) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    const auto b = static_cast<unsigned char>(p[k]);
    const auto lower = static_cast<unsigned char>(b | 0x20);
    const bool letter = lower >= 'a' && lower <= 'z';
    const bool digit = b >= '0' && b <= '9';
    if ((letter || digit) && lower != static_cast<unsigned char>(except)) mask |= 1u << k;
  }
  return mask;
}

inline unsigned LetterOrDigitBits(const char* p, char except) {
#if NCRELOC_SSE2
  const __m128i before_a = _mm_set1_epi8('a' - 1), after_z = _mm_set1_epi8('z' + 1);
  const __m128i before_0 = _mm_set1_epi8('0' - 1), after_9 = _mm_set1_epi8('9' + 1);
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lower = _mm_or_si128(a, fold);
  // Bytes from 0x80 on compare as negative: never a letter or a digit.
  const __m128i letter =
      _mm_and_si128(_mm_cmpgt_epi8(lower, before_a), _mm_cmplt_epi8(lower, after_z));
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(a, before_0), _mm_cmplt_epi8(a, after_9));
  const __m128i kept = _mm_cmpeq_epi8(lower, _mm_set1_epi8(except));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(kept, _mm_or_si128(letter, digit))));
#else
  return LetterOrDigitBitsPlain(p, except);
#endif
}

// --- ASCII between bytes and UTF-16 units --------------------------------
// Runs of plain ASCII text go sixteen at a time: the UTF-8 and the
// single-byte code-page decoders and encoders spend their time here.

// Packs whole groups of sixteen units from the start of `text` for as long as
// every unit of the group is below 0x80; returns how many units were packed
// (a multiple of sixteen, possibly 0).  `out` receives one byte per unit.
inline std::size_t PackAsciiGroupsPlain(const char16_t* text, std::size_t n, char* out) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    char16_t high = 0;
    for (std::size_t k = i; k < i + 16; ++k) high |= text[k];
    if (high >= 0x80) break;
    for (std::size_t k = i; k < i + 16; ++k) out[k] = static_cast<char>(text[k]);
  }
  return i;
}

inline std::size_t PackAsciiGroups(const char16_t* text, std::size_t n, char* out) {
#if NCRELOC_SSE2
  std::size_t i = 0;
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
  return i;
#else
  return PackAsciiGroupsPlain(text, n, out);
#endif
}

// Widens whole groups of sixteen bytes from the start of `in` for as long as
// every byte of the group is below 0x80; returns how many bytes were widened
// (a multiple of sixteen, possibly 0).  `out` receives one unit per byte.
inline std::size_t WidenAsciiGroupsPlain(const char* in, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    unsigned char high = 0;
    for (std::size_t k = i; k < i + 16; ++k) high |= static_cast<unsigned char>(in[k]);
    if (high >= 0x80) break;
    for (std::size_t k = i; k < i + 16; ++k) out[k] = static_cast<unsigned char>(in[k]);
  }
  return i;
}

inline std::size_t WidenAsciiGroups(const char* in, std::size_t n, char16_t* out) {
#if NCRELOC_SSE2
  std::size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if (_mm_movemask_epi8(b) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(b, zero));
    i += 16;
  }
  return i;
#else
  return WidenAsciiGroupsPlain(in, n, out);
#endif
}

// Widens all n bytes of a line to units in `out`; true when every byte is
// below 0x80, so that the units are the line's text.  Otherwise `out` holds
// no meaning and the line needs its decoder.  Nothing outside [in, in + n)
// is read: another thread may be writing there.
inline bool WidenAsciiLinePlain(const char* in, std::size_t n, char16_t* out) {
  unsigned high = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto c = static_cast<unsigned char>(in[k]);
    high |= c;
    out[k] = c;
  }
  return high < 0x80;
}

inline bool WidenAsciiLine(const char* in, std::size_t n, char16_t* out) {
#if NCRELOC_SSE2
  // The usual NC line is plain ASCII: widened sixteen bytes at a time, the
  // last group read as the sixteen bytes that end the line.
  if (n >= 16) {
    const __m128i zero = _mm_setzero_si128();
    unsigned high = 0;
    const auto widen = [&](std::size_t at) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      high |= static_cast<unsigned>(_mm_movemask_epi8(b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(b, zero));
    };
    std::size_t at = 0;
    for (; at + 16 <= n; at += 16) widen(at);
    if (at < n) widen(n - 16);
    return high == 0;
  }
#endif
  return WidenAsciiLinePlain(in, n, out);
}

// --- Units in a line -----------------------------------------------------

// The first unit `c` in [p, end), or end.
inline const char16_t* FindUnitPlain(const char16_t* p, const char16_t* end, char16_t c) {
  for (; p < end; ++p) {
    if (*p == c) return p;
  }
  return end;
}

inline const char16_t* FindUnit(const char16_t* p, const char16_t* end, char16_t c) {
#if NCRELOC_SSE2
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
  for (; end - p >= 8; p += 8) {
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted)));
    if (mask != 0) return p + CountTrailingZeros(mask) / 2;  // two mask bits per unit
  }
#endif
  return FindUnitPlain(p, end, c);
}

// Goes on from unit `i` with a search of FindTwoUnits.
inline void FindTwoUnitsFrom(const char16_t* text, std::size_t n, char16_t a, char16_t b,
                             std::size_t i, std::size_t& at_a, std::size_t& at_b) {
  constexpr std::size_t kNone = std::u16string_view::npos;
  for (; i < n; ++i) {
    if (text[i] == a) {
      if (at_a == kNone) at_a = i;
    } else if (text[i] == b) {
      if (at_b == kNone) at_b = i;
    } else {
      continue;
    }
    if (at_a != kNone && at_b != kNone) return;
  }
}

// The first `a` and the first `b` (two different units) among the n units at
// `text`, into at_a and at_b; npos for a unit that does not occur.
inline void FindTwoUnitsPlain(const char16_t* text, std::size_t n, char16_t a, char16_t b,
                              std::size_t& at_a, std::size_t& at_b) {
  at_a = std::u16string_view::npos;
  at_b = std::u16string_view::npos;
  FindTwoUnitsFrom(text, n, a, b, 0, at_a, at_b);
}

inline void FindTwoUnits(const char16_t* text, std::size_t n, char16_t a, char16_t b,
                         std::size_t& at_a, std::size_t& at_b) {
  constexpr std::size_t kNone = std::u16string_view::npos;
  at_a = kNone;
  at_b = kNone;
  std::size_t i = 0;
#if NCRELOC_SSE2
  // Eight units at a time until a group holds either unit.
  const __m128i unit_a = _mm_set1_epi16(static_cast<short>(a));
  const __m128i unit_b = _mm_set1_epi16(static_cast<short>(b));
  for (; i + 8 <= n; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const auto found_a = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, unit_a)));
    const auto found_b = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, unit_b)));
    if ((found_a | found_b) == 0) continue;
    if (at_a == kNone && found_a != 0) at_a = i + CountTrailingZeros(found_a) / 2;
    if (at_b == kNone && found_b != 0) at_b = i + CountTrailingZeros(found_b) / 2;
    if (at_a != kNone && at_b != kNone) return;
  }
#endif
  FindTwoUnitsFrom(text, n, a, b, i, at_a, at_b);
}

}  // namespace ncreloc
