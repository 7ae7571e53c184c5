#include "tools/xy_shift.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/address_word.h"
#include "tools/number_text.h"

namespace KorvaldTools {
namespace {

// How far after the letter a number run may reach (as in ShiftAddressValue).
constexpr std::size_t kExaminedLength = 255;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool InRunSet(char16_t c) { return IsDigit(c) || c == u'+' || c == u'-' || c == u'.'; }

// Powers of ten that are exact doubles (5^22 < 2^53).
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactDecimals = 22;
constexpr std::uint64_t kWholePowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                          100000000, 1000000000, 10000000000, 100000000000,
                                          1000000000000, 10000000000000};

// Digits are gathered while the integer stays below 2^53, where every
// integer is an exact double.
constexpr std::uint64_t kMantissaLimit = std::uint64_t{1} << 53;
constexpr std::uint64_t kLastMantissaBeforeDigit = (kMantissaLimit - 10) / 10;

// Coordinates and offsets below 10^9 in magnitude, as ten-thousandths.
constexpr std::int64_t kTenThousandthsLimit = 10000000000000;  // 10^13

// A number run that converts and whose digits, without leading zeros, form an
// integer below 2^53: its value is mantissa / 10^decimals, negated after "-".
struct SimpleRun {
  std::size_t length;
  std::uint64_t mantissa;
  int decimals;
  bool negative;
};

// Reads the run at the start of `examined` the way ShiftAddressValue does;
// false when the run does not convert or its digits are too many for the
// integer (the general reading decides those).
bool ReadSimpleRun(std::u16string_view examined, SimpleRun& run) {
  const std::size_t size = examined.size();
  std::size_t i = 0;
  run.negative = false;
  if (i < size && (examined[i] == u'+' || examined[i] == u'-')) {
    run.negative = examined[i] == u'-';
    ++i;
  }
  std::uint64_t mantissa = 0;
  int decimals = 0;
  bool any_digit = false;
  for (; i < size && IsDigit(examined[i]); ++i) {
    if (mantissa > kLastMantissaBeforeDigit) return false;
    mantissa = mantissa * 10 + static_cast<unsigned>(examined[i] - u'0');
    any_digit = true;
  }
  bool point = false;
  if (i < size && examined[i] == u'.') {
    point = true;
    for (++i; i < size && IsDigit(examined[i]); ++i) {
      if (mantissa > kLastMantissaBeforeDigit) return false;
      mantissa = mantissa * 10 + static_cast<unsigned>(examined[i] - u'0');
      ++decimals;
      any_digit = true;
    }
  }
  // A lone sign or an empty run does not convert, nor does a run with
  // characters left over (12-3, 1.2.3): the conversion message is due.
  if (!any_digit && !point) return false;
  if (i < size && InRunSet(examined[i])) return false;
  // Trailing decimal zeros change nothing in the value (1.500000 is 1.5).
  while (decimals > 4 && mantissa % 10 == 0) {
    mantissa /= 10;
    --decimals;
  }
  if (decimals > kMaxExactDecimals) return false;
  run.length = i;
  run.mantissa = mantissa;
  run.decimals = decimals;
  return true;
}

// The value of a simple run: integer and power of ten are both exact doubles,
// so the one division is correctly rounded and gives the double nearest to
// the decimal number, as the general reading (from_chars) does.
double RunValue(const SimpleRun& run) {
  const double magnitude = static_cast<double>(run.mantissa) / kPowers[run.decimals];
  return run.negative ? -magnitude : magnitude;
}

// The number text of a whole number of ten-thousandths whose last digit is
// not 5: rounded to thousandths (6 to 9 up, 0 to 4 down), no trailing zeros,
// "0" never "-0".
std::size_t WriteTenThousandths(std::int64_t t4, char16_t* out) {
  const std::uint64_t magnitude =
      t4 < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(t4) : static_cast<std::uint64_t>(t4);
  const std::uint64_t thousandths = magnitude / 10 + (magnitude % 10 > 5 ? 1 : 0);
  if (thousandths == 0) {
    out[0] = u'0';
    return 1;
  }
  std::size_t n = 0;
  if (t4 < 0) out[n++] = u'-';
  std::uint64_t whole = thousandths / 1000;
  const unsigned fraction = static_cast<unsigned>(thousandths % 1000);
  char16_t digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (count > 0) out[n++] = digits[--count];
  if (fraction != 0) {
    out[n++] = u'.';
    out[n++] = static_cast<char16_t>(u'0' + fraction / 100);
    if (fraction % 100 != 0) out[n++] = static_cast<char16_t>(u'0' + fraction / 10 % 10);
    if (fraction % 10 != 0) out[n++] = static_cast<char16_t>(u'0' + fraction % 10);
  }
  return n;
}

// The number text of the run's value plus the offset, as
// WriteNumberText(value + offset) gives it.
//
// The integer path.  Let the run be a/10^4 exactly (a whole number of
// ten-thousandths, |a| < 10^13) and the offset the double nearest b/10^4
// (|b| < 10^13), t = (a + b)/10^4 the exact sum, whose last (fourth) decimal
// is not 5.  The value read is x = fl(a/10^4) (see RunValue), the offset is
// y = fl(b/10^4), and the sum computed is s = fl(x + y).  All three lie below
// 2^31 in magnitude, so each rounding is off by at most half an ulp, 2^-22,
// and |s - t| <= 3 * 2^-22.  WriteNumberText works on D, the shortest
// decimal digits that read back as s: |D - s| <= 2^-22 as well, so D lies
// within 4 * 2^-22 < 10^-6 of t.  It cuts D after the third decimal and
// rounds up when D's fourth decimal is 5 or more.  With t = T + d/10^4 (T the
// thousandths, d the fourth decimal, d != 5) and D = t + e, |e| < 10^-6:
//  - e >= 0: the cut gives T and D's fourth decimal is d;
//  - e < 0, d >= 1: the cut gives T and D's fourth decimal is d - 1;
//  - e < 0, d = 0: the cut gives T - 0.001 and D's fourth decimal is 9.
// In every case the result is T raised by one thousandth exactly when d >= 6,
// which is what WriteTenThousandths writes.  The sign: for t != 0, |t| >=
// 10^-4 > |s - t|, so s has the sign of t; for t = 0, y = -x exactly (the
// rounding is symmetric), s is a zero and its text is "0".  A fourth decimal
// of 5 is an exact half of t, where D may fall on either side of it: those
// go through WriteNumberText.
std::size_t WriteShiftedNumber(const SimpleRun& run, const ShiftOffset& offset, char16_t* out) {
  if (offset.IsTenThousandths() && run.decimals <= 4 &&
      run.mantissa < static_cast<std::uint64_t>(kTenThousandthsLimit) /
                         kWholePowers[4 - run.decimals]) {
    const auto a = static_cast<std::int64_t>(run.mantissa * kWholePowers[4 - run.decimals]);
    const std::int64_t t4 = (run.negative ? -a : a) + offset.TenThousandths();
    if (t4 % 10 != 5 && t4 % 10 != -5) return WriteTenThousandths(t4, out);
  }
  return WriteNumberText(RunValue(run) + offset.Value(), out);
}

}  // namespace

ShiftOffset::ShiftOffset(double value) : value_(value) {
  // Offsets come from coordinates of the program; most have a few decimals.
  if (std::fabs(value) < 1e9) {
    const auto t4 = static_cast<std::int64_t>(std::llround(value * 10000.0));
    // double(t4) is exact and the division correctly rounded: equality means
    // the offset is the double nearest to t4 / 10^4.
    if (static_cast<double>(t4) / 10000.0 == value && t4 < kTenThousandthsLimit &&
        t4 > -kTenThousandthsLimit) {
      ten_thousandths_ = t4;
      exact_ = true;
    }
  }
}

std::u16string_view XYShifter::ShiftSlowly(std::u16string_view line, double dx, double dy) {
  ShiftAddressValue(u'X', line, dx, dialogs_, after_x_);
  ShiftAddressValue(u'Y', after_x_, dy, dialogs_, after_y_);
  return after_y_;
}

bool XYShifter::Shift(std::u16string_view line, const ShiftOffset& dx, const ShiftOffset& dy,
                      std::u16string_view& result) {
  constexpr std::size_t kNone = std::u16string_view::npos;
  const std::size_t size = line.size();
  const char16_t* const text = line.data();
  std::size_t x = kNone;
  std::size_t y = kNone;
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t c = text[i];
    if (c == u'X') {
      if (x == kNone) {
        x = i;
        if (y != kNone) break;
      }
    } else if (c == u'Y') {
      if (y == kNone) {
        y = i;
        if (x != kNone) break;
      }
    }
  }
  if (x == kNone && y == kNone) return false;

  // The Y step reads the line that the X step gave.  Its first Y is the
  // original line's first Y: the X word's new number holds only digits, "-"
  // and ".", and no Y can lie inside the X run.  Its run is the same too:
  // after the X word, the rest of the line is as it was; before it, the Y run
  // ends at the X at the latest, as X is no run character.
  SimpleRun run_x{};
  SimpleRun run_y{};
  if ((x != kNone && !ReadSimpleRun(line.substr(x + 1, kExaminedLength), run_x)) ||
      (y != kNone && !ReadSimpleRun(line.substr(y + 1, kExaminedLength), run_y))) {
    // A conversion message is due (its text is the line as each step sees
    // it), or the run needs the general reading.
    result = ShiftSlowly(line, dx.Value(), dy.Value());
    return true;
  }

  // X first: an overflow of the X sum is raised before the Y word is looked at.
  char16_t number_x[kNumberTextCapacity];
  char16_t number_y[kNumberTextCapacity];
  const std::size_t size_x = x != kNone ? WriteShiftedNumber(run_x, dx, number_x) : 0;
  const std::size_t size_y = y != kNone ? WriteShiftedNumber(run_y, dy, number_y) : 0;

  const std::size_t needed = size + size_x + size_y;
  if (buffer_.size() < needed) buffer_.resize(std::max(needed, 2 * buffer_.size()));
  char16_t* const out = buffer_.data();
  std::size_t length = 0;
  std::size_t from = 0;
  // Head up to and including the letter, new number, then on after the run.
  auto put_word = [&](std::size_t letter, std::size_t run_length, const char16_t* number,
                      std::size_t number_size) {
    const std::size_t head_end = letter + 1;
    std::memcpy(out + length, text + from, (head_end - from) * sizeof(char16_t));
    length += head_end - from;
    std::memcpy(out + length, number, number_size * sizeof(char16_t));
    length += number_size;
    from = head_end + run_length;
  };
  if (y == kNone || (x != kNone && x < y)) {
    put_word(x, run_x.length, number_x, size_x);
    if (y != kNone) put_word(y, run_y.length, number_y, size_y);
  } else {
    put_word(y, run_y.length, number_y, size_y);
    if (x != kNone) put_word(x, run_x.length, number_x, size_x);
  }
  std::memcpy(out + length, text + from, (size - from) * sizeof(char16_t));
  length += size - from;
  result = std::u16string_view(out, length);
  return true;
}

}  // namespace KorvaldTools
