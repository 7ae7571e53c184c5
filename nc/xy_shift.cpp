#include "nc/xy_shift.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/short_copy.h"
#include "base/simd.h"
#include "nc/address_word.h"
#include "nc/number_run.h"
#include "nc/number_text.h"

namespace ncreloc {

namespace {

constexpr std::uint64_t kWholePowers[] = {1, 10, 100, 1000, 10000};

// Digits are gathered into a 64-bit integer: at most 19 of them cannot
// overflow it, and below 2^53 every integer is an exact double.
constexpr std::uint64_t kMantissaLimit = std::uint64_t{1} << 53;
constexpr std::size_t kMaxGatheredDigits = 19;

// Coordinates and offsets below 10^9 in magnitude, as ten-thousandths.
constexpr std::int64_t kTenThousandthsLimit = 10000000000000;  // 10^13
// The same limit for the integer of a run with 0 to 4 decimals: 10^(9 + decimals).
constexpr std::uint64_t kMantissaTextLimit[] = {1000000000, 10000000000, 100000000000,
                                                1000000000000, 10000000000000};

// A number run that converts and whose digits, without leading zeros, form an
// integer below 2^53: its value is mantissa / 10^decimals, negated after "-".
struct SimpleRun {
  std::size_t length;
  std::uint64_t mantissa;
  int decimals;
  bool negative;
};

// Reads the run at the start of the `size` units at `examined` the way
// ShiftAddressValue does; false when the run does not convert or its digits
// are too many for the integer (the general reading decides those).
bool ReadSimpleRun(const char16_t* examined, std::size_t size, SimpleRun& run) {
  const NumberRun lexed = LexNumberRun(examined, size);
  if (!lexed.converts) return false;
  const std::size_t digits = lexed.whole_digits + lexed.fraction_digits;
  if (digits > kMaxGatheredDigits) return false;
  std::uint64_t mantissa = lexed.mantissa;
  if (mantissa >= kMantissaLimit) return false;
  int decimals = static_cast<int>(lexed.fraction_digits);
  // Trailing decimal zeros change nothing in the value (1.500000 is 1.5).
  while (decimals > 4 && mantissa % 10 == 0) {
    mantissa /= 10;
    --decimals;
  }
  if (decimals > kMaxExactDecimals) return false;
  run.length = lexed.length;
  run.mantissa = mantissa;
  run.decimals = decimals;
  run.negative = lexed.negative;
  return true;
}

// The value of a simple run: integer and power of ten are both exact doubles,
// so the one division is correctly rounded and gives the double nearest to
// the decimal number, as the general reading (from_chars) does.
double RunValue(const SimpleRun& run) {
  const double magnitude = static_cast<double>(run.mantissa) / kExactPowersOfTen[run.decimals];
  return run.negative ? -magnitude : magnitude;
}

// 10^k: a whole part of k + 1 digits is at least kDigitLimits[k].
constexpr std::uint32_t kDigitLimits[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};

// Up to four units of number text, copied whole and counted by `size`.
struct Piece {
  char16_t units[4];
  std::size_t size;
};
using PieceTable = std::array<Piece, 1000>;

// The whole parts 0 to 999: "0", "7", "42", "999".
constexpr PieceTable kWholeTexts = [] {
  PieceTable table{};
  for (unsigned v = 0; v < 1000; ++v) {
    Piece& piece = table[v];
    if (v >= 100) piece.units[piece.size++] = static_cast<char16_t>(u'0' + v / 100);
    if (v >= 10) piece.units[piece.size++] = static_cast<char16_t>(u'0' + v / 10 % 10);
    piece.units[piece.size++] = static_cast<char16_t>(u'0' + v % 10);
  }
  return table;
}();

// The thousandths 0 to 999 after the whole part: "", ".5", ".05", ".125".
constexpr PieceTable kFractionTexts = [] {
  PieceTable table{};
  for (unsigned v = 1; v < 1000; ++v) {
    Piece& piece = table[v];
    piece.units[piece.size++] = u'.';
    piece.units[piece.size++] = static_cast<char16_t>(u'0' + v / 100);
    if (v % 100 != 0) piece.units[piece.size++] = static_cast<char16_t>(u'0' + v / 10 % 10);
    if (v % 10 != 0) piece.units[piece.size++] = static_cast<char16_t>(u'0' + v % 10);
  }
  return table;
}();

// The number text of a whole number of ten-thousandths, rounded to
// thousandths (a fourth decimal of 6 to 9 up, 0 to 4 down), no trailing
// zeros, "0" never "-0"; 0 for a fourth decimal of 5, which it leaves to the
// caller.
std::size_t WriteTenThousandths(std::int64_t t4, char16_t* out) {
  const std::uint64_t magnitude =
      t4 < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(t4) : static_cast<std::uint64_t>(t4);
  const std::uint64_t tens = magnitude / 10;
  const std::uint64_t fourth = magnitude - 10 * tens;
  if (fourth == 5) return 0;
  const std::uint64_t thousandths = tens + (fourth > 5 ? 1 : 0);
  if (thousandths == 0) {
    out[0] = u'0';
    return 1;
  }
  std::size_t n = 0;
  if (t4 < 0) out[n++] = u'-';
  // Below 2 * 10^12 thousandths: the whole part fits 32 bits.
  auto whole = static_cast<std::uint32_t>(thousandths / 1000);
  const auto fraction = static_cast<std::uint32_t>(thousandths % 1000);
  if (whole < 1000) {
    const Piece& piece = kWholeTexts[whole];
    std::memcpy(out + n, piece.units, sizeof piece.units);
    n += piece.size;
  } else {
    std::size_t digits = 4;
    while (digits < 10 && whole >= kDigitLimits[digits]) ++digits;
    n += digits;
    for (char16_t* q = out + n; digits > 0; --digits, whole /= 10) {
      *--q = static_cast<char16_t>(u'0' + whole % 10);
    }
  }
  const Piece& piece = kFractionTexts[fraction];
  std::memcpy(out + n, piece.units, sizeof piece.units);
  n += piece.size;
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
// within 4 * 2^-22 < 10^-6 of t (all of this on magnitudes; the sign comes
// below).  It cuts D after the third decimal and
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
      run.mantissa < kMantissaTextLimit[run.decimals]) {
    const auto a = static_cast<std::int64_t>(run.mantissa * kWholePowers[4 - run.decimals]);
    const std::int64_t t4 = (run.negative ? -a : a) + offset.TenThousandths();
    if (const std::size_t size = WriteTenThousandths(t4, out); size != 0) return size;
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
  ShiftAddressValue(u'X', line, dx, messages_, after_x_);
  ShiftAddressValue(u'Y', after_x_, dy, messages_, after_y_);
  return after_y_;
}

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

}  // namespace

bool XYShifter::Shift(std::u16string_view line, const ShiftOffset& dx, const ShiftOffset& dy,
                      std::u16string_view& result) {
  const std::size_t size = line.size();
  const char16_t* const text = line.data();
  std::size_t x;
  std::size_t y;
  FindTwoUnits(text, size, u'X', u'Y', x, y);
  if (x == kNone && y == kNone) return false;

  // The Y step reads the line that the X step gave.  Its first Y is the
  // original line's first Y: the X word's new number holds only digits, "-"
  // and ".", and no Y can lie inside the X run.  Its run is the same too:
  // after the X word, the rest of the line is as it was; before it, the Y run
  // ends at the X at the latest, as X is no run character.
  SimpleRun run_x{};
  SimpleRun run_y{};
  auto examined = [size](std::size_t letter) { return std::min(size - letter - 1, kExaminedLength); };
  if ((x != kNone && !ReadSimpleRun(text + x + 1, examined(x), run_x)) ||
      (y != kNone && !ReadSimpleRun(text + y + 1, examined(y), run_y))) {
    // A conversion message is due (its text is the line as each step sees
    // it), or the run needs the general reading.
    result = ShiftSlowly(line, dx.Value(), dy.Value());
    return true;
  }

  // Room for the line and two number texts of any length.
  const std::size_t needed = size + 2 * kNumberTextCapacity;
  if (buffer_.size() < needed) buffer_.resize(std::max(needed, 2 * buffer_.size()));
  char16_t* const out = buffer_.data();
  std::size_t length = 0;
  std::size_t from = 0;
  // The line up to and including the letter, then the number written at
  // `length` by the caller, then on after the run.
  auto head = [&](std::size_t letter) {
    CopyUnits(out + length, text + from, letter + 1 - from);
    length += letter + 1 - from;
  };
  if (y == kNone || (x != kNone && x < y)) {
    head(x);
    length += WriteShiftedNumber(run_x, dx, out + length);
    from = x + 1 + run_x.length;
    if (y != kNone) {
      head(y);
      length += WriteShiftedNumber(run_y, dy, out + length);
      from = y + 1 + run_y.length;
    }
  } else {
    // X first here too: an overflow of the X sum is raised before the Y
    // word is looked at.
    char16_t number_x[kNumberTextCapacity];
    const std::size_t size_x = x != kNone ? WriteShiftedNumber(run_x, dx, number_x) : 0;
    head(y);
    length += WriteShiftedNumber(run_y, dy, out + length);
    from = y + 1 + run_y.length;
    if (x != kNone) {
      head(x);
      CopyUnits(out + length, number_x, size_x);
      length += size_x;
      from = x + 1 + run_x.length;
    }
  }
  CopyUnits(out + length, text + from, size - from);
  length += size - from;
  result = std::u16string_view(out, length);
  return true;
}

}  // namespace ncreloc
