// The number run after an address letter, as both the address-word reader
// and the fast X/Y shift see it: the longest stretch of "+-.0123456789"
// within the 255 characters after the letter, read as an optional sign,
// digits, and optionally a point and more digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ncreloc {

// How far after the letter a number run may reach.
inline constexpr std::size_t kExaminedLength = 255;

// Powers of ten that are exact doubles (5^22 < 2^53): an integer below 2^53
// divided by one of them is the correctly rounded value of the decimal.
inline constexpr double kExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int kMaxExactDecimals = 22;

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool InRunSet(char16_t c) { return IsDigit(c) || c == u'+' || c == u'-' || c == u'.'; }

struct NumberRun {
  std::size_t length;           // units of the whole run, whether it converts or not
  const char16_t* whole;        // the digits before the point
  std::size_t whole_digits;
  const char16_t* fraction;     // the digits after the point
  std::size_t fraction_digits;
  // The digits before and after the point as one integer; it wraps beyond
  // 19 digits, which the caller tells by the digit counts.
  std::uint64_t mantissa;
  bool negative;
  bool point;
  // A sign, digits and at most one point with nothing of the run left over,
  // and at least a digit or the point: anything else (a lone sign, 12-3,
  // 1.2.3) brings the conversion message.
  bool converts;
};

// Reads the run at the start of the `size` units at `text`.
inline NumberRun LexNumberRun(const char16_t* text, std::size_t size) {
  const char16_t* p = text;
  const char16_t* const end = text + size;
  NumberRun run{};
  if (p != end && (*p == u'+' || *p == u'-')) {
    run.negative = *p == u'-';
    ++p;
  }
  std::uint64_t mantissa = 0;
  unsigned digit;
  run.whole = p;
  while (p != end && (digit = static_cast<unsigned>(*p) - u'0') <= 9) {
    mantissa = mantissa * 10 + digit;
    ++p;
  }
  run.whole_digits = static_cast<std::size_t>(p - run.whole);
  run.fraction = p;
  if (p != end && *p == u'.') {
    run.point = true;
    run.fraction = ++p;
    while (p != end && (digit = static_cast<unsigned>(*p) - u'0') <= 9) {
      mantissa = mantissa * 10 + digit;
      ++p;
    }
    run.fraction_digits = static_cast<std::size_t>(p - run.fraction);
  }
  run.mantissa = mantissa;
  const char16_t* const read = p;
  while (p != end && InRunSet(*p)) ++p;
  run.length = static_cast<std::size_t>(p - text);
  run.converts = p == read && (run.whole_digits + run.fraction_digits != 0 || run.point);
  return run;
}

}  // namespace ncreloc
