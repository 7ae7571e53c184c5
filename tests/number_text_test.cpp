// Number text: rounding at the third decimal on the shortest digits, halves
// away from zero, no trailing zeros, no exponent, never -0, no locale.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <random>
#include <string>

#include "base/errors.h"
#include "test_support.h"
#include "nc/address_word.h"
#include "nc/number_text.h"
#include "nc/xy_shift.h"

using namespace ncreloc;

namespace {

// Copies each char unchanged, which is right only for the ASCII text these tests build.
std::u16string Widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

struct FormatCase {
  double value;
  const char16_t* text;
};

TEST(FormatCoordinate, RoundsAtThirdDecimalHalvesAwayFromZero) {
  const FormatCase cases[] = {
      // zero and everything that comes to zero, never -0
      {0.0, u"0"},
      {-0.0, u"0"},
      {0.0004, u"0"},
      {-0.0004, u"0"},
      {0.0004999, u"0"},
      {1e-300, u"0"},
      {-5e-324, u"0"},
      {0.0005, u"0.001"},
      {-0.0005, u"-0.001"},
      // trailing zeros and point go, integer zeros stay
      {0.5, u"0.5"},
      {1.5, u"1.5"},
      {-7.25, u"-7.25"},
      {-0.25, u"-0.25"},
      {1.25, u"1.25"},
      {0.125, u"0.125"},
      {1.05, u"1.05"},
      {10.0, u"10"},
      {100.0, u"100"},
      {250.0, u"250"},
      // more decimals are rounded away
      {12.3456, u"12.346"},
      {1.23456, u"1.235"},
      {1.0 / 3.0, u"0.333"},
      {2.0 / 3.0, u"0.667"},
      {0.1 + 0.2, u"0.3"},
      // halves as written go away from zero, whatever the binary value
      {2.0625, u"2.063"},
      {-2.0625, u"-2.063"},
      {0.0625, u"0.063"},
      {-0.0625, u"-0.063"},
      {0.3125, u"0.313"},
      {3.1875, u"3.188"},
      {2.0005, u"2.001"},
      {1.0005, u"1.001"},
      {9.7485, u"9.749"},
      {0.5245, u"0.525"},
      {9.9645, u"9.965"},
      {123456789.0125, u"123456789.013"},
      // the carry runs through the integer part
      {99.9996, u"100"},
      {-99.9996, u"-100"},
      {9.9999, u"10"},
      {0.9995, u"1"},
      {999.9995, u"1000"},
      // large magnitudes: full digits, never an exponent
      {999999999999999.0, u"999999999999999"},
      {1000000000000000.5, u"1000000000000000.5"},
      {1e20, u"100000000000000000000"},
      {-1e36, u"-1000000000000000000000000000000000000"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatCoordinate(c.value), c.text) << "value " << c.value;
  }
}

// The exact value of DBL_MAX has other digits after 17976931348623157, so the text is its shortest
// digits padded with zeros, not its exact expansion.
TEST(FormatCoordinate, WritesTheWholeDoubleRangeInFullDigits) {
  EXPECT_EQ(FormatCoordinate(1e300), u"1" + std::u16string(300, u'0'));
  EXPECT_EQ(FormatCoordinate(-1.7e308), u"-17" + std::u16string(307, u'0'));
  EXPECT_EQ(FormatCoordinate(DBL_MAX), u"17976931348623157" + std::u16string(292, u'0'));
}

TEST(FormatCoordinate, NonFiniteValuesRaiseFloatingPointErrors) {
  EXPECT_THROW(FormatCoordinate(std::numeric_limits<double>::infinity()), EOverflow);
  EXPECT_THROW(FormatCoordinate(-std::numeric_limits<double>::infinity()), EOverflow);
  EXPECT_THROW(FormatCoordinate(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
}

// Blanks and control characters are trimmed, trailing zeros and a bare point dropped, and a
// negative zero becomes 0. The \x01 literal is split off because a hex escape would otherwise
// swallow the following 5.
TEST(StripNumberZeros, TurnsThreeDecimalTextIntoNumberText) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"0.000", u"0"},          {u"-0.000", u"0"},        {u"  -0.000 ", u"0"},
      {u"10.000", u"10"},        {u"100.000", u"100"},      {u"250", u"250"},
      {u"12.500", u"12.5"},      {u"-7.250", u"-7.25"},     {u"0.063", u"0.063"},
      {u"1.000", u"1"},          {u" \t12.500\r\n", u"12.5"}, {u"\x01" u"5.100 ", u"5.1"},
      {u"100000000000000000000.000", u"100000000000000000000"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.in;
    StripNumberZeros(text);
    EXPECT_EQ(text, c.out) << "from " << ::testing::PrintToString(std::u16string(c.in));
  }
}

// Values written with at most four decimals, as a programmer types them:
// the number text must be their decimal rounding, worked out here in integers.
TEST(FormatCoordinate, MatchesDecimalRoundingOfTypedValues) {
  // A fixed seed makes every failure repeat. The first 20000 values are taken in order, the rest
  // at random below 10^12 ten-thousandths, that is below 10^8.
  std::mt19937_64 random(20261215);
  std::uniform_int_distribution<std::int64_t> ten_thousandths(0, 999'999'999'999);
  for (int i = 0; i < 200'000; ++i) {
    const std::int64_t n = i < 20'000 ? i : ten_thousandths(random);
    const bool negative = (random() & 1) != 0;
    const double value = (negative ? -1.0 : 1.0) * static_cast<double>(n) / 10000.0;

    // Rounding half up on the last digit: n = 12345 gives 1234 + 1 = 1235 thousandths, written
    // 1.235.
    const std::int64_t thousandths = n / 10 + (n % 10 >= 5 ? 1 : 0);
    char buffer[40];
    char* p = buffer;
    // A value that rounds to 0 gets no sign, matching the rule that the text never shows -0.
    if (negative && thousandths != 0) *p++ = '-';
    p = std::to_chars(p, buffer + sizeof buffer, thousandths / 1000).ptr;
    std::int64_t fraction = thousandths % 1000;
    if (fraction != 0) {
      // Trailing zeros go and the count of decimals falls with them: 500 becomes 5 with one
      // decimal, .5; 63 keeps three decimals, so one zero is padded in front, .063.
      int decimals = 3;
      while (fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
      }
      *p++ = '.';
      char digits[4];
      const char* end = std::to_chars(digits, digits + 4, fraction).ptr;
      for (int pad = decimals - static_cast<int>(end - digits); pad > 0; --pad) *p++ = '0';
      for (const char* d = digits; d != end; ++d) *p++ = *d;
    }
    // The message gives the signed count of ten-thousandths, from which the failing value can be
    // rebuilt.
    ASSERT_EQ(FormatCoordinate(value), Widen(std::string_view(buffer, p - buffer)))
        << (negative ? "-" : "") << n << " ten-thousandths";
  }
}

// optional "-", integer digits without leading zeros, optionally "." and one
// to three digits not ending in 0, never "-0".
bool IsNumberText(std::u16string_view s) {
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == u'-';
  if (negative) ++i;
  const std::size_t integer_start = i;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
  const std::size_t integer_digits = i - integer_start;
  if (integer_digits == 0) return false;
  if (integer_digits > 1 && s[integer_start] == u'0') return false;
  // Without a fractional part the only form refused is -0.
  if (i == s.size()) return !(negative && integer_digits == 1 && s[integer_start] == u'0');
  if (s[i++] != u'.') return false;
  const std::size_t decimals = s.size() - i;
  if (decimals < 1 || decimals > 3 || s.back() == u'0') return false;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
  }
  return true;
}

// Magnitudes from 1e-6 to below 1e15 with either sign; each text must have the number-text form,
// read back within half a thousandth of the value, and have no neighbouring thousandth nearer. The
// slack of a few DBL_EPSILON relative to the value allows for the read-back of large magnitudes.
TEST(FormatCoordinate, RandomDoublesGiveTheNearestThousandthInNumberTextForm) {
  std::mt19937_64 random(4711);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-6, 14);
  for (int i = 0; i < 200'000; ++i) {
    const double value =
        ((random() & 1) != 0 ? -1.0 : 1.0) * mantissa(random) * std::pow(10.0, exponent(random));
    const std::u16string text = FormatCoordinate(value);
    ASSERT_TRUE(IsNumberText(text)) << ::testing::PrintToString(text) << " for " << value;

    // Reading goes through the X address so the text takes the same path as a coordinate in a
    // line.
    const double back = ReadAddressValue(u'X', u"X" + text);
    const double slack = std::fabs(value) * 4 * DBL_EPSILON;
    ASSERT_LE(std::fabs(back - value), 0.0005 + slack) << ::testing::PrintToString(text);
    // No other thousandth lies nearer.
    ASSERT_GE(std::fabs(back + 0.001 - value) + slack, std::fabs(back - value));
    ASSERT_GE(std::fabs(back - 0.001 - value) + slack, std::fabs(back - value));
  }
}

// A locale with a decimal comma changes nothing, in writing or in reading.
TEST(NumberText, IgnoresTheDecimalCommaOfTheLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "fr_FR.UTF-8"};
  const std::string saved_c = std::setlocale(LC_ALL, nullptr);
  const std::locale saved_cpp;
  const char* found = nullptr;
  for (const char* name : names) {
    // Tries names until one both exists and uses a comma as its decimal point; only then is the
    // C++ global locale switched too, so C and C++ formatting both see the comma.
    if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',') {
      found = name;
      break;
    }
  }
  if (found == nullptr) {
    // The C locale is put back before skipping, as the C++ one has not been changed yet.
    std::setlocale(LC_ALL, saved_c.c_str());
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  std::locale::global(std::locale(found));

  ScriptedDialogs dialogs;
  EXPECT_EQ(FormatCoordinate(1.5), u"1.5");
  EXPECT_EQ(FormatCoordinate(-1234.0625), u"-1234.063");
  EXPECT_EQ(ReadAddressValue(u'X', u"G0 X12.345"), 12.345);
  // The comma ends the number, so X1,5 reads as 1.
  EXPECT_EQ(ReadAddressValue(u'X', u"G0 X1,5"), 1.0);
  EXPECT_EQ(ShiftAddressValue(u'X', u"G1 X1.25 Y3", 0.5, dialogs.messages), u"G1 X1.75 Y3");
  std::u16string stripped = u"2.500";
  StripNumberZeros(stripped);
  EXPECT_EQ(stripped, u"2.5");
  // No message means the shift read both numbers without a conversion error.
  EXPECT_TRUE(dialogs.messages.empty());

  // EXPECT failures let the test run on, so a failing check still reaches this restore.
  std::locale::global(saved_cpp);
  std::setlocale(LC_ALL, saved_c.c_str());
}

}  // namespace
