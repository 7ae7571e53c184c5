// Subroutine relocation: line tests, the definition pass, the call-site pass
// and the case-insensitive comparison of names.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "text/line_list.h"
#include "base/integer_text.h"
#include "base/utf8.h"
#include "nc/keyword_line.h"
#include "nc/relocation.h"
#include "nc/sub_table.h"
#include "os/text_compare.h"
#include "test_support.h"

using namespace ncreloc;

namespace {

using Lines = std::vector<std::u16string>;

// Each line is encoded as UTF-8 and ended with CRLF before the whole byte string is handed to
// LoadFromBytes.
LineList MakeList(const Lines& lines) {
  std::string bytes = "\xEF\xBB\xBF";  // UTF-8 with mark: every character survives
  for (const auto& line : lines) {
    bytes += Utf16ToUtf8(line);
    bytes += "\r\n";
  }
  LineList list;
  list.LoadFromBytes(bytes);
  return list;
}

Lines ToLines(const LineList& list) {
  Lines out;
  for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.Get(i));
  return out;
}

// result is what RelocateSubroutines returns, which these tests expect to be the number of
// definitions rewritten; questions counts the questions the dialogs were asked.
struct Outcome {
  int result;
  Lines lines;
  std::vector<std::u16string> messages;
  int questions;
};

// Answers are used in order; the tests that pass no answers and still expect rewritten lines rely
// on an unanswered question counting as yes.
Outcome Relocate(const Lines& input, std::initializer_list<bool> answers = {}) {
  LineList list = MakeList(input);
  ScriptedDialogs dialogs;
  dialogs.answers.assign(answers.begin(), answers.end());
  const int result = RelocateSubroutines(list, dialogs);
  return {result, ToLines(list), dialogs.messages, static_cast<int>(dialogs.questions.size())};
}

// Expected when a definition has no starting point in its body or a call has no rapid move two
// lines above it.
constexpr char16_t kSubXY[] = u"Internal Search Error (Sub XY)";
// Expected when a call names no known definition.
constexpr char16_t kSubroutine[] = u"Internal Search Error (Subroutine)";

}  // namespace

// ---------------------------------------------------------------- line tests

TEST(NcLine, KeywordLines) {
  // A keyword must begin at the first character and is matched ignoring case; only the prefix
  // counts, so SUBBEGINP1 and SUBENDE match while a leading blank, a tab or a block number
  // prevents it.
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

// The G value is rounded halves to even before it is tested for 0, so 0.5 and -0.5 count as G0
// while 0.6, -0.6 and 1.5 do not; a bare G counts as G0 and a lowercase g does not. A starting
// point also needs both X and Y, and X of -9999 or -10000 fails while -9998.999 passes.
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
  // INT64_MIN is exactly a double and fits; 9223372036854775808 is one past INT64_MAX and
  // -9223372036854777856 is the next double below INT64_MIN, so both must throw.
  EXPECT_EQ(RoundToWhole(-9223372036854775808.0), INT64_MIN);
  EXPECT_THROW(RoundToWhole(9223372036854775808.0), EInvalidOp);
  EXPECT_THROW(RoundToWhole(-9223372036854777856.0), EInvalidOp);
  try {
    // A G value far beyond the integer range surfaces the rounding error through IsRapidMove.
    IsRapidMove(u"G100000000000000000000 X1 Y1");
    FAIL() << "no error";
  } catch (const EInvalidOp& e) {
    EXPECT_EQ(e.Message(), u"Ungültige Gleitkommaoperation");
  }
}

TEST(NcLine, NameIsCutThenTrimmed) {
  EXPECT_EQ(SubroutineName(u" P1"), u"P1");
  EXPECT_EQ(SubroutineName(u"P1"), u"P1");
  // Trimming removes every character up to the space, control characters included, from both ends,
  // but not the no-break space.
  EXPECT_EQ(SubroutineName(u" \t P1 \x01\x1F "), u"P1");
  EXPECT_EQ(SubroutineName(u" TASCHE 2 "), u"TASCHE 2");
  EXPECT_EQ(SubroutineName(u"   "), u"");
  EXPECT_EQ(SubroutineName(u"\u00A0P1"), u"\u00A0P1");  // no-break space is kept
  // Ten blanks before 300 letters are cut to 10 blanks and 245 letters, which trimming turns into
  // 245 letters.
  const std::u16string long_name(300, u'A');
  EXPECT_EQ(SubroutineName(long_name), long_name.substr(0, 255));
  // The cut comes first: leading blanks use up part of the 255.
  EXPECT_EQ(SubroutineName(std::u16string(10, u' ') + long_name),
            long_name.substr(0, 245));
}

// ------------------------------------------------- case-insensitive compare

TEST(TextCompare, LettersBeyondAscii) {
  struct Case {
    std::u16string_view a, b;
    bool same;
  } cases[] = {
      {u"SUBEND", u"subend", true},     {u"ÖFFNUNG", u"öffnung", true},
      {u"ÀÉÎÕÜÝÞ", u"àéîõüýþ", true},   {u"Ÿ", u"ÿ", true},
      {u"ŁÓDŹ", u"łódź", true},         {u"ΣΑΣ", u"σας", true},
      {u"ДЕТАЛЬ", u"деталь", true},     {u"\u212A", u"k", true},  // Kelvin sign
      {u"ſ", u"S", true},               {u"µ", u"Μ", true},
      {u"STRASSE", u"straße", false},   {u"İ", u"i", false},
      {u"P1", u"P2", false},            {u"P1", u"P1 ", false},
      {u"×", u"÷", false},              {u"", u"", true},
      {u"@", u"`", false},              {u"[", u"{", false},
  };
  std::u16string fa, fb;
  for (const auto& c : cases) {
    EXPECT_EQ(SameTextIgnoreCase(c.a, c.b), c.same) << Utf16ToUtf8(c.a) << " / " << Utf16ToUtf8(c.b);
    FoldCase(c.a, fa);
    FoldCase(c.b, fb);
    EXPECT_EQ(fa == fb, c.same) << Utf16ToUtf8(c.a) << " / " << Utf16ToUtf8(c.b);
  }
}

TEST(TextCompare, FoldingIsAStableKeyForEveryUnit) {
  std::u16string folded, twice;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    const std::u16string unit(1, static_cast<char16_t>(c));
    FoldCase(unit, folded);
    ASSERT_EQ(folded.size(), 1u);
    FoldCase(folded, twice);
    ASSERT_EQ(twice, folded) << std::hex << static_cast<unsigned>(c);
    ASSERT_TRUE(SameTextIgnoreCase(unit, folded)) << std::hex << static_cast<unsigned>(c);
  }
}

// Find matches ignoring case and returns the first entry added under a name, while Add still
// stores duplicates, so Count is 3 and Entry, numbered from 1, gives the later TASCHE as entry 3;
// an empty name is a key like any other.
TEST(SubTable, FirstDefinitionOfANameWins) {
  SubTable table;
  table.Add(u"Tasche", 1, 2);
  table.Add(u"", 3, 4);
  table.Add(u"TASCHE", 5, 6);
  ASSERT_NE(table.Find(u"tasche"), nullptr);
  EXPECT_EQ(table.Find(u"tasche")->offset_x, 1);
  EXPECT_EQ(table.Find(u"")->offset_x, 3);
  EXPECT_EQ(table.Find(u"TASCHE2"), nullptr);
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Entry(3).name, u"TASCHE");
}

// ----------------------------------------------------------- definition pass

TEST(DefinitionPass, NoDefinitionNoQuestionNoChange) {
  // The leading blank keeps SUBBEGIN from being a keyword, so there is no definition: nothing is
  // asked and the call is never looked at.
  const Lines input = {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL P1", u" SUBBEGIN P1", u"G0 X10 Y20",
                       u"SUBEND"};
  auto out = Relocate(input);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.questions, 0);
  EXPECT_TRUE(out.messages.empty());  // the call-site pass did not run
  EXPECT_EQ(out.lines, input);
}

// A no answer leaves every line as it was and the result at 0.
TEST(DefinitionPass, AnswerNoLeavesEverything) {
  const Lines input = {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL P1", u"SUBBEGIN P1", u"G0 X10 Y20",
                       u"G1 X15 Y20", u"SUBEND"};
  auto out = Relocate(input, {false});
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.questions, 1);
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(out.lines, input);
}

TEST(DefinitionPass, BodyIsRewrittenRelativeToItsFirstRapidMove) {
  auto out = Relocate({u"SUBBEGIN P1", u"G1 X5 Y5", u"G0 Z10", u"G0 Y5", u"G0 X5",
                       u"G0 X10 Y20", u"G1 X15 Y20", u"G2 X12.5 Y17.25 I1 J-1", u"M5",
                       u"SUBEND", u"G1 X99 Y99"});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.questions, 1);
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(out.lines, (Lines{u"SUBBEGIN P1", u"G1 X5 Y5", u"G0 Z10", u"G0 Y5", u"G0 X5",
                              u"G0 X0 Y0", u"G1 X5 Y0", u"G2 X2.5 Y-2.75 I1 J-1", u"M5",
                              u"SUBEND", u"G1 X99 Y99"}));
}

// Two definitions, one question for both; each body is made relative to its own start, and lines
// outside the bodies stay.
TEST(DefinitionPass, KeywordsInAnyCaseAndOnlyOneQuestion) {
  auto out = Relocate({u"G1 X1 Y1", u"subbegin P1", u"G0 X10 Y10", u"G1 X11 Y12", u"SubEnd",
                       u"G0 X7 Y7", u"SUBBEGIN P2", u"G0 X-1 Y-2", u"G1 X0 Y0", u"subend"});
  EXPECT_EQ(out.result, 2);
  EXPECT_EQ(out.questions, 1);
  EXPECT_EQ(out.lines, (Lines{u"G1 X1 Y1", u"subbegin P1", u"G0 X0 Y0", u"G1 X1 Y2", u"SubEnd",
                              u"G0 X7 Y7", u"SUBBEGIN P2", u"G0 X0 Y0", u"G1 X1 Y2",
                              u"subend"}));
}

// Without SUBEND the body of P1 runs to the last line, and the inner SUBBEGIN is an ordinary body
// line: everything is shifted by P1's 10 and 10, but the X inside the parenthesised comment is
// not.
TEST(DefinitionPass, NestedSubbeginIsABodyLineAndOpenEndRunsToTheEnd) {
  auto out = Relocate({u"SUBBEGIN P1", u"G0 X10 Y10", u"SUBBEGIN P2", u"G0 X20 Y30",
                       u"G1 X10 Y5 (FERTIG X)"});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.lines, (Lines{u"SUBBEGIN P1", u"G0 X0 Y0", u"SUBBEGIN P2", u"G0 X10 Y20",
                              u"G1 X0 Y-5 (FERTIG X)"}));
}

// X without a number yields one message quoting the line and reads as 0, so it becomes -10; the
// next line is still shifted.
TEST(DefinitionPass, ConversionMessageInABodyDoesNotStopThePass) {
  auto out = Relocate({u"SUBBEGIN P1", u"G0 X10 Y20", u"G1 X Y25", u"G1 X12 Y22", u"SUBEND"});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.lines[2], u"G1 X-10 Y5");
  EXPECT_EQ(out.lines[3], u"G1 X2 Y2");
  EXPECT_EQ(out.messages, (std::vector<std::u16string>{u"Error during convert Number:G1 X Y25"}));
}

// A definition must find its starting point inside its own body; otherwise
// nothing is written rather than moving its calls by another one's offset.
TEST(DefinitionPass, DefinitionWithoutStartingPointStops) {
  // In the second case the search for P1's start does not go past the nested SUBBEGIN, and in the
  // last a line that begins with SUBEND closes the body though it carries a move; every case is
  // asked once and ends with result 0.
  const Lines cases[] = {
      {u"SUBBEGIN P1", u"G1 X1 Y1", u"G0 Z5", u"SUBEND", u"SUBBEGIN P2", u"G0 X1 Y1", u"SUBEND"},
      {u"SUBBEGIN P1", u"G1 X1 Y1", u"SUBBEGIN P2", u"G0 X1 Y1", u"SUBEND"},
      {u"SUBBEGIN P1", u"G1 X1 Y1", u"G0 X5"},
      {u"SUBBEGIN P1"},
      {u"SUBBEGIN P1", u"G0 X1 Y1", u"SUBEND", u"SUBBEGIN P2", u"SUBEND", u"G0 X2 Y2"},
      {u"SUBBEGIN P1", u"SUBEND G0 X1 Y1"},
  };
  for (const auto& input : cases) {
    auto out = Relocate(input);
    EXPECT_EQ(out.result, 0) << Utf16ToUtf8(input.front());
    EXPECT_EQ(out.questions, 1);
    EXPECT_EQ(out.messages, (std::vector<std::u16string>{kSubXY}));
  }
}

// The rounding error of the G value is not caught by the run; it reaches the caller.
TEST(DefinitionPass, InvalidGValueEndsTheRunWithAnError) {
  LineList list = MakeList({u"SUBBEGIN P1", u"G100000000000000000000 X1 Y1", u"SUBEND"});
  ScriptedDialogs dialogs;
  EXPECT_THROW(RelocateSubroutines(list, dialogs), EInvalidOp);
}

TEST(DefinitionPass, TableGrowsBeyond99) {
  Lines input = {u"G0 X1 Y1", u"G0 Z5", u"SUBCALL S150", u"G0 X0 Y0", u"M8", u"SUBCALL S99"};
  for (int k = 1; k <= 150; ++k) {
    const std::u16string n = IntegerText(k);
    input.push_back(u"SUBBEGIN S" + n);
    input.push_back(u"G0 X" + n + u" Y-" + n);
    input.push_back(u"SUBEND");
  }
  auto out = Relocate(input);
  EXPECT_EQ(out.result, 150);
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(out.lines[0], u"G0 X151 Y-149");
  EXPECT_EQ(out.lines[3], u"G0 X99 Y-99");
  EXPECT_EQ(out.lines[6 + 3 * 149 + 1], u"G0 X0 Y0");
}

// ---------------------------------------------------------- call-site pass

TEST(CallSitePass, CallMovesTheRapidMoveTwoLinesAbove) {
  // Each call shifts the rapid move two lines above it by the definition's offset of 10 and 20;
  // N40 SUBCALL p1 shows the keyword may follow other words and the name is matched ignoring case.
  // The lowercase subcall is left alone: its line two above is no rapid move, yet no message
  // comes.
  auto out = Relocate({u"G0 X0 Y0", u"G0 Z5", u"SUBCALL P1", u"G0 X1.5 Y-2", u"G1 Z-1 F100",
                       u"N40 SUBCALL p1", u"subcall P1", u"M30", u"SUBBEGIN P1", u"G0 X10 Y20",
                       u"G1 X15 Y20", u"SUBEND"});
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(out.lines, (Lines{u"G0 X10 Y20", u"G0 Z5", u"SUBCALL P1", u"G0 X11.5 Y18",
                              u"G1 Z-1 F100", u"N40 SUBCALL p1", u"subcall P1", u"M30",
                              u"SUBBEGIN P1", u"G0 X0 Y0", u"G1 X5 Y0", u"SUBEND"}));
}

// Unlike a starting point, a call target need only be a rapid move: Y alone or X alone is shifted,
// and G0 Z5 stays as it is without a message.
TEST(CallSitePass, TargetChangesOnlyTheWordsItHas) {
  auto out = Relocate({u"G0 Y1", u"", u"SUBCALL P1", u"G0 Z5", u"", u"SUBCALL P1", u"G0 X1",
                       u"", u"SUBCALL P1", u"SUBBEGIN P1", u"G0 X10 Y20", u"SUBEND"});
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(out.lines[0], u"G0 Y21");
  EXPECT_EQ(out.lines[3], u"G0 Z5");
  EXPECT_EQ(out.lines[6], u"G0 X11");
}

// The call takes the first P1's offset of 10 and 20, yet the second definition p1 is still
// rewritten against its own start of 30 and 40.
TEST(CallSitePass, DuplicateNamesUseTheFirstDefinition) {
  auto out = Relocate({u"G0 X0 Y0", u"", u"SUBCALL P1", u"SUBBEGIN P1", u"G0 X10 Y20",
                       u"SUBEND", u"SUBBEGIN p1", u"G0 X30 Y40", u"G1 X31 Y41", u"SUBEND"});
  EXPECT_EQ(out.result, 2);
  EXPECT_EQ(out.lines[0], u"G0 X10 Y20");
  EXPECT_EQ(out.lines[8], u"G1 X1 Y1");
}

TEST(CallSitePass, NamesMatchIgnoringCaseBeyondAscii) {
  auto out = Relocate({u"G0 X0 Y0", u"", u"SUBCALL öffnung", u"SUBBEGIN ÖFFNUNG",
                       u"G0 X3 Y4", u"SUBEND"});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.lines[0], u"G0 X3 Y4");
}

// A call whose name trims to nothing matches only the nameless SUBBEGIN, offset 7 and 8; without
// one it is an unknown name.
TEST(CallSitePass, EmptyNameCallsOnlyADefinitionWithoutName) {
  auto with = Relocate({u"G0 X0 Y0", u"", u"N5 SUBCALL \t", u"SUBBEGIN P1", u"G0 X1 Y1",
                        u"SUBEND", u"SUBBEGIN", u"G0 X7 Y8", u"SUBEND"});
  EXPECT_EQ(with.result, 2);
  EXPECT_EQ(with.lines[0], u"G0 X7 Y8");
  auto without = Relocate({u"G0 X0 Y0", u"", u"SUBCALL", u"SUBBEGIN P1", u"G0 X1 Y1", u"SUBEND"});
  EXPECT_EQ(without.result, 0);
  EXPECT_EQ(without.messages, (std::vector<std::u16string>{kSubroutine}));
}

TEST(CallSitePass, UnmatchedCallsStopWithAMessage) {
  struct Case {
    Lines main;
    std::u16string_view message;
  } cases[] = {
      {{u"G0 X0 Y0", u"", u"SUBCALL P2"}, kSubroutine},
      {{u"G0 X0 Y0", u"", u"SUBCALL P1 (TASCHE)"}, kSubroutine},
      {{u"G0 X0 Y0", u"", u"SUBCALL P1", u"G1 X0 Y0", u"", u"SUBCALL P1"}, kSubXY},
      {{u"M3", u"", u"SUBCALL P1"}, kSubXY},
      {{u"SUBCALL P1"}, kSubXY},
      {{u"G0 X0 Y0", u"SUBCALL P1"}, kSubXY},
      // The name is looked up before the target is tested.
      {{u"SUBCALL P9"}, kSubroutine},
  };
  for (const auto& c : cases) {
    Lines input = c.main;
    // Every case gets the same P1 definition, starting at X10 Y20.
    input.insert(input.end(), {u"SUBBEGIN P1", u"G0 X10 Y20", u"SUBEND"});
    auto out = Relocate(input);
    EXPECT_EQ(out.result, 0) << Utf16ToUtf8(c.main.back());
    EXPECT_EQ(out.messages, (std::vector<std::u16string>{std::u16string(c.message)}))
        << Utf16ToUtf8(c.main.back());
  }
}

// Only lines above the first SUBBEGIN are scanned for calls, so neither SUBCALL NOWHERE raises a
// message.
TEST(CallSitePass, CallsAfterTheFirstDefinitionAreNotLookedAt) {
  auto out = Relocate({u"SUBBEGIN P1", u"G0 X10 Y20", u"SUBCALL NOWHERE", u"SUBEND",
                       u"SUBCALL NOWHERE", u"SUBCALL P1"});
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.messages.empty());
}
