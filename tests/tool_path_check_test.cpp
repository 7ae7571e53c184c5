// The tool-path check: programs whose relocation moves the machine elsewhere,
// or to places that cannot be known, are caught at the first such line;
// clean programs pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "text/line_list.h"
#include "text/program_file.h"
#include "base/utf8.h"
#include "pipeline/planned_lines.h"
#include "nc/relocation.h"
#include "check/tool_path_check.h"
#include "test_support.h"

using namespace ncreloc;

namespace {

using Lines = std::vector<std::u16string>;

Lines ToLines(const LineList& list) {
  Lines out;
  out.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.Text(i));
  return out;
}

// The lines of a program text, split as the tool splits a file.
Lines Load(std::string_view utf8) {
  LineList list;
  list.LoadFromBytes("\xEF\xBB\xBF" + std::string(utf8));
  return ToLines(list);
}

// The program after the relocation, answered Yes; nothing when the
// relocation ends without a result.  Every test reaches the relocation here.
std::optional<Lines> Relocate(Lines lines) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const auto& line : lines) bytes += Utf16ToUtf8(line) + "\r\n";
  LineList list;
  list.LoadFromBytes(bytes);
  if (RelocateSubroutines(list).count <= 0) return std::nullopt;
  return ToLines(list);
}

class VectorLines final : public ProgramLines {
 public:
  explicit VectorLines(const Lines& lines) : lines_(lines) {}
  int Count() const override { return static_cast<int>(lines_.size()); }
  std::u16string_view Line(int i) override { return lines_[static_cast<std::size_t>(i)]; }

 private:
  const Lines& lines_;
};

struct Checked {
  ToolPathVerdict verdict;
  int line;  // 1-based, 0 when the check passes
};

// The check of two versions held as vectors of lines.
ToolPathResult CheckLines(const Lines& before, const Lines& after,
                          RepeatedBodies repeated = RepeatedBodies::Remembered) {
  VectorLines b(before), a(after);
  return CheckToolPath(b, a, repeated);
}

Checked Check(const Lines& before) {
  const std::optional<Lines> after = Relocate(before);
  if (!after) {
    ADD_FAILURE() << "the relocation gave no result";
    return {ToolPathVerdict::Same, -1};
  }
  const auto r = CheckLines(before, *after);
  // Bodies called again are judged from their summaries; running every call
  // in full must come to the same.
  const auto full = CheckLines(before, *after, RepeatedBodies::RunInFull);
  EXPECT_EQ(full.verdict, r.verdict) << "run in full";
  EXPECT_EQ(full.line, r.line) << "run in full";
  // The tool checks before the relocation moves its lines, with each
  // relocated line worked out from the plan as the check asks for it.  The
  // same verdict, every line still as loaded, and after the relocation's own
  // moves and after the save of the relocated lines the same program.
  std::string bytes = "\xEF\xBB\xBF";
  for (const auto& line : before) bytes += Utf16ToUtf8(line) + "\r\n";
  // Also with the relocated lines worked out on a second core, which here
  // takes every line but the first of each run.
  for (const CheckCores cores : {CheckCores::One, CheckCores::TwoForEveryLine}) {
    const std::string how = cores == CheckCores::One ? "one core" : "two cores";
    LineList list;
    list.LoadFromBytes(bytes);
    const RelocationPlan plan = PlanRelocation(list);
    const PlannedCheck planned = CheckPlannedRelocation(list, plan, cores);
    EXPECT_FALSE(planned.error) << how;
    EXPECT_EQ(planned.result.verdict, r.verdict) << how;
    EXPECT_EQ(planned.result.line, r.line) << how;
    EXPECT_EQ(ToLines(list), before) << how;
    if (r.verdict == ToolPathVerdict::Same) {
      RelocatedLines relocated(list, plan);
      LineList saved;
      saved.LoadFromBytes(list.SaveToBytes(&relocated));
      const Relocation result = ApplyRelocation(list, plan);
      EXPECT_TRUE(result.messages.empty()) << how;
      EXPECT_EQ(ToLines(list), *after) << how;
      EXPECT_EQ(ToLines(saved), *after) << how;
    }
  }
  return {r.verdict, r.verdict == ToolPathVerdict::Same ? 0 : r.line + 1};
}

const char* Name(ToolPathVerdict v) {
  switch (v) {
    case ToolPathVerdict::Same: return "passes";
    case ToolPathVerdict::Differs: return "differs";
    case ToolPathVerdict::Unknown: return "cannot be checked";
  }
  return "?";
}

constexpr auto kSame = ToolPathVerdict::Same;
constexpr auto kDiffers = ToolPathVerdict::Differs;
constexpr auto kUnknown = ToolPathVerdict::Unknown;

// Main program calling P at X0 Y0; P starts at X10 Y20 (line 6), and TAIL
// follows from line 7 on.
#define CALL_P(TAIL) "G0 X0 Y0\nG0 Z2\nSUBCALL P\nM30\nSUBBEGIN P\nG0 X10 Y20\n" TAIL "SUBEND\n"

// Main program at X10 Y10 calling A, which starts at START (line 6), sets
// #1 (line 7) and goes on with TAIL from line 8.
#define CALL_A(START, TAIL) \
  "G0 X10 Y10\nG0 Z5\nSUBCALL A\nM30\nSUBBEGIN A\nG0 " START "\n#1=3\n" TAIL "SUBEND\n"

}  // namespace

TEST(ToolPathCheck, SmallPrograms) {
  struct Case {
    const char* what;
    const char* program;
    ToolPathVerdict verdict;
    int line;
  } cases[] = {
      // Written programs that move the machine elsewhere.
      {"lower-case words are not shifted", CALL_P("n2290 g0 x+2.0 y+3.8\n"), kDiffers, 7},
      {"blank after the address letter", "G0 X0 Y0\nG0 Z2\nSUBCALL P\nM30\nSUBBEGIN P\n"
       "G0 X  1.0000 Y  2.0000\nG1 X  5.0000 Y  6.0000\nSUBEND\n", kDiffers, 6},
      {"CR CR LF: the empty line makes G0 Z2 the target",
       "G0 X10 Y10\r\r\nG0 Z2\r\r\nSUBCALL P\r\r\nM30\r\r\nSUBBEGIN P\r\r\nG0 X12.5 Y10\r\r\n"
       "G1 X20 Y10\r\r\nSUBEND\r\r\n", kDiffers, 11},
      {"comment holding X before the real X", CALL_P("(MOVE X10) G1 X30 Y40\n"), kDiffers, 7},
      {"letter inside an expression", CALL_P("#6 = [FIX[#5]]\n"), kUnknown, 7},
      {"G91 inside the body", CALL_P("G91 G1 X5 Y5\n"), kDiffers, 7},
      {"G91 in the main program", "G91\nG0 X10 Y10\nG0 Z2\nSUBCALL P\nM30\nSUBBEGIN P\n"
       "G0 X10 Y20\nG1 X30 Y40\nSUBEND\n", kDiffers, 8},
      {"G53 machine position", CALL_P("G53 G0 X100 Y100\n"), kDiffers, 7},
      {"nested call", "G0 X0 Y0\nG0 Z2\nSUBCALL A\nM30\nSUBBEGIN A\nG0 X10 Y20\nG0 Z2\nSUBCALL B\n"
       "SUBEND\nSUBBEGIN B\nG0 X50 Y50\nG1 X60 Y50\nSUBEND\n", kDiffers, 11},
      {"target without X", "G0 X0 Y0\nG0 Y5\nG0 Z2\nSUBCALL P\nM30\nSUBBEGIN P\nG0 X10 Y20\n"
       "SUBEND\n", kDiffers, 7},
      {"line between target and call moves in X", "G0 X0 Y0\nG1 X5\nSUBCALL P\nM30\n"
       "SUBBEGIN P\nG0 X10 Y20\nSUBEND\n", kDiffers, 2},
      {"G90.1 arc centre", CALL_P("G90.1\nG2 X30 Y20 I20 J20\n"), kDiffers, 8},
      {"G90.1 set in the main program", "G90.1\n" CALL_P("G2 X30 Y20 I20 J20\n"), kDiffers, 8},
      {"recursive call", CALL_P("SUBCALL P\nG1 X30\n"), kUnknown, 8},
      {"call of a missing definition", CALL_P("SUBCALL Q\nG1 X30\n"), kUnknown, 8},
      {"call of a missing name holding Y", CALL_P("SUBCALL Q Y2\n"), kUnknown, 7},
      {"call name holding X", CALL_P("SUBCALL BOX\n") "SUBBEGIN BOX\nG0 X1 Y1\nSUBEND\n",
       kUnknown, 7},
      // Each kind of value that cannot be known, on a line the relocation changed.
      {"parameter", CALL_P("G1 X30 Y#1\n"), kUnknown, 7},
      {"bracketed expression", CALL_P("G1 X30 Y[#1+2]\n"), kUnknown, 7},
      {"named parameter", CALL_P("G1 X30 Y#<depth>\n"), kUnknown, 7},
      {"bare letter", CALL_P("G1 X30 Y\n"), kUnknown, 7},
      {"two X words", CALL_P("G1 X30 X40 Y40\n"), kUnknown, 7},
      {"G10", CALL_P("G10 L2 P1 X0 Y0\n"), kUnknown, 7},
      {"G28", CALL_P("G28\nG1 X30\n"), kUnknown, 8},
      {"G30.1", CALL_P("G30.1\nG1 X30\n"), kUnknown, 8},
      {"G51", CALL_P("G51 I2 J2 P1\nG1 X30\n"), kUnknown, 8},
      {"G52", CALL_P("G52 X5 Y5\n"), kUnknown, 7},
      {"G68", CALL_P("g68 r30\nG1 X30\n"), kUnknown, 8},
      {"G92", CALL_P("G92 X0 Y0\n"), kUnknown, 7},
      {"G word of unknown value", CALL_P("G#1\nG1 X30\n"), kUnknown, 8},
      {"differs and unknown on one line", CALL_P("(X) G1 X30 Y#1\n"), kDiffers, 7},
      // Programs that keep every position.
      {"arcs with relative centres", CALL_P("G2 X30 Y20 I10 J0\nG91.1 G3 X10 Y20 I-10 J0\n"),
       kSame, 0},
      {"comments without letters", CALL_P("G1 X30 Y40 (3.5 / 2)\n; 1-2-3\n"), kSame, 0},
      {"parameters in untouched main-program lines",
       "#1 = 5\nG0 X#1 Y[#1*2]\nG1 Y7\nG0 X0 Y0\nG0 Z2\nSUBCALL P\nM30\nSUBBEGIN P\n"
       "G0 X10 Y20\nG1 X30 Y40\nSUBEND\n", kSame, 0},
      {"number spellings", CALL_P("G1 X+30.000 Y040\nG1 X.5 Y5.\nG1 X-7 Y+8\n"
                                  "G1 X12.3456789012345678901234 Y-0.0001\n"), kSame, 0},
      {"modal moves without a G word", CALL_P("G1 X30 Y40 F100\nX35\nY45\nX30 Y40\n"), kSame, 0},
      {"G91 after the call, untouched", "G0 X0 Y0\nG0 Z2\nSUBCALL P\nG91\nG1 X5 Y5\nM30\n"
       "SUBBEGIN P\nG0 X10 Y20\nG1 X30 Y40\nSUBEND\n", kSame, 0},
      {"G53 and G28 in the main program", "G28\nG53 G0 X0 Y0\nG0 X0 Y0\nG0 Z2\nSUBCALL P\nM30\n"
       "SUBBEGIN P\nG0 X10 Y20\nG1 X30 Y40\nSUBEND\n", kSame, 0},
      {"unknown on an unchanged body line", CALL_P("G28\nG1 Z-1\nG1 X30 Y40\n"), kSame, 0},
      // A position of unknown value on a line left as it was: the same text
      // goes elsewhere inside a body whose origin moved.
      {"unknown inside a moved body", CALL_A("X5 Y5", "g1 x[#1] y[#1]\n"), kUnknown, 8},
      {"unknown inside a body that did not move", CALL_A("X0 Y0", "g1 x[#1] y[#1]\n"), kSame, 0},
      {"unknown in the main program", "G0 X10 Y10\nG0 Z5\nSUBCALL A\n#1=3\ng1 x[#1] y[#1]\nM30\n"
       "SUBBEGIN A\nG0 X5 Y5\nSUBEND\n", kSame, 0},
      {"unknown incremental word", CALL_A("X5 Y5", "g91 g1 x#1\n"), kSame, 0},
      {"unknown axis without a word, after an incremental one",
       CALL_A("X5 Y5", "G91\ng1 x[#1] y1\ng1 y2\n"), kUnknown, 10},
      {"reference point inside a moved body", CALL_A("X5 Y5", "g28 x0 y0\n"), kUnknown, 8},
      {"unknown on a line the relocation changed", CALL_A("X5 Y5", "g1 X[#1] y[#1]\n"), kUnknown, 8},
      {"unknown arc centre inside a moved body", CALL_A("X5 Y5", "G90.1\ng2 i[#1]\n"),
       kUnknown, 9},
      // A body called again: what its earlier runs found must not hide a call
      // that goes wrong.
      {"second call's target without X", "G0 X0 Y0\nG0 Z2\nSUBCALL P\nG0 Y5\nG0 Z2\nSUBCALL P\n"
       "M30\nSUBBEGIN P\nG0 X10 Y20\nG1 X30 Y40\nSUBEND\n", kDiffers, 9},
      {"third call in G91", "G0 X0 Y0\nG0 Z2\nSUBCALL P\nG0 X5 Y5\nG0 Z2\nSUBCALL P\n"
       "G0 X9 Y9\nG91\nSUBCALL P\nM30\nSUBBEGIN P\nG0 X10 Y20\nG1 X30 Y40\nSUBEND\n",
       kDiffers, 13},
      {"a call from a body after the main program's", "G0 X0 Y0\nG0 Z2\nSUBCALL P\n"
       "G0 X5 Y5\nG0 Z2\nSUBCALL Q\nM30\nSUBBEGIN Q\nG0 X1 Y1\nG0 Z2\nSUBCALL P\n"
       "SUBEND\nSUBBEGIN P\nG0 X10 Y20\nG1 X30 Y40\nSUBEND\n", kDiffers, 14},
      {"a body called five times keeps its positions",
       "G0 X0 Y0\nG0 Z2\nSUBCALL P\nG0 X5 Y5\nG0 Z2\nSUBCALL P\nG0 X9 Y9\nG0 Z2\nSUBCALL P\n"
       "G0 X-9 Y9\nG0 Z2\nSUBCALL P\nG0 X0 Y1e3\nG0 Z2\nSUBCALL P\nG1 X7\nM30\n"
       "SUBBEGIN P\nG0 X10 Y20\nG1 X30\nY40 Z-1\nG1 Z2\nSUBEND\n", kSame, 0},
  };
  for (const auto& c : cases) {
    const Checked got = Check(Load(c.program));
    EXPECT_EQ(Name(got.verdict), std::string(Name(c.verdict))) << c.what;
    EXPECT_EQ(got.line, c.line) << c.what;
  }
}

TEST(ToolPathCheck, BundledExamplePasses) {
  const Lines pocket = [] {
    LineList list;
    LoadFromFile(list, NCRELOC_SOURCE_DIR "/examples/pocket.nc");
    return ToLines(list);
  }();
  const Checked got = Check(pocket);
  EXPECT_EQ(got.verdict, kSame) << got.line;
}

// A call chain: the main program calls P1 (starting at X10 Y20), each Pk
// calls the next, the last moves.  Bodies below P1 start at X0 Y0, so the
// relocation leaves them as they are; P1's last move is changed and holds no
// Y, so it can only be checked where the chain was followed to its end.
TEST(ToolPathCheck, CallsAreFollowedSixteenLevelsDeep) {
  auto chain = [](int levels) {
    std::string text = "G0 X0 Y0\nG0 Z2\nSUBCALL P1\nM30\n";
    for (int k = 1; k <= levels; ++k) {
      text += "SUBBEGIN P" + std::to_string(k) + "\n";
      text += k == 1 ? "G0 X10 Y20\n" : "G0 X0 Y0\n";
      if (k < levels) text += "SUBCALL P" + std::to_string(k + 1) + "\n";
      else text += "G1 Y3\n";
      if (k == 1) text += "G1 X30\n";
      text += "SUBEND\n";
    }
    return Check(Load(text));
  };
  EXPECT_EQ(chain(16).verdict, kSame);
  const Checked deeper = chain(17);
  EXPECT_EQ(deeper.verdict, kUnknown);
  EXPECT_EQ(deeper.line, 8);
}

// Two calls per level, sixteen levels of bodies of a thousand lines: the
// run stops following calls after some millions of lines, and what was not
// run counts as unknown.
TEST(ToolPathCheck, WideCallTreesEnd) {
  std::string text = "G0 X0 Y0\nG0 Z2\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X10 Y20\n";
  for (int k = 1; k <= 16; ++k) {
    if (k > 1) text += "SUBBEGIN P" + std::to_string(k) + "\nG0 X0 Y0\n";
    for (int c = 0; c < 2 && k < 16; ++c) text += "SUBCALL P" + std::to_string(k + 1) + "\n";
    if (k == 1) text += "G1 X30\n";
    for (int m = 0; m < 1000; ++m) text += "G1 Z-1\n";
    text += "SUBEND\n";
  }
  const Checked got = Check(Load(text));
  EXPECT_EQ(got.verdict, kUnknown);
  EXPECT_EQ(got.line, 9);
}

TEST(ToolPathCheck, Message) {
  EXPECT_EQ(ToolPathMessage({kDiffers, 6}, u"G1 X30 Y40"),
            u"Tool path check failed at line 7: G1 X30 Y40");
  EXPECT_EQ(ToolPathMessage({kUnknown, 0}, u"G1 Y#1"),
            u"Tool path cannot be checked at line 1: G1 Y#1");
  const std::u16string long_line(250, u'X');
  EXPECT_EQ(ToolPathMessage({kDiffers, 99}, long_line),
            u"Tool path check failed at line 100: " + long_line.substr(0, 200));
  // 200 UTF-16 code units, as the tool counts characters everywhere.
  const std::u16string split = std::u16string(199, u'X') + u"\U0001F600";
  EXPECT_EQ(ToolPathMessage({kDiffers, 0}, split),
            u"Tool path check failed at line 1: " + split.substr(0, 200));
}

namespace {

// A coordinate with at most three decimals, as a CAM system writes it.
std::string Coordinate(std::mt19937& rng) {
  const int v = std::uniform_int_distribution<int>(-500000, 500000)(rng);
  std::string text = v < 0 ? "-" : "";
  text += std::to_string(std::abs(v) / 1000);
  if (const int frac = std::abs(v) % 1000; frac != 0) {
    std::string digits = std::to_string(frac + 1000).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

std::string Move(std::mt19937& rng, const char* g) {
  const std::string x = Coordinate(rng), y = Coordinate(rng);
  switch (rng() % 4) {
    case 0: return std::string(g) + " X" + x + " Y" + y;
    case 1: return std::string(g) + "X" + x + "Y" + y;
    case 2:
      return "N" + std::to_string(rng() % 9000) + " " + g + " Y" + y + " X" + x + " Z-1.5 F300";
    default: return std::string(g) + " X" + x + " Y" + y + " (cut)";
  }
}

std::string CleanProgram(std::mt19937& rng) {
  const int definitions = 1 + static_cast<int>(rng() % 5);
  std::string text = "%\n(main program)\nG90 G21\nM3 S12000\n";
  const int calls = 1 + static_cast<int>(rng() % 8);
  for (int c = 0; c < calls; ++c) {
    if (rng() % 2) text += Move(rng, "G1") + "\n";
    text += Move(rng, rng() % 2 ? "G0" : "G00") + "\n";
    text += rng() % 2 ? "G0 Z2\n" : "M8\n";
    text += "SUBCALL S" + std::to_string(rng() % definitions) + "\n";
  }
  text += "M30\n";
  for (int d = 0; d < definitions; ++d) {
    text += "SUBBEGIN S" + std::to_string(d) + "\n";
    text += Move(rng, "G0") + "\n";
    const int moves = static_cast<int>(rng() % 12);
    for (int m = 0; m < moves; ++m) {
      static const char* const kWords[] = {"G0", "G1", "G01", ""};
      text += Move(rng, kWords[rng() % 4]) + "\n";
      if (rng() % 4 == 0) text += "G2 " + Move(rng, "") + " I" + Coordinate(rng) + " J0\n";
      if (rng() % 4 == 0) text += "G0 Z5\n";
    }
    text += "SUBEND\n";
  }
  return text;
}

}  // namespace

TEST(ToolPathCheck, CleanGeneratedProgramsPass) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const Checked got = Check(Load(CleanProgram(rng)));
    ASSERT_EQ(got.verdict, kSame) << "seed " << seed << ", line " << got.line;
  }
}

// Changed lines are read side by side in one pass, the text between the
// words compared instead of read again: numbers that start alike (a longer
// number, a second point, a different end) must still be told apart.
TEST(ToolPathCheck, NumbersThatStartAlike) {
  struct Case {
    const char16_t* before;
    const char16_t* after;
    ToolPathVerdict verdict;
  } cases[] = {
      {u"G0 X10 Y5", u"G0 X100 Y5", kDiffers},
      {u"G0 X10 Y5", u"G0 X10.5 Y5", kDiffers},
      {u"G0 X10", u"G0 X10.5", kDiffers},
      {u"G0 X1.5 Y5", u"G0 X1.5.5 Y5", kUnknown},
      {u"G0 X10", u"G0 X10 ", kSame},
      {u"G0 X10 ", u"G0 X10", kSame},
      {u"G0 X10Y5", u"G0 X10 Y5", kSame},
      {u"G1 X10 Y5", u"G10 X10 Y5", kUnknown},
      {u"G1 X-10 Y5", u"G1 X-10.0001 Y5", kSame},
  };
  for (const Case& c : cases) {
    const Lines before{c.before}, after{c.after};
    const auto r = CheckLines(before, after);
    EXPECT_EQ(Name(r.verdict), std::string(Name(c.verdict))) << Utf16ToUtf8(c.after);
  }
}

// A body called from several places, against hand-made relocations that
// miss by nothing, by the tolerance, just inside and just outside it, at
// magnitudes where rounding matters: judging repeated calls from a summary
// must end where running every call in full ends.
TEST(ToolPathCheck, RepeatedBodiesAgreeWithRunsInFull) {
  static const double kMagnitudes[] = {0,   5,    -7.25, 1e6, 123456789012.5, 1e15,
                                       9007199254740993.0, 1e300};
  static const double kMisses[] = {0.001, 0.0010000001, 0.00099999, 1e-9, 0.0005, 12};
  std::mt19937 rng(7);
  auto pick = [&](const auto& table) { return table[rng() % std::size(table)]; };
  auto miss = [&] { return rng() % 4 != 0 ? 0.0 : rng() % 2 ? pick(kMisses) : -pick(kMisses); };
  auto text = [](double v) {
    char buffer[40];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  };
  int failing = 0;
  for (int round = 0; round < 20000; ++round) {
    Lines before, after;
    auto both = [&](const std::string& b, const std::string& a) {
      before.push_back(Utf8ToUtf16Lossy(b));
      after.push_back(Utf8ToUtf16Lossy(a));
    };
    // The body's shift, often none on an axis.
    const double sx = rng() % 2 ? 0.0 : pick(kMagnitudes), sy = rng() % 2 ? 0.0 : pick(kMagnitudes);
    const int calls = 2 + static_cast<int>(rng() % 4);
    for (int c = 0; c < calls; ++c) {
      const double x = pick(kMagnitudes), y = pick(kMagnitudes);
      // The relocated target stands where the body starts, give or take.
      both("G0 X" + text(x) + " Y" + text(y),
           "G0 X" + text(x + sx + miss()) + " Y" + text(y + sy + miss()));
      both("G0 Z2", "G0 Z2");
      both("SUBCALL P", "SUBCALL P");
    }
    both("M30", "M30");
    both("SUBBEGIN P", "SUBBEGIN P");
    const int moves = 1 + static_cast<int>(rng() % 5);
    for (int m = 0; m < moves; ++m) {
      const double x = pick(kMagnitudes), y = pick(kMagnitudes);
      const std::string xb = text(x), xa = text(x - sx + miss());
      const std::string yb = text(y), ya = text(y - sy + miss());
      switch (rng() % 4) {
        case 0: both("G1 X" + xb + " Y" + yb, "G1 X" + xa + " Y" + ya); break;
        case 1: both("G1 X" + xb, "G1 X" + xa); break;
        case 2: both("G1 Y" + yb + " Z-1", "G1 Y" + ya + " Z-1"); break;
        default: both("G1 Z-1", "G1 Z-1"); break;
      }
    }
    both("SUBEND", "SUBEND");
    const auto summarised = CheckLines(before, after);
    const auto full = CheckLines(before, after, RepeatedBodies::RunInFull);
    ASSERT_EQ(summarised.verdict, full.verdict) << "round " << round;
    ASSERT_EQ(summarised.line, full.line) << "round " << round;
    failing += full.verdict != kSame;
  }
  // Both outcomes are well represented.
  EXPECT_GT(failing, 2000);
  EXPECT_LT(failing, 19000);
}

// Real CAM output wrapped into subroutines: every program is relocated and
// checked; which ones the check refuses, and where, is printed.
TEST(ToolPathCheck, RealWorldPrograms) {
  namespace fs = std::filesystem;
  const fs::path corpus = NCRELOC_REALWORLD_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no real-world programs at " << corpus;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() == ".nc") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    LineList list;
    LoadFromFile(list, file.native());
    const Lines before = ToLines(list);
    std::optional<Lines> after;
    try {
      after = Relocate(before);
    } catch (const Exception& e) {
      std::cout << file.filename().string() << ": relocation error "
                << Utf16ToUtf8(e.Message()) << "\n";
      continue;
    }
    std::string report;
    if (!after) {
      report = "no relocation";
    } else {
      ASSERT_EQ(after->size(), before.size()) << file;
      const auto r = CheckLines(before, *after);
      report = Name(r.verdict);
      if (r.verdict != ToolPathVerdict::Same) {
        const auto i = static_cast<std::size_t>(r.line);
        report += " at line " + std::to_string(r.line + 1) + ": " +
                  Utf16ToUtf8(std::u16string_view(before[i]).substr(0, 80)) + "  ->  " +
                  Utf16ToUtf8(std::u16string_view((*after)[i]).substr(0, 80));
      }
    }
    std::cout << file.filename().string() << ": " << report << "\n";
    RecordProperty(file.filename().string(), report);
  }
}

namespace {

// A program of `body_lines` lines per body, large enough that the lines
// relocated on the second core fill many blocks: bodies called once and
// many times, long lines, a main program calling every few lines, and
// `trouble` deep inside one body.
std::string LargeProgram(std::mt19937& rng, int body_lines, const char* trouble) {
  std::string text = "G90\n";
  const int definitions = 6;
  for (int c = 0; c < 40; ++c) {
    text += Move(rng, "G0") + "\nG0 Z2\nSUBCALL S" + std::to_string(c % 3 == 0 ? 0 : c % definitions) +
            "\n";
  }
  text += "M30\n";
  for (int d = 0; d < definitions; ++d) {
    text += "SUBBEGIN S" + std::to_string(d) + "\n" + Move(rng, "G0") + "\n";
    const int lines = d == 1 ? 3 : body_lines;
    for (int m = 0; m < lines; ++m) {
      text += Move(rng, "G1") + "\n";
      if (m % 997 == 0) text += "G1 X" + Coordinate(rng) + " (" + std::string(5000, 'c') + ")\n";
      if (d == 4 && m == lines - 100) text += trouble;
    }
    text += "SUBEND\n";
  }
  return text;
}

}  // namespace

// The relocated lines worked out on a second core: over many blocks, jumps
// and long lines, the same verdict at the same line, the refused line as
// loaded, and after the relocation the same messages and the same program.
TEST(ToolPathCheck, SecondCoreAgreesOnLargePrograms) {
  struct Case {
    const char* what;
    const char* trouble;
    ToolPathVerdict verdict;
  };
  const Case cases[] = {
      {"clean", "", kSame},
      {"refused deep inside", "G91 G1 X1 Y1\nG90\n", kDiffers},
      {"a number that does not convert", "G1 X1.2.3 Y4\n", kUnknown},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    const std::string program = "\xEF\xBB\xBF" + LargeProgram(rng, 9000, c.trouble);
    std::vector<PlannedCheck> checks;
    std::vector<MessageList> messages;
    std::vector<std::string> saved;
    for (const CheckCores cores :
         {CheckCores::One, CheckCores::Two, CheckCores::TwoForEveryLine}) {
      LineList list;
      list.LoadFromBytes(program);
      const RelocationPlan plan = PlanRelocation(list);
      ASSERT_TRUE(plan.EndsNormally()) << c.what;
      checks.push_back(CheckPlannedRelocation(list, plan, cores));
      // The check changes no line; the save of the relocated lines writes
      // what the moves make of the list.
      LineList loaded;
      loaded.LoadFromBytes(program);
      EXPECT_TRUE(list.SaveToBytes() == loaded.SaveToBytes()) << c.what;
      RelocatedLines relocated(list, plan);
      const std::string streamed = list.SaveToBytes(&relocated);
      const Relocation result = ApplyRelocation(list, plan);
      EXPECT_TRUE(list.SaveToBytes() == streamed) << c.what;
      EXPECT_FALSE(result.error) << c.what;
      messages.push_back(result.messages);
      saved.push_back(list.SaveToBytes());
    }
    EXPECT_EQ(Name(checks[0].result.verdict), std::string(Name(c.verdict))) << c.what;
    for (std::size_t k = 1; k < checks.size(); ++k) {
      EXPECT_EQ(checks[k].result.verdict, checks[0].result.verdict) << c.what << " " << k;
      EXPECT_EQ(checks[k].result.line, checks[0].result.line) << c.what << " " << k;
      EXPECT_FALSE(checks[k].error) << c.what << " " << k;
      EXPECT_EQ(messages[k], messages[0]) << c.what << " " << k;
      EXPECT_TRUE(saved[k] == saved[0]) << c.what << " " << k;
    }
  }
}
