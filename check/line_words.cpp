#include "check/line_words.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "check/word_marks.h"
#include "nc/nc_line.h"
#include "nc/number_run.h"

namespace ncreloc::tool_path {
namespace {

constexpr bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool CallStartsAt(const char16_t* p, const char16_t* end) {
  return static_cast<std::size_t>(end - p) >= kSubCall.size() &&
         std::u16string_view(p, kSubCall.size()) == kSubCall;
}

// The nearest double to a digit run (digits and at most one point) of any
// length, without heap.  Beyond 780 significant digits the rest only tells
// whether the value lies above the digits kept, which a trailing 1 keeps for
// the rounding: halfway points between doubles have fewer digits.  False
// when the value is beyond the double range.
bool ReadLongNumber(const char16_t* run, const char16_t* end, double& value) {
  constexpr std::size_t kKept = 780;
  char text[kKept + 32];
  std::size_t n = 0;
  text[n++] = '0';
  text[n++] = '.';
  long long exponent = 0;  // value = 0.<digits> * 10^exponent
  bool point = false, significant = false, dropped = false;
  for (const char16_t* p = run; p < end; ++p) {
    const char16_t c = *p;
    if (c == u'.') {
      point = true;
      continue;
    }
    if (!significant && c == u'0') {
      if (point) --exponent;
      continue;
    }
    significant = true;
    if (!point) ++exponent;
    if (n < kKept + 2) text[n++] = static_cast<char>(c);
    else if (c != u'0') dropped = true;
  }
  if (!significant) {
    value = 0.0;
    return true;
  }
  if (dropped) text[n++] = '1';
  text[n++] = 'e';
  const auto written = std::to_chars(text + n, text + sizeof text, exponent);
  const auto read = std::from_chars(text, written.ptr, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Far below a thousandth: as good as 0 for every comparison here.
    if (exponent < 0) {
      value = 0.0;
      return true;
    }
    return false;
  }
  return read.ec == std::errc() && read.ptr == written.ptr;
}

// Reads the number of a word from `p` (just behind the letter) and moves `p`
// behind what it read.  False when no number of known value follows.
[[gnu::always_inline]] inline bool ReadNumber(const char16_t*& p, const char16_t* end, double& value) {
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end) {
    // Without a branch on the sign, which is as often there as not.
    negative = *p == u'-';
    p += negative || *p == u'+';
    while (p < end && IsBlank(*p)) ++p;
  }
  const char16_t* const run = p;
  std::uint64_t mantissa = 0;  // wraps only past 19 digits, which go the long way
  unsigned digit;
  while (p < end && (digit = static_cast<unsigned>(*p) - u'0') <= 9) {
    mantissa = mantissa * 10 + digit;
    ++p;
  }
  const char16_t* const point = p;
  std::ptrdiff_t decimals = 0;
  if (p < end && *p == u'.') {
    ++p;
    while (p < end && (digit = static_cast<unsigned>(*p) - u'0') <= 9) {
      mantissa = mantissa * 10 + digit;
      ++p;
    }
    decimals = p - point - 1;
    if (p < end && *p == u'.') {
      // A second point: no number, whatever digits and points follow.
      while (p < end && (*p == u'.' || IsDigit(*p))) ++p;
      return false;
    }
  }
  const std::ptrdiff_t digits = (point - run) + decimals;
  if (digits == 0) return false;
  // Both numbers are exact doubles, so one division rounds correctly.
  if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && decimals <= kMaxExactDecimals) {
    value = static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
  } else if (!ReadLongNumber(run, p, value)) {
    return false;
  }
  value *= negative ? -1.0 : 1.0;  // exact
  return true;
}

void RecordG(LineWords& w, bool known, double g) {
  if (!known) {
    w.lost = true;
    return;
  }
  if (g < 10.0) return;  // the moves G0..G3 and most of what a line holds
  if (g == 90.0) w.distance = Mode::Absolute;
  else if (g == 91.0) w.distance = Mode::Relative;
  else if (g == 90.1) w.centre = Mode::Absolute;
  else if (g == 91.1) w.centre = Mode::Relative;
  else if (g == 53.0) w.machine = true;
  else {
    // Coordinate systems set, reference points, scaling and rotation: the
    // machine stands where the text alone does not tell.
    const double whole = std::trunc(g);
    if (whole == 10.0 || whole == 28.0 || whole == 30.0 || whole == 51.0 || whole == 52.0 ||
        whole == 68.0 || whole == 92.0) {
      w.lost = true;
    }
  }
}

// What a character means to the reader: the position words first, in the
// order of LineWords::words.  Letters other than X, Y, I, J and G, digits and
// blanks outside a word hold nothing the model needs.
enum CharClass : std::uint8_t { kX = 1, kY, kI, kJ, kG, kS, kOpen, kSemicolon };

constexpr auto kCharClasses = [] {
  std::array<std::uint8_t, 128> t{};
  t['X'] = t['x'] = kX;
  t['Y'] = t['y'] = kY;
  t['I'] = t['i'] = kI;
  t['J'] = t['j'] = kJ;
  t['G'] = t['g'] = kG;
  t['S'] = kS;  // a call keyword may start here
  t['('] = kOpen;
  t[';'] = kSemicolon;
  return t;
}();

// The reader's marks (check/word_marks.h) are the characters it has a class
// for.  Every unit is held to it, in quarters: clang evaluates one constant
// expression in at most a million steps, and the whole range takes more.
constexpr bool MarksAreClasses(unsigned from, unsigned to) {
  for (unsigned c = from; c < to; ++c) {
    if (IsWordMark(static_cast<char16_t>(c)) != (c < 128 && kCharClasses[c] != 0)) return false;
  }
  return true;
}
static_assert(MarksAreClasses(0x0000, 0x4000));
static_assert(MarksAreClasses(0x4000, 0x8000));
static_assert(MarksAreClasses(0x8000, 0xC000));
static_assert(MarksAreClasses(0xC000, 0x10000));

// The few units between two words, compared without a library call.
inline bool SameUnits(const char16_t* a, const char16_t* b, std::size_t count) {
  for (; count >= 4; count -= 4, a += 4, b += 4) {
    std::uint64_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x != y) return false;
  }
  for (; count > 0; --count, ++a, ++b) {
    if (*a != *b) return false;
  }
  return true;
}

}  // namespace

void ReadLine(std::u16string_view text, LineWords& w) {
  w = LineWords{};
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const char16_t* p = begin;
  for (;;) {
    p = NextMarked(p, end, begin);
    if (p == end) return;
    const unsigned cls = kCharClasses[*p];
    if (cls <= kG) {
      ++p;
      double value = 0.0;
      const bool known = ReadNumber(p, end, value);
      if (cls == kG) RecordG(w, known, value);
      else w.words[cls - kX].Record(known, value);
      continue;
    }
    if (cls == kS) {
      if (CallStartsAt(p, end)) {
        w.call = static_cast<std::size_t>(p - begin);
        return;
      }
      ++p;
    } else if (cls == kOpen) {
      // A call keyword inside a comment is a call all the same.
      for (++p; p < end && *p != u')'; ++p) {
        if (*p == u'S' && CallStartsAt(p, end)) {
          w.call = static_cast<std::size_t>(p - begin);
          return;
        }
      }
      if (p < end) ++p;
    } else {  // ';'
      const std::size_t at = text.find(kSubCall, static_cast<std::size_t>(p - begin));
      if (at != std::u16string_view::npos) w.call = at;
      return;
    }
  }
}

bool ReadChangedLine(std::u16string_view before, std::u16string_view after, LineWords& wb,
                     LineWords& wa) {
  wb = LineWords{};
  wa = LineWords{};
  const char16_t* const begin_b = before.data();
  const char16_t* const end_b = begin_b + before.size();
  const char16_t* pa = after.data();
  const char16_t* const end_a = pa + after.size();
  for (const char16_t* pb = begin_b;;) {
    const char16_t* const mark = NextMarked(pb, end_b, begin_b);
    const std::size_t plain = static_cast<std::size_t>(mark - pb);
    if (static_cast<std::size_t>(end_a - pa) < plain || !SameUnits(pb, pa, plain)) return false;
    pa += plain;
    pb = mark;
    if (pb == end_b) return pa == end_a;
    if (pa == end_a || *pa != *pb) return false;
    const unsigned cls = kCharClasses[*pb];
    if (cls > kG) return false;  // comments and calls
    ++pb;
    ++pa;
    double vb = 0.0, va = 0.0;
    const bool kb = ReadNumber(pb, end_b, vb);
    const bool ka = ReadNumber(pa, end_a, va);
    if (cls == kG) {
      RecordG(wb, kb, vb);
      RecordG(wa, ka, va);
    } else {
      wb.words[cls - kX].Record(kb, vb);
      wa.words[cls - kX].Record(ka, va);
    }
  }
}

}  // namespace ncreloc::tool_path
