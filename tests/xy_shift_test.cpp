// The one-pass X/Y shift against its definition: ShiftAddressValue for "X",
// then for "Y" on the result.  Lines, messages and errors must agree for every
// line and offset, the awkward ones above all.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "test_support.h"
#include "nc/address_word.h"
#include "nc/number_text.h"
#include "nc/xy_shift.h"

using namespace ncreloc;

namespace {

// What one shift of one line yields, compared whole with the defaulted ==, so the line, every
// message in order and the error text must all agree; after an error the line is cleared, so
// partial output never counts.
struct Outcome {
  bool changed = false;
  std::u16string line;
  std::vector<std::u16string> messages;
  std::string error;  // class name and message of what was raised

  bool operator==(const Outcome&) const = default;
};

// Found by gtest through argument-dependent lookup, so a failed ASSERT_EQ prints an Outcome
// readably.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.changed ? "changed " : "unchanged ") << ::testing::PrintToString(o.line);
  for (const auto& m : o.messages) *os << " message " << ::testing::PrintToString(m);
  if (!o.error.empty()) *os << " error " << o.error;
}

// Two errors agree only when both the class name and the message agree.
std::string ErrorOf(const Exception& e) { return std::string(e.ClassName()) + ": " + e.what(); }

// Shifts X by dx, then Y by dy on that result, collecting the messages of both calls in one list.
Outcome Reference(std::u16string_view line, double dx, double dy) {
  Outcome o;
  ScriptedDialogs dialogs;
  o.line = line;
  // Any upper-case X or Y counts, even inside a word such as EXIT or a comment; lower-case x and y
  // never do, and a line without either is returned untouched.
  o.changed = line.find_first_of(u"XY") != std::u16string_view::npos;
  if (o.changed) {
    try {
      std::u16string after_x;
      std::u16string after_y;
      ShiftAddressValue(u'X', line, dx, dialogs.messages, after_x);
      ShiftAddressValue(u'Y', after_x, dy, dialogs.messages, after_y);
      o.line = after_y;
    } catch (const Exception& e) {
      o.error = ErrorOf(e);
      o.line.clear();
    }
  }
  // Taken after the catch too, so messages shown before an error must also match.
  o.messages = dialogs.messages;
  return o;
}

// One shifter for many lines, as the relocation keeps it for a whole pass.
struct Fast {
  ScriptedDialogs dialogs;
  // Declared after dialogs because members are built in declaration order and the shifter is given
  // dialogs.messages.
  XYShifter shifter{dialogs.messages};

  Outcome operator()(std::u16string_view line, double dx, double dy) {
    // The shifter and its dialogs live across calls, so the previous line's messages are dropped
    // first.
    dialogs.messages.clear();
    Outcome o;
    o.line = line;
    try {
      std::u16string_view result;
      // The result view is read only when Shift reports a change, and is copied into the Outcome
      // at once.
      o.changed = shifter.Shift(line, ShiftOffset(dx), ShiftOffset(dy), result);
      if (o.changed) o.line = result;
    } catch (const Exception& e) {
      o.error = ErrorOf(e);
      o.line.clear();
      // Matches Reference, which only raises for lines it tried to shift and keeps changed true
      // then.
      o.changed = true;
    }
    o.messages = dialogs.messages;
    return o;
  }
};

std::u16string Digits(std::mt19937_64& rng, int count) {
  std::u16string s;
  for (int i = 0; i < count; ++i) s += static_cast<char16_t>(u'0' + rng() % 10);
  return s;
}

// A number run, usually a sensible coordinate, often an awkward one.
std::u16string Run(std::mt19937_64& rng) {
  std::u16string s;
  // Kinds 10 to 15 fall to the default, so 6 of 16 runs are ordinary coordinates; the sign is '-'
  // 1 time in 4 and '+' 1 time in 16.
  const unsigned kind = rng() % 16;
  const unsigned sign = rng() % 4;
  if (sign == 1) s += u'-';
  if (sign == 2 && rng() % 4 == 0) s += u'+';
  switch (kind) {
    case 0:  // no digits at all: ".", "-.", "", "-"
      if (rng() % 2) s += u'.';
      break;
    case 1:  // "5." and ".5" forms
      s += rng() % 2 ? Digits(rng, 1 + rng() % 4) + u"." : u"." + Digits(rng, 1 + rng() % 4);
      break;
    case 2:  // many digits on either side of the point
      s += Digits(rng, rng() % 25) + u"." + Digits(rng, rng() % 35);
      break;
    case 3:  // huge or tiny: beyond the double range now and then
      // A 1 with up to 399 zeros can pass the largest double, and 0.<zeros>7 can fall below the
      // smallest.
      s += rng() % 2 ? u"1" + std::u16string(rng() % 400, u'0')
                     : u"0." + std::u16string(rng() % 400, u'0') + u"7";
      break;
    case 4:  // a half at the fourth decimal
      s += Digits(rng, 1 + rng() % 6) + u"." + Digits(rng, 3) + u"5";
      break;
    case 5:  // trailing zeros after more than four decimals
      s += Digits(rng, 1 + rng() % 3) + u"." + Digits(rng, 1 + rng() % 4) +
           std::u16string(1 + rng() % 25, u'0');
      break;
    case 6:  // characters left over: no conversion
      s += Digits(rng, 1 + rng() % 3) + (rng() % 2 ? u"-" : u".") + Digits(rng, rng() % 3) +
           (rng() % 2 ? u"." : u"+");
      break;
    case 7:  // around 10^9 and 2^53, where the integer paths end
      s += rng() % 2 ? u"99999999" + Digits(rng, 1 + rng() % 2) + u"." + Digits(rng, rng() % 5)
                     : u"90071992547409" + Digits(rng, 1 + rng() % 3);
      break;
    case 8:  // leading zeros
      s += std::u16string(1 + rng() % 30, u'0') + Digits(rng, 1 + rng() % 4) + u"." +
           Digits(rng, rng() % 5);
      break;
    case 9:  // a long run of digits, cut at 255 characters
      // 240 to 279 digits, so some runs are longer than 255 characters and some shorter.
      s += Digits(rng, 240 + rng() % 40);
      break;
    default:  // a milling coordinate: up to four decimals
      s += Digits(rng, 1 + rng() % 4);
      if (rng() % 4) s += u"." + Digits(rng, 1 + rng() % 4);
  }
  return s;
}

std::u16string Word(std::mt19937_64& rng) {
  // Lower-case axis letters, X and Y inside other words, non-ASCII text, a lone surrogate and a
  // surrogate pair, comma and exponent forms.
  static const char16_t* const kWords[] = {
      u"N10", u"G1", u"G0", u"F1200", u"Z-1.5", u"x12", u"y-3", u"EXIT", u"(Y AXIS)", u"; XY",
      u"\u00C4nderung", u"\u20AC", u"\U0001F600", u"\xD800", u"M3", u"S12000", u"I0.5",
      u"X", u"Y", u"1,5", u"e5", u"\t"};
  return kWords[rng() % (sizeof kWords / sizeof kWords[0])];
}

std::u16string Line(std::mt19937_64& rng) {
  std::u16string line;
  // Zero to seven words, so one line in eight is empty.
  const int words = static_cast<int>(rng() % 8);
  // One line in four has no blanks, so a run can follow the digits of the word before it.
  const bool blanks = rng() % 4 != 0;
  for (int w = 0; w < words; ++w) {
    if (blanks && !line.empty()) line += u' ';
    // One word in six is an X run, one a Y run, one a bare run; half are fixed words.
    switch (rng() % 6) {
      case 0: line += u"X" + Run(rng); break;
      case 1: line += u"Y" + Run(rng); break;
      case 2: line += Run(rng); break;  // a run after another letter
      default: line += Word(rng);
    }
  }
  return line;
}

double Offset(std::mt19937_64& rng) {
  switch (rng() % 10) {
    // rng() % 2000001 - 1000000 spans -1000000 to 1000000, so whole thousandths from -1000 to
    // 1000.
    case 0: return static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 1000.0;
    case 1: return static_cast<double>(static_cast<std::int64_t>(rng() % 20000001) - 10000000) / 10000.0;
    // A 53-bit integer scaled down by up to 2^-79 with a random sign: mantissa 3 and exponent -2
    // give 0.75.
    case 2: return std::ldexp(static_cast<double>(rng() % (1ull << 53)), -static_cast<int>(rng() % 80)) *
                   (rng() % 2 ? 1 : -1);
    case 3: {
      static const double kOdd[] = {0.0,   -0.0,    0.0005, -0.0005, 1e9,     -1e9,   999999999.9999,
                                    1e300, -1e300,  DBL_MAX, -DBL_MAX, 1e-300, 5e-324, 0.1 + 0.2,
                                    2.0625, 1e15,   -1e12};
      return kOdd[rng() % (sizeof kOdd / sizeof kOdd[0])];
    }
    default: {
      // As the relocation takes it: the negated value of a coordinate read.
      const std::u16string run = u"X" + Run(rng);
      try {
        // Offsets in 6 of 10 cases; a run that cannot be read gives 1.5 instead.
        return -ReadAddressValue(u'X', run);
      } catch (const Exception&) {
        return 1.5;
      }
    }
  }
}

TEST(XYShifter, AgreesWithTwoShiftAddressValueCallsOnRandomLines) {
  // A fixed seed, so a failing line comes back on every run.
  std::mt19937_64 rng(20261215);
  Fast fast;
  for (int i = 0; i < 200000; ++i) {
    const std::u16string line = Line(rng);
    const double dx = Offset(rng);
    // Two times in three dy is drawn on its own, else it equals dx.
    const double dy = rng() % 3 ? Offset(rng) : dx;
    const Outcome expected = Reference(line, dx, dy);
    const Outcome got = fast(line, dx, dy);
    ASSERT_EQ(got, expected) << "line " << ::testing::PrintToString(line) << " dx " << dx
                             << " dy " << dy;
  }
}

// Awkward lines one by one, each with a few offsets.
TEST(XYShifter, AgreesOnAwkwardLines) {
  // Longer than the 255-character cut.
  const std::u16string long_run(300, u'7');
  const std::u16string lines[] = {
      u"", u"G0 Z5", u"X", u"Y", u"XY", u"YX", u"X1Y2", u"Y2X1", u"Y-.X.", u"X-.5Y.5",
      u"G1 X12.345 Y-67.89 F1200", u"G1 Y-67.89 X12.345", u"G1 X1.0005 Y9.7485", u"X0.5245 Y9.9645",
      u"X-0 Y-0.000", u"X+0 Y+.", u"X-0.0004 Y0.0004999", u"X99.9996 Y-99.9996",
      u"X12-3 Y5", u"X5 Y12-3", u"X1.2.3 Y--5", u"Y+-5 X-", u"X Y", u"EXIT X10 Y1", u"EXIT Y1 X10",
      u"G0 x10 X20 y3 Y4", u"G0 X10 X20 Y1 Y2", u"X1,5 Y2e3", u"X\u00C41 Y\U0001F6002",
      u"X" + long_run + u"Y5", u"Y" + long_run + u"X5", u"X1" + std::u16string(260, u' ') + u"Y2",
      u"X0." + std::u16string(300, u'0') + u"1 Y1", u"X1" + std::u16string(400, u'0') + u" Y1",
      u"X179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000"
      u"0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      u"0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      u"00000000000000000000000000000000000000000000000 Y-1",
      u"X9007199254740993 Y9007199254740992", u"X999999999.9999 Y-999999999.9999",
      u"X1000000000 Y999999999.99995", u"X0.00005 Y-0.00015", u"X-.0005 Y.0015",
  };
  const double offsets[] = {0.0, -0.0, -12.345, 67.89, 0.0005, -0.00005, 1e9, -999999999.9999,
                            0.1, 1e-30, 1e300, DBL_MAX, 2.0625, -1.0005, 123456.789};
  Fast fast;
  for (const auto& line : lines) {
    for (double dx : offsets) {
      // Each dx with dy equal, opposite, a plain quarter and a huge value.
      for (double dy : {dx, -dx, 0.25, 1e300}) {
        ASSERT_EQ(fast(line, dx, dy), Reference(line, dx, dy))
            << "line " << ::testing::PrintToString(line) << " dx " << dx << " dy " << dy;
      }
    }
  }
}

// The integer number text on a dense grid of ten-thousandths near the
// rounding edges: halves at the fourth decimal, carries, zero, both signs,
// and the largest magnitudes it takes.
TEST(XYShifter, AgreesOnTheGridOfTenThousandths) {
  Fast fast;
  const std::int64_t bases[] = {0, 9990, -9990, 123456789, 9999999999990, -9999999999990};
  const std::int64_t offsets[] = {0, 5, -5, 1, 12345, -67890, 9999999999999, -9999999999999};
  for (std::int64_t base : bases) {
    for (std::int64_t k = -40; k <= 40; ++k) {
      const std::int64_t a = base + k;
      const std::int64_t magnitude = a < 0 ? -a : a;
      std::u16string run = a < 0 ? u"-" : u"";
      run += FormatCoordinate(static_cast<double>(magnitude / 10000));
      // Adding 10000 makes the fraction five digits, so dropping the leading 1 keeps its zeros:
      // magnitude 12 gives 0 and 0012, so the run reads 0.0012.
      run += u"." + FormatCoordinate(static_cast<double>(magnitude % 10000 + 10000)).substr(1);
      for (std::int64_t m : offsets) {
        // Whole ten-thousandths, X shifted by the offset and Y by its negation.
        const double offset = static_cast<double>(m) / 10000.0;
        const std::u16string line = u"G1 X" + run + u" Y" + run;
        ASSERT_EQ(fast(line, offset, -offset), Reference(line, offset, -offset))
            << "line " << ::testing::PrintToString(line) << " offset " << offset;
      }
    }
  }
}

TEST(ShiftOffset, TakesOnlyDoublesNearestToTenThousandthsBelowOneBillion) {
  EXPECT_TRUE(ShiftOffset(-12.345).IsTenThousandths());
  EXPECT_EQ(ShiftOffset(-12.345).TenThousandths(), -123450);
  EXPECT_EQ(ShiftOffset(0.0005).TenThousandths(), 5);
  EXPECT_TRUE(ShiftOffset(-0.0).IsTenThousandths());
  EXPECT_TRUE(ShiftOffset(999999999.9999).IsTenThousandths());
  // 1e9 itself is out, while 999999999.9999 above is in.
  EXPECT_FALSE(ShiftOffset(1e9).IsTenThousandths());
  // 0.1 + 0.2 is not the double nearest to 0.3, and the value one step above 12.345 is not the one
  // nearest to it either.
  EXPECT_FALSE(ShiftOffset(0.1 + 0.2).IsTenThousandths());
  // Half a ten-thousandth is no whole count of them.
  EXPECT_FALSE(ShiftOffset(0.00005).IsTenThousandths());
  EXPECT_FALSE(ShiftOffset(std::nextafter(12.345, 13.0)).IsTenThousandths());
  EXPECT_FALSE(ShiftOffset(DBL_MAX).IsTenThousandths());
}

}  // namespace
