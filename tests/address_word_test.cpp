// Address words: reading the number after a letter and shifting it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"
#include "test_support.h"
#include "nc/address_word.h"
#include "nc/number_text.h"
#include "nc/xy_shift.h"

using namespace ncreloc;

namespace {

// The message is this prefix followed at once by the whole line, with no space between.
const std::u16string kConvertMessage = u"Error during convert Number:";

// The letter is matched case-sensitively and only its first occurrence counts, even inside a word:
// in "EXIT X10" the X of EXIT is followed by I, an empty run that reads as 0. A missing letter
// gives NoValue; the run stops at the first character that cannot continue a number, so "X12-3"
// reads 12 and "X1,5" reads 1.
TEST(ReadAddressValue, ReadsTheRunAfterTheFirstCaseSensitiveLetter) {
  const struct {
    char16_t letter;
    const char16_t* line;
    double value;
  } cases[] = {
      {u'X', u"G0 X10.5 Y-3", 10.5},
      {u'Y', u"G0 X10.5 Y-3", -3},
      {u'G', u"G0 X10.5 Y-3", 0},
      {u'G', u"G01X5", 1},
      {u'G', u"G0.5", 0.5},
      {u'Z', u"G0 X10.5 Y-3", NoValue},
      {u'X', u"G0 x10", NoValue},
      {u'X', u"", NoValue},
      {u'X', u"X-9999", -9999},
      {u'X', u"G0 X", 0},
      {u'X', u"G0 X 10", 0},
      {u'X', u"EXIT X10", 0},
      {u'X', u"G0 x10 X20", 20},
      {u'X', u"G0 X10 X20", 10},
      {u'X', u"X12-3", 12},
      {u'X', u"X1,5", 1},
      {u'X', u"X1e5", 1},
      {u'X', u"X-.5", -0.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAddressValue(c.letter, c.line), c.value)
        << static_cast<char>(c.letter) << " in " << ::testing::PrintToString(std::u16string(c.line));
  }
}

// Every run form: the value read, and whether shifting it brings the
// conversion message (a run that does not convert).
TEST(AddressWord, NumberRunValueAndConversion) {
  // converts is false where shifting the run reports the conversion message, even when a value is
  // read: "12-3" reads 12 but does not convert, while a lone "." converts to 0.
  const struct {
    const char16_t* run;
    double value;
    bool converts;
  } cases[] = {
      {u"12.5", 12.5, true}, {u"-3", -3, true},    {u"+7", 7, true},     {u"007", 7, true},
      {u".5", 0.5, true},    {u"-.5", -0.5, true}, {u"5.", 5, true},     {u".", 0, true},
      {u"-.", 0, true},      {u"+.", 0, true},     {u"", 0, false},      {u"-", 0, false},
      {u"+", 0, false},      {u"12-3", 12, false}, {u"1-2", 1, false},   {u"1.2.3", 1.2, false},
      {u"--5", 0, false},    {u"+-5", 0, false},   {u"5+", 5, false},    {u"1..", 1, false},
  };
  for (const auto& c : cases) {
    // The run is framed by the letter and " Y1", so it ends at the space.
    const std::u16string line = u"X" + std::u16string(c.run) + u" Y1";
    SCOPED_TRACE(::testing::PrintToString(line));
    EXPECT_EQ(ReadAddressValue(u'X', line), c.value);
    ScriptedDialogs dialogs;
    // An offset of 0 leaves only the conversion message to observe.
    ShiftAddressValue(u'X', line, 0, dialogs.messages);
    if (c.converts) {
      EXPECT_TRUE(dialogs.messages.empty());
    } else {
      EXPECT_EQ(dialogs.messages, std::vector<std::u16string>{kConvertMessage + line});
    }
  }
}

// EXPECT_EQ treats -0 and 0 as equal, so the sign bit is checked directly.
TEST(ReadAddressValue, ZerosAfterMinusAreNegativeZero) {
  EXPECT_TRUE(std::signbit(ReadAddressValue(u'X', u"X-0")));
  EXPECT_TRUE(std::signbit(ReadAddressValue(u'X', u"X-0.000")));
  EXPECT_FALSE(std::signbit(ReadAddressValue(u'X', u"X+0")));
}

// The nearest double for any number of digits, also where gathering the
// digits one by one in floating point would miss it.
TEST(ReadAddressValue, GivesTheNearestDoubleForLongRuns) {
  const struct {
    const char16_t* line;
    double value;
  } cases[] = {
      {u"X0.1000000000000000055511151231257827", 0.1},
      {u"X0.30000000000000001665", 0.3},
      {u"X123456789012345678901234567890", 123456789012345678901234567890.0},
      {u"X-9007199254740993", -9007199254740992.0},  // halfway, to even
      {u"X2.0000000000000002220446049250313080847263336181640625", 2.0},  // halfway
      {u"X2.00000000000000022204460492503130808472633361816406251",
       std::nextafter(2.0, 3.0)},
      {u"X0.0000000000000000000000000000000000000001", 1e-40},
      {u"X000000000000000000000000000000000000000012.5", 12.5},
  };
  // Equality is exact: the read must be the correctly rounded double, not merely one close to it.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAddressValue(u'X', c.line), c.value) << ::testing::PrintToString(std::u16string(c.line));
  }
}

// The run is replaced by the sum rounded to three decimals with trailing zeros dropped ("-2.0625"
// with offset 0 gives "-2.063", "10.000" gives "10", "-0" gives "0"); whatever stops the run stays
// as it was, so "1,5" plus 1 gives "2,5". An empty run still takes the sum but brings the message:
// in "EXIT X10" the 1 lands right after the X of EXIT.
TEST(ShiftAddressValue, ReplacesTheRunWithTheNumberTextOfTheSum) {
  const struct {
    char16_t letter;
    const char16_t* line;
    double offset;
    const char16_t* result;
    // message is true where exactly one conversion message, naming the original line, is expected.
    bool message;
  } cases[] = {
      {u'X', u"G0 X10.5 Y20", -10.5, u"G0 X0 Y20", false},
      {u'X', u"G1 X1.25Y3", 2, u"G1 X3.25Y3", false},
      {u'Y', u"G0 X1 Y-2.0625", 0, u"G0 X1 Y-2.063", false},
      {u'X', u"G0 X10.000", 0, u"G0 X10", false},
      {u'X', u"X1.23456", 0, u"X1.235", false},
      {u'X', u"N10 G1 X100. F200", -0.5, u"N10 G1 X99.5 F200", false},
      {u'X', u"G0 X. Y1", 5, u"G0 X5 Y1", false},
      {u'X', u"G1 X-1.5", 1.5, u"G1 X0", false},
      {u'Y', u"G0 Y+7", -7, u"G0 Y0", false},
      {u'Y', u"G0 Y-0.0004", 0, u"G0 Y0", false},
      {u'X', u"G0 X-0", 0, u"G0 X0", false},
      {u'X', u"G1 X1,5 Y2", 1, u"G1 X2,5 Y2", false},
      {u'X', u"G0 X1e5", 0, u"G0 X1e5", false},
      {u'X', u"G0 x10 X20", 1, u"G0 x10 X21", false},
      {u'X', u"G0 X10 X20", 1, u"G0 X11 X20", false},
      {u'Y', u"G0 X1", 5, u"G0 X1", false},
      {u'X', u"G0 X0.1 ; \u00DCberfahrt", 0.2, u"G0 X0.3 ; \u00DCberfahrt", false},
      {u'X', u"G0 X Y5", 5, u"G0 X5 Y5", true},
      {u'X', u"G0 X", 5, u"G0 X5", true},
      {u'X', u"G0 X 10", 5, u"G0 X5 10", true},
      {u'X', u"G1 X12-3 Y5", 1, u"G1 X13 Y5", true},
      {u'X', u"G1 X1.2.3", 0, u"G1 X1.2", true},
      {u'X', u"EXIT X10", 1, u"EX1IT X10", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.line)));
    ScriptedDialogs dialogs;
    EXPECT_EQ(ShiftAddressValue(c.letter, c.line, c.offset, dialogs.messages), c.result);
    if (c.message) {
      EXPECT_EQ(dialogs.messages, std::vector<std::u16string>{kConvertMessage + c.line});
    } else {
      EXPECT_TRUE(dialogs.messages.empty());
    }
  }
}

TEST(ShiftAddressValue, LongLinesLoseNothing) {
  ScriptedDialogs dialogs;
  // The rest runs to the end of the line, beyond the 255 examined characters.
  const std::u16string tail = std::u16string(300, u' ') + u"Y2 (END)";
  EXPECT_EQ(ShiftAddressValue(u'X', u"G0 X1" + tail, 1, dialogs.messages), u"G0 X2" + tail);
  // The search for the letter has no such limit: the Y after 300 spaces is still found.
  EXPECT_EQ(ReadAddressValue(u'Y', u"G0 X1" + tail), 2);

  // The run ends with the 255th character after the letter: the digit after
  // it is part of the rest.
  const std::u16string line = u"X" + std::u16string(254, u'1') + u".5";
  // The 254 ones and the point make the 255 characters of the run, so the value is the 254-digit
  // integer and the final 5 is copied as part of the rest.
  const std::string digits(254, '1');
  double value = 0;
  // from_chars gives the nearest double, the reference the parser's result must match.
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  EXPECT_EQ(ReadAddressValue(u'X', line), value);
  EXPECT_EQ(ShiftAddressValue(u'X', line, 0, dialogs.messages), u"X" + FormatCoordinate(value) + u"5");
  EXPECT_TRUE(dialogs.messages.empty());
}

// Both infinities raise EOverflow carrying kOverflowText; NaN raises EInvalidOp instead.
TEST(ShiftAddressValue, SumBeyondTheDoubleRangeRaises) {
  ScriptedDialogs dialogs;
  EXPECT_THROW(ShiftAddressValue(u'X', u"G0 X1", std::numeric_limits<double>::infinity(), dialogs.messages),
               EOverflow);
  EXPECT_THROW(ShiftAddressValue(u'X', u"G0 X1", std::numeric_limits<double>::quiet_NaN(), dialogs.messages),
               EInvalidOp);
  try {
    ShiftAddressValue(u'X', u"G0 X1", -std::numeric_limits<double>::infinity(), dialogs.messages);
    FAIL();
  } catch (const EOverflow& e) {
    EXPECT_EQ(e.Message(), kOverflowText);
  }
}

// The relocation shifts X and then Y on the line the first step gave, in one
// reused buffer; the line may be a view of that very buffer.
TEST(ShiftAddressValue, OutputBufferMayHoldTheLine) {
  ScriptedDialogs dialogs;
  std::u16string buffer = u"G0 X1.5 Y-2 F100";
  ShiftAddressValue(u'X', buffer, 10, dialogs.messages, buffer);
  ShiftAddressValue(u'Y', buffer, 0.25, dialogs.messages, buffer);
  EXPECT_EQ(buffer, u"G0 X11.5 Y-1.75 F100");
  // No Z on the line: the output is the line unchanged.
  ShiftAddressValue(u'Z', buffer, 1, dialogs.messages, buffer);
  EXPECT_EQ(buffer, u"G0 X11.5 Y-1.75 F100");

  buffer = u"N5 G0 X1 Y2";
  // The view "G0 X1" starts inside the buffer; the buffer ends up holding only the shifted view,
  // not the whole line patched.
  ShiftAddressValue(u'X', std::u16string_view(buffer).substr(3, 5), 1, dialogs.messages, buffer);
  EXPECT_EQ(buffer, u"G0 X2");
  buffer = u"N5 G0 X1 Y2";
  // Even with no Z to shift, the buffer is replaced by the text of the view.
  ShiftAddressValue(u'Z', std::u16string_view(buffer).substr(3, 5), 1, dialogs.messages, buffer);
  EXPECT_EQ(buffer, u"G0 X1");
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
