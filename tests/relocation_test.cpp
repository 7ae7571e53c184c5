// Subroutine relocation: the definition pass and the call-site pass.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "text/line_list.h"
#include "base/integer_text.h"
#include "base/utf8.h"
#include "app/relocation_step.h"
#include "nc/relocation.h"
#include "test_support.h"

using namespace ncreloc;

namespace {

using Lines = std::vector<std::u16string>;

// Encodes each line as UTF-8 after a byte-order mark and ends every line with CRLF, the last one
// included, then loads the result through the tool's own byte loader. The resulting list therefore
// holds bytes: the planning test below asserts HoldsBytes on it.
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
  // Copies every line out by index, so a test can compare a whole program with one EXPECT_EQ.
  for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.Text(i));
  return out;
}

// result is the count RelocateAndReport returns, which the tests below match to the number of
// definitions rewritten, and 0 when nothing was written. questions counts the questions the
// dialogs were asked.
struct Outcome {
  int result;
  Lines lines;
  std::vector<std::u16string> messages;
  int questions;
};

// The answers are given in the order the questions come. Tests that pass no answers still expect
// the lines rewritten, so a question beyond the scripted answers lets the relocation go ahead.
Outcome Relocate(const Lines& input, std::initializer_list<bool> answers = {}) {
  LineList list = MakeList(input);
  ScriptedDialogs dialogs;
  dialogs.answers.assign(answers.begin(), answers.end());
  const int result = RelocateAndReport(list, dialogs, false);
  // The first line of each message: the continuation lines tell where a
  // search error arose (tested with the run).
  std::vector<std::u16string> first_lines;
  // When a message has no CRLF, find returns npos and substr keeps the whole message.
  for (const auto& m : dialogs.messages) first_lines.push_back(m.substr(0, m.find(u"\r\n")));
  return {result, ToLines(list), first_lines, static_cast<int>(dialogs.questions.size())};
}

// kSubXY is expected when a definition or call finds no usable rapid move. kSubroutine is expected
// when a call names no definition.
constexpr char16_t kSubXY[] = u"Internal Search Error (Sub XY)";
constexpr char16_t kSubroutine[] = u"Internal Search Error (Subroutine)";

}  // namespace

// ----------------------------------------------------------- definition pass

TEST(DefinitionPass, NoDefinitionNoQuestionNoChange) {
  // " SUBBEGIN P1" begins with a blank, so it is no definition: no question is asked and no line
  // changes.
  const Lines input = {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL P1", u" SUBBEGIN P1", u"G0 X10 Y20",
                       u"SUBEND"};
  auto out = Relocate(input);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.questions, 0);
  EXPECT_TRUE(out.messages.empty());  // the call-site pass did not run
  EXPECT_EQ(out.lines, input);
}

TEST(DefinitionPass, AnswerNoLeavesEverything) {
  const Lines input = {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL P1", u"SUBBEGIN P1", u"G0 X10 Y20",
                       u"G1 X15 Y20", u"SUBEND"};
  // A No answer after the single question leaves every line as it was and returns 0.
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

TEST(DefinitionPass, KeywordsInAnyCaseAndOnlyOneQuestion) {
  // Both definitions are rewritten after a single question. For P1 the start is X10 Y10, so X11
  // Y12 becomes X1 Y2. For P2 the start is X-1 Y-2, so X0 Y0 becomes X1 Y2. G0 X7 Y7 between the
  // two definitions stays as it is.
  auto out = Relocate({u"G1 X1 Y1", u"subbegin P1", u"G0 X10 Y10", u"G1 X11 Y12", u"SubEnd",
                       u"G0 X7 Y7", u"SUBBEGIN P2", u"G0 X-1 Y-2", u"G1 X0 Y0", u"subend"});
  EXPECT_EQ(out.result, 2);
  EXPECT_EQ(out.questions, 1);
  EXPECT_EQ(out.lines, (Lines{u"G1 X1 Y1", u"subbegin P1", u"G0 X0 Y0", u"G1 X1 Y2", u"SubEnd",
                              u"G0 X7 Y7", u"SUBBEGIN P2", u"G0 X0 Y0", u"G1 X1 Y2",
                              u"subend"}));
}

TEST(DefinitionPass, NestedSubbeginIsABodyLineAndOpenEndRunsToTheEnd) {
  // The start X10 Y10 has already been found when "SUBBEGIN P2" appears, so that line is carried
  // along as body text. With no SUBEND the body runs to the last line: X20 Y30 becomes X10 Y20,
  // and X10 Y5 becomes X0 Y-5 with its comment kept.
  auto out = Relocate({u"SUBBEGIN P1", u"G0 X10 Y10", u"SUBBEGIN P2", u"G0 X20 Y30",
                       u"G1 X10 Y5 (FERTIG X)"});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.lines, (Lines{u"SUBBEGIN P1", u"G0 X0 Y0", u"SUBBEGIN P2", u"G0 X10 Y20",
                              u"G1 X0 Y-5 (FERTIG X)"}));
}

TEST(DefinitionPass, ConversionMessageInABodyDoesNotStopThePass) {
  // The bare X in "G1 X Y25" is read as 0, giving X-10 after the offset of X10. One conversion
  // message is recorded, and the next line is still relocated (X12 Y22 becomes X2 Y2).
  auto out = Relocate({u"SUBBEGIN P1", u"G0 X10 Y20", u"G1 X Y25", u"G1 X12 Y22", u"SUBEND"});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.lines[2], u"G1 X-10 Y5");
  EXPECT_EQ(out.lines[3], u"G1 X2 Y2");
  EXPECT_EQ(out.messages, (std::vector<std::u16string>{u"Error during convert Number:G1 X Y25"}));
}

// A definition must find its starting point inside its own body; otherwise
// nothing is written rather than moving its calls by another one's offset.
TEST(DefinitionPass, DefinitionWithoutStartingPointStops) {
  // In each case a definition has no G0 with both X and Y before its search ends. The search ends
  // at G0 Z5 with no Y, at G0 X5 with no Y, at an empty body, or at a move that only follows
  // SUBEND. One question is still asked, kSubXY is reported and the result is 0, even where
  // another definition could be rewritten.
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

TEST(DefinitionPass, InvalidGValueEndsTheRunWithAnError) {
  // A G number that does not fit is thrown out of RelocateAndReport as EInvalidOp rather than
  // collected as a message.
  LineList list = MakeList({u"SUBBEGIN P1", u"G100000000000000000000 X1 Y1", u"SUBEND"});
  ScriptedDialogs dialogs;
  EXPECT_THROW(RelocateAndReport(list, dialogs, false), EInvalidOp);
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
  // The definitions start at index 6 with three lines each, so S150's SUBBEGIN is at 6 + 3 * 149
  // and its rapid move, now X0 Y0, is one line later.
  EXPECT_EQ(out.lines[6 + 3 * 149 + 1], u"G0 X0 Y0");
}

// ---------------------------------------------------------- call-site pass

TEST(CallSitePass, CallMovesTheRapidMoveTwoLinesAbove) {
  auto out = Relocate({u"G0 X0 Y0", u"G0 Z5", u"SUBCALL P1", u"G0 X1.5 Y-2", u"G1 Z-1 F100",
                       u"N40 SUBCALL p1", u"subcall P1", u"M30", u"SUBBEGIN P1", u"G0 X10 Y20",
                       u"G1 X15 Y20", u"SUBEND"});
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(out.lines, (Lines{u"G0 X10 Y20", u"G0 Z5", u"SUBCALL P1", u"G0 X11.5 Y18",
                              u"G1 Z-1 F100", u"N40 SUBCALL p1", u"subcall P1", u"M30",
                              u"SUBBEGIN P1", u"G0 X0 Y0", u"G1 X5 Y0", u"SUBEND"}));
}

TEST(CallSitePass, TargetChangesOnlyTheWordsItHas) {
  // A target gains no words: "G0 Y1" only gets Y21, "G0 X1" only gets X11, and "G0 Z5", which has
  // neither X nor Y, is left as it is with no message.
  auto out = Relocate({u"G0 Y1", u"", u"SUBCALL P1", u"G0 Z5", u"", u"SUBCALL P1", u"G0 X1",
                       u"", u"SUBCALL P1", u"SUBBEGIN P1", u"G0 X10 Y20", u"SUBEND"});
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(out.lines[0], u"G0 Y21");
  EXPECT_EQ(out.lines[3], u"G0 Z5");
  EXPECT_EQ(out.lines[6], u"G0 X11");
}

TEST(CallSitePass, DuplicateNamesUseTheFirstDefinition) {
  // The call takes the first definition's offset, X10 Y20. Both definitions are counted, and the
  // second is still rewritten from its own start: X31 Y41 minus X30 Y40 gives X1 Y1.
  auto out = Relocate({u"G0 X0 Y0", u"", u"SUBCALL P1", u"SUBBEGIN P1", u"G0 X10 Y20",
                       u"SUBEND", u"SUBBEGIN p1", u"G0 X30 Y40", u"G1 X31 Y41", u"SUBEND"});
  EXPECT_EQ(out.result, 2);
  EXPECT_EQ(out.lines[0], u"G0 X10 Y20");
  EXPECT_EQ(out.lines[8], u"G1 X1 Y1");
}

TEST(CallSitePass, NamesMatchIgnoringCaseBeyondAscii) {
  // The lower-case ö in the call matches the upper-case Ö in the definition.
  auto out = Relocate({u"G0 X0 Y0", u"", u"SUBCALL öffnung", u"SUBBEGIN ÖFFNUNG",
                       u"G0 X3 Y4", u"SUBEND"});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.lines[0], u"G0 X3 Y4");
}

TEST(CallSitePass, EmptyNameCallsOnlyADefinitionWithoutName) {
  // The blank and the tab after SUBCALL leave an empty name, which matches only the nameless
  // SUBBEGIN, whose start is X7 Y8.
  auto with = Relocate({u"G0 X0 Y0", u"", u"N5 SUBCALL \t", u"SUBBEGIN P1", u"G0 X1 Y1",
                        u"SUBEND", u"SUBBEGIN", u"G0 X7 Y8", u"SUBEND"});
  EXPECT_EQ(with.result, 2);
  EXPECT_EQ(with.lines[0], u"G0 X7 Y8");
  // Without a nameless definition the empty name fails the lookup, and the whole run writes
  // nothing, even though P1 could have been rewritten.
  auto without = Relocate({u"G0 X0 Y0", u"", u"SUBCALL", u"SUBBEGIN P1", u"G0 X1 Y1", u"SUBEND"});
  EXPECT_EQ(without.result, 0);
  EXPECT_EQ(without.messages, (std::vector<std::u16string>{kSubroutine}));
}

// Cases in order: an undefined name; a name that keeps its trailing comment and so matches
// nothing; a G1 two lines above; a line with no move two lines above; a call on the first line;
// and a call on the second line.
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
    // Every case gets the same definition, P1 starting at X10 Y20.
    input.insert(input.end(), {u"SUBBEGIN P1", u"G0 X10 Y20", u"SUBEND"});
    auto out = Relocate(input);
    EXPECT_EQ(out.result, 0) << Utf16ToUtf8(c.main.back());
    EXPECT_EQ(out.messages, (std::vector<std::u16string>{std::u16string(c.message)}))
        << Utf16ToUtf8(c.main.back());
  }
}

TEST(CallSitePass, CallsAfterTheFirstDefinitionAreNotLookedAt) {
  // SUBCALL NOWHERE inside the body and after SUBEND raises no message, because calls from the
  // first SUBBEGIN on are not looked up.
  auto out = Relocate({u"SUBBEGIN P1", u"G0 X10 Y20", u"SUBCALL NOWHERE", u"SUBEND",
                       u"SUBCALL NOWHERE", u"SUBCALL P1"});
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(out.messages.empty());
}

// The relocation planned first and its moves made after (as the tool does
// with the tool-path check) gives what the one pass gives: the same lines,
// messages in the same order, the same count and the same error.
TEST(Relocation, PlannedMovesMatchTheOnePass) {
  // The cases mix nested and open-ended bodies, an undefined call, numbers that do not convert or
  // are far too long, and a line with a word given twice.
  const Lines cases[] = {
      {u"G0 X1 Y2", u"G0 Z5", u"SUBCALL A", u"M30", u"SUBBEGIN A", u"G0 X10 Y20",
       u"G1 X12 Y-3.5", u"SUBBEGIN inner", u"G1 X1-2 Y5", u"SUBEND", u"G1 X3 Y3"},
      {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL B", u"SUBBEGIN A", u"G0 X1 Y1", u"G1 X+ Y.", u"SUBEND"},
      {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL A", u"SUBBEGIN A", u"G0 X1 Y1", u"G1 X1.2.3",
       u"SUBEND", u"SUBBEGIN C", u"G1 X4", u"SUBEND"},
      {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL A", u"SUBBEGIN A", u"G0 X1 Y1", u"G1 X1.2.3",
       u"G1 X" + std::u16string(400, u'9') + u" Y1", u"SUBEND"},
      {u"SUBBEGIN A", u"G1 X1 Y1", u"G0 X5 Y6", u"SUBEND", u"SUBBEGIN B", u"G0 X1 Y1 X2"},
  };
  for (const Lines& input : cases) {
    SCOPED_TRACE(Utf16ToUtf8(input.back()));
    LineList one = MakeList(input);
    LineList two = MakeList(input);
    // RelocateSubroutines plans and moves in one step; ApplyRelocation carries out a plan made
    // beforehand on its own copy. Both results must agree on every field.
    const Relocation a = RelocateSubroutines(one);
    const Relocation b = ApplyRelocation(two, PlanRelocation(two));
    EXPECT_EQ(ToLines(one), ToLines(two));
    EXPECT_EQ(a.messages, b.messages);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.asks, b.asks);
    // Either both results carry an error or neither does. When they do, each is rethrown so the
    // two exception classes can be compared by ClassName.
    ASSERT_EQ(a.error == nullptr, b.error == nullptr);
    if (a.error) {
      try {
        std::rethrow_exception(a.error);
      } catch (const Exception& e) {
        try {
          std::rethrow_exception(b.error);
        } catch (const Exception& f) {
          EXPECT_STREQ(e.ClassName(), f.ClassName());
        }
      }
    }
  }
}

// A program kept as bytes is planned without decoding most body lines; the
// plan, down to where each body ends and each call target stands, is the one the decoded
// lines give (a UTF-16 program decodes every line).
TEST(Relocation, BytesTellBodyEndsAndCallsAsTheDecodedLinesDo) {
  // The first case has B called from the main program and, inside A's body, a SUBCALL that only
  // appears within a comment.
  const Lines cases[] = {
      // B is called once from the main program and once from A's body.
      {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL A", u"G0 X1 Y1", u"G0 Z5", u"SUBCALL B", u"SUBBEGIN A",
       u"G0 X1 Y1", u"N10 G1 X2 (SUBCALL B) Y2", u"SUBEND", u"SUBBEGIN B", u"G0 X3 Y3",
       u"G1 X4 Y4", u"SUBEND"},
      // Ends in any case; " SUBEND" and "XSUBEND" end nothing; a body call
      // in lower case is no call.
      {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL A", u"G0 X1 Y1", u"G0 Z5", u"SUBCALL B", u"SUBBEGIN A",
       u"G0 X1 Y1", u" SUBEND", u"XSUBEND", u"subcall B", u"subend", u"SUBBEGIN B",
       u"G0 X3 Y3", u"G1 X4 Y4", u"SuBeNd"},
      // Characters beyond ASCII in front of a keyword and in a body line.
      {u"G0 X0 Y0", u"G0 Z5", u"SUBCALL A", u"SUBBEGIN A", u"G0 X1 Y1", u"\u00C4 SUBCALL A",
       u"\u017FUBEND", u"G1 X2 Y\u00B2", u"SUBEND"},
      // The main program: calls behind other words, and lines that may or
      // may not begin a definition.
      {u"G0 X0 Y0", u"G0 Z5", u"N5 SUBCALL A", u"XSUBBEGIN A", u"G0 X1 Y1", u"G0 Z5",
       u"(A) SUBCALL A", u"\u00C4SUBBEGIN D", u" SUBBEGIN B", u"G0 X3 Y3", u"G0 Z5",
       u"SUBCALL A", u"subbegin C", u"G0 X4 Y4", u"SUBEND", u"SUBBEGIN A", u"G0 X2 Y2",
       u"G1 X3 Y3", u"SUBEND"},
  };
  for (const Lines& input : cases) {
    // Index 6 is the line that tells the cases apart in the failure output.
    SCOPED_TRACE(Utf16ToUtf8(input[6]));
    // Builds UTF-16 little-endian bytes after the FF FE mark: low byte first for each code unit,
    // CRLF included. Loading these decodes every line, while the UTF-8 copy stays as bytes.
    std::string utf16 = "\xFF\xFE";
    for (const auto& line : input) {
      for (const char16_t c : line + u"\r\n") {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
      }
    }
    LineList bytes = MakeList(input);
    LineList wide;
    wide.LoadFromBytes(utf16);
    ASSERT_TRUE(bytes.HoldsBytes());
    ASSERT_FALSE(wide.HoldsBytes());
    const RelocationPlan a = PlanRelocation(bytes);
    const RelocationPlan b = PlanRelocation(wide);
    // The decoded plan must end without an error, so the comparison covers complete plans.
    EXPECT_TRUE(b.EndsNormally());
    ASSERT_EQ(a.bodies.size(), b.bodies.size());
    // Each body is compared by its first line and its end.
    for (std::size_t k = 0; k < a.bodies.size(); ++k) {
      EXPECT_EQ(a.bodies[k].first, b.bodies[k].first);
      EXPECT_EQ(a.bodies[k].end, b.bodies[k].end);
    }
    EXPECT_EQ(a.targets, b.targets);
    EXPECT_EQ(a.begins, b.begins);
    EXPECT_EQ(a.called, b.called);
    EXPECT_EQ(a.end.messages, b.end.messages);
  }
}
