// How the relocation reads single lines: keyword lines (also those whose
// first character is not an ASCII "S", which the quick test on the first
// character must leave to the full comparison), rapid moves, the rounding of
// the G value and subroutine names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/utf8.h"
#include "nc/nc_line.h"

using namespace ncreloc;

namespace {

TEST(NcLine, KeywordLinesBeyondAsciiGoToTheFullComparison) {
  struct Case {
    std::u16string_view line;
    bool begin;
    bool end;
  } cases[] = {
#if !defined(_WIN32)
      // The long s folds to "s" in Unicode case folding.
      {u"\u017FUBEND", false, true},
      {u"\u017Fubbegin P1", true, false},
#endif
      {u"\uFF33UBEND", false, false},  // a full-width S is another letter
      {u"\u0160UBEND", false, false},
      {u"RUBEND", false, false},
      {u"TUBBEGIN P1", false, false},
      {u"3UBEND", false, false},
      {u"sUBEND", false, true},
      {u"Subbegin", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSubBeginLine(c.line), c.begin) << Utf16ToUtf8(c.line);
    EXPECT_EQ(IsSubEndLine(c.line), c.end) << Utf16ToUtf8(c.line);
  }
}

TEST(NcLine, KeywordLines) {
  struct Case {
    std::u16string_view line;
    bool begin;
    bool end;
  } cases[] = {
      {u"SUBBEGIN P1", true, false}, {u"subbegin P1", true, false},
      {u"SubBegin", true, false},    {u"SUBBEGINP1", true, false},
      {u" SUBBEGIN P1", false, false}, {u"SUBBEGI", false, false},
      {u"SUBEND", false, true},      {u"subend", false, true},
      {u"SubEnd (P1)", false, true}, {u"SUBENDE", false, true},
      {u"\tSUBEND", false, false}, {u"SUBEN", false, false},
      {u"", false, false},           {u"N10 SUBBEGIN P1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSubBeginLine(c.line), c.begin) << Utf16ToUtf8(c.line);
    EXPECT_EQ(IsSubEndLine(c.line), c.end) << Utf16ToUtf8(c.line);
  }
}

TEST(NcLine, RapidMoveRoundsHalvesToEven) {
  struct Case {
    std::u16string_view line;
    bool rapid;
    bool start;  // also carries X and Y
  } cases[] = {
      {u"G0 X1 Y2", true, true},      {u"G00X1Y2", true, true},
      {u"G0.5 X1 Y2", true, true},    {u"G-0.5 X1 Y2", true, true},
      {u"G X1 Y2", true, true},       {u"N5 G0 Y2 X1", true, true},
      {u"G0 Z10", true, false},       {u"G0 Y5", true, false},
      {u"G0 X5", true, false},        {u"G0 X-9999 Y1", true, false},
      {u"G0 X-10000 Y1", true, false}, {u"G0 X-9998.999 Y1", true, true},
      {u"G1 X1 Y2", false, false},    {u"G01 X1 Y2", false, false},
      {u"G0.6 X1 Y2", false, false},  {u"G1.5 X1 Y2", false, false},
      {u"G-0.6 X1 Y2", false, false}, {u"X1 Y2", false, false},
      {u"(MOVE) G0 X1 Y2", true, true},
      {u"g0 X1 Y2", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRapidMove(c.line), c.rapid) << Utf16ToUtf8(c.line);
    EXPECT_EQ(IsStartingPointMove(c.line), c.start) << Utf16ToUtf8(c.line);
  }
}

TEST(NcLine, RoundingBeyondTheIntegerRangeIsAnInvalidOperation) {
  EXPECT_EQ(RoundToWhole(2.5), 2);
  EXPECT_EQ(RoundToWhole(-2.5), -2);
  EXPECT_EQ(RoundToWhole(3.5), 4);
  EXPECT_EQ(RoundToWhole(-9223372036854775808.0), INT64_MIN);
  EXPECT_THROW(RoundToWhole(9223372036854775808.0), EInvalidOp);
  EXPECT_THROW(RoundToWhole(-9223372036854777856.0), EInvalidOp);
  try {
    IsRapidMove(u"G100000000000000000000 X1 Y1");
    FAIL() << "no error";
  } catch (const EInvalidOp& e) {
    EXPECT_EQ(e.Message(), u"Ungültige Gleitkommaoperation");
  }
}

TEST(NcLine, NameIsCutThenTrimmed) {
  EXPECT_EQ(SubroutineName(u" P1"), u"P1");
  EXPECT_EQ(SubroutineName(u"P1"), u"P1");
  EXPECT_EQ(SubroutineName(u" \t P1 \x01\x1F "), u"P1");
  EXPECT_EQ(SubroutineName(u" TASCHE 2 "), u"TASCHE 2");
  EXPECT_EQ(SubroutineName(u"   "), u"");
  EXPECT_EQ(SubroutineName(u"\u00A0P1"), u"\u00A0P1");  // no-break space is kept
  const std::u16string long_name(300, u'A');
  EXPECT_EQ(SubroutineName(long_name), long_name.substr(0, 255));
  // The cut comes first: leading blanks use up part of the 255.
  EXPECT_EQ(SubroutineName(std::u16string(10, u' ') + long_name),
            long_name.substr(0, 245));
}

}  // namespace
