// The relocated programs judged by a second reading of the machine model
// (machine_judge.h): small pairs the judge must tell apart, then whatever
// the tool writes for real CAM output and for generated programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "machine_judge.h"
#include "test_support.h"
#include "text/line_list.h"
#include "tool_folder.h"

namespace {

namespace fs = std::filesystem;

// Stderr text marking a program the tool relocated as the machine reads it; the report keeps the
// message from this text on.
constexpr char kMachineReading[] = "Relocated as the machine reads the program: ";
// Stderr lines holding this prompt are dropped before messages are looked at, so the prompt itself
// never counts as a refusal or a report.
constexpr char kQuestion[] = "Soll das Programm Optimiert Werden?";

// An ASCII program, lines separated by "\n".
std::vector<std::u16string> Split(const std::string& text) {
  // Starts with one empty line, so text without a break gives one line and a trailing "\n" gives a
  // last empty entry: "A\nB" is {"A", "B"}, "A\n" is {"A", ""}. Each byte becomes one char16_t as
  // it stands.
  std::vector<std::u16string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char16_t>(c);
    }
  }
  return lines;
}

// Splits the bytes with ncreloc::LineList, so the original and the tool's output are both turned
// into lines by the same reader before the judge compares them line by line.
std::vector<std::u16string> Load(const std::string& bytes) {
  ncreloc::LineList list;
  list.LoadFromBytes(bytes);
  std::vector<std::u16string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Text(i));
  return lines;
}

// The bytes of a program with its line breaks and tabs visible, to repeat a
// failure by hand.
std::string Visible(const std::string& bytes) {
  // Only carriage returns and tabs are escaped; "\n" stays, so the traced program still shows one
  // program line per output line.
  std::string out;
  for (char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

// One call of P1 from (0, 0); the body's lines start at line 6.  Moved: the
// target as the relocation leaves it for a body starting at X10 Y20.
const std::string kMain = "G0 X0 Y0\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\n";
const std::string kMainMoved = "G0 X10 Y20\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\n";

TEST(MachineJudge, TellsMovedBodiesApart) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    int fault_line;  // 0: the same tool path
  };
  const Case cases[] = {
      {"body shifted by its start point", kMain + "G0 X10 Y20\nG1 X15 Y20\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG1 X5 Y0\nSUBEND", 0},
      {"a body word 0.01 off", kMain + "G0 X10 Y20\nG1 X15 Y20\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG1 X5.01 Y0\nSUBEND", 7},
      {"a body word off by the tolerance", kMain + "G0 X10 Y20\nG1 X15 Y20\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG1 X5.001 Y0\nSUBEND", 0},
      {"a body word just beyond the tolerance", kMain + "G0 X10 Y20\nG1 X15 Y20\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG1 X5.0011 Y0\nSUBEND", 7},
      {"lower-case words left as they were", kMain + "g0 x10 y20\ng1 x15 y20\nSUBEND",
       kMainMoved + "g0 x10 y20\ng1 x15 y20\nSUBEND", 6},
      {"blanks after the letter, left", kMain + "G0 X10 Y20\nG1 X 15\tY - 20\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG1 X 15\tY - 20\nSUBEND", 7},
      {"blanks after the letter, shifted", kMain + "G0 X10 Y20\nG1 X 15\tY - 20\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG1 X 5\tY - 40\nSUBEND", 0},
      {"the X shifted stands in a comment",
       kMain + "G0 X10 Y20\n(MOVE X15) G1 X15 Y20\nSUBEND",
       kMainMoved + "G0 X0 Y0\n(MOVE X5) G1 X15 Y0\nSUBEND", 7},
      {"an unknown word, line changed", kMain + "G0 X10 Y20\nG1 x[#1] Y20\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG1 x[#1] Y0\nSUBEND", 7},
      {"an unknown word in a body that moved", kMain + "G0 X10 Y20\nG1 x[#1]\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG1 x[#1]\nSUBEND", 7},
      {"an unknown word where only the other axis moved",
       "G0 X0 Y0\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X0 Y20\nG1 x[#1]\nSUBEND",
       "G0 X0 Y20\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X0 Y0\nG1 x[#1]\nSUBEND", 0},
      {"the same, the line changed",
       "G0 X0 Y0\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X0 Y20\nG1 x[#1] Y25\nSUBEND",
       "G0 X0 Y20\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X0 Y0\nG1 x[#1] Y5\nSUBEND", 7},
      {"G91 words left alone", kMain + "G0 X10 Y20\nG91\nG1 X5 Y0\nG90\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG91\nG1 X5 Y0\nG90\nSUBEND", 0},
      {"G91 words shifted", kMain + "G0 X10 Y20\nG91\nG1 X5 Y0\nG90\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG91\nG1 X-5 Y-20\nG90\nSUBEND", 8},
      {"an unknown incremental word", kMain + "G0 X10 Y20\nG91 G1 X#1\nG90 X15 Y20\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG91 G1 X#1\nG90 X5 Y0\nSUBEND", 0},
      {"after it, a line without a word on that axis",
       kMain + "G0 X10 Y20\nG91 G1 X#1\nG1 Y1\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG91 G1 X#1\nG1 Y1\nSUBEND", 8},
      {"G53 left alone", kMain + "G0 X10 Y20\nG53 G0 X0 Y0\nG0 X10 Y20\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG53 G0 X0 Y0\nG0 X0 Y0\nSUBEND", 0},
      {"G53 shifted", kMain + "G0 X10 Y20\nG53 G0 X0 Y0\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG53 G0 X-10 Y-20\nSUBEND", 7},
      {"G28 in a body that moved", kMain + "G0 X10 Y20\nG28 X0 Y0\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG28 X0 Y0\nSUBEND", 7},
      {"after G28, a line without a word on that axis",
       kMain + "G0 X10 Y20\nG28 Z5\nG1 X15\nSUBEND", kMainMoved + "G0 X0 Y0\nG28 Z5\nG1 X5\nSUBEND", 8},
      {"G90.1 centres shifted", kMain + "G90.1\nG0 X10 Y20\nG2 X20 Y20 I15 J20\nG91.1\nSUBEND",
       kMainMoved + "G90.1\nG0 X0 Y0\nG2 X10 Y0 I5 J0\nG91.1\nSUBEND", 0},
      {"G90.1 centres left", kMain + "G90.1\nG0 X10 Y20\nG2 X20 Y20 I15 J20\nG91.1\nSUBEND",
       kMainMoved + "G90.1\nG0 X0 Y0\nG2 X10 Y0 I15 J20\nG91.1\nSUBEND", 8},
      {"G91.1 centres left", kMain + "G0 X10 Y20\nG2 X20 Y20 I5 J0\nSUBEND",
       kMainMoved + "G0 X0 Y0\nG2 X10 Y0 I5 J0\nSUBEND", 0},
      {"a changed main-program line that is no call target",
       "G0 X1 Y1\nG1 X5 Y5\nM3\nG0 X0 Y0\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X0 Y0\nSUBEND",
       "G0 X2 Y1\nG1 X5 Y5\nM3\nG0 X0 Y0\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X0 Y0\nSUBEND",
       1},
      {"empty lines between the target and its call",
       "G0 X0 Y0\n\nG0 Z5\n\nSUBCALL P1\n\nSUBBEGIN P1\nG0 X10 Y20\nG1 X15 Y20\nSUBEND",
       "G0 X10 Y20\n\nG0 Z5\n\nSUBCALL P1\n\nSUBBEGIN P1\nG0 X0 Y0\nG1 X5 Y0\nSUBEND", 0},
      {"a call whose name changed", kMain + "G0 X10 Y20\nSUBCALL X1\nSUBEND",
       kMainMoved + "G0 X0 Y0\nSUBCALL X-9\nSUBEND", 7},
      {"a recursive call", kMain + "G0 X10 Y20\nSUBCALL P1\nG1 X15\nSUBEND",
       kMainMoved + "G0 X0 Y0\nSUBCALL P1\nG1 X5\nSUBEND", 8},
      {"a call of no definition in the main program",
       "G0 X0 Y0\nSUBCALL NONE\nG1 X1\nM30\nSUBBEGIN P1\nG0 X1 Y1\nSUBEND",
       "G0 X0 Y0\nSUBCALL NONE\nG1 X1\nM30\nSUBBEGIN P1\nG0 X0 Y0\nSUBEND", 0},
  };
  // Every case is small enough to stay within the run budget, so each must be judged; `same` and
  // the fault line must agree with fault_line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JudgeVerdict v = JudgeToolPath(Split(c.before), Split(c.after));
    EXPECT_TRUE(v.judged);
    EXPECT_EQ(v.same, c.fault_line == 0) << v.why;
    EXPECT_EQ(v.line, c.fault_line) << v.why;
  }
}

// A chain of calls as deep as `levels`: B1 starts at X10 Y20 and calls B2,
// which calls B3 and so on; the last moves X only, and B1 moves on after the
// chain.  A chain deeper than the machine follows leaves Y unknown there.
TEST(MachineJudge, CallsAreFollowedSixteenLevelsDeep) {
  // The main program's first line is the call target, two non-empty lines above SUBCALL B1, so it
  // may change. Each body's origin is the position at its call, so B2 and deeper start at (10, 20)
  // in both programs.
  auto chain = [](int levels, bool moved) {
    std::string text = moved ? "G0 X10 Y20\nG0 Z5\nSUBCALL B1\nM30\n" : "G0 X0 Y0\nG0 Z5\nSUBCALL B1\nM30\n";
    for (int k = 1; k <= levels; ++k) {
      text += "SUBBEGIN B" + std::to_string(k) + "\n";
      if (k == 1) text += moved ? "G0 X0 Y0\n" : "G0 X10 Y20\n";
      text += k < levels ? "SUBCALL B" + std::to_string(k + 1) + "\n" : "G1 X1\n";
      if (k == 1) text += moved ? "G1 X5\n" : "G1 X15\n";
      text += "SUBEND\n";
    }
    return Split(text);
  };
  for (const int levels : {16, 17}) {
    SCOPED_TRACE(levels);
    const JudgeVerdict v = JudgeToolPath(chain(levels, false), chain(levels, true));
    EXPECT_EQ(v.same, levels == 16) << v.why;
    if (levels == 17) {
      EXPECT_EQ(v.line, 8) << v.why;
    }
  }
}

// What became of one program run through the tool in test mode with the
// answer Yes, and the judge's word on what it wrote.
struct Outcome {
  // What the run came to: written by the text rules, written by the machine reading, refused with
  // the first message, or nothing to do.
  std::string report;
  // Whether the .tax file exists after the run.
  bool written = false;
  // Whether any stderr message held kMachineReading.
  bool machine_reading = false;
  // Whether the first message holds the text "Tool path c".
  bool refused_by_check = false;
  // Set only when a file was written; otherwise it keeps its default.
  JudgeVerdict verdict;
};

Outcome RunAndJudge(const ToolFolder& tool, const std::string& name, const std::string& bytes) {
  // The output lands beside the program with the extension .tax. A file left from an earlier run
  // is removed first, so exists() tells about this run alone.
  const fs::path nc = tool / name;
  const fs::path tax = fs::path(nc).replace_extension(".tax");
  fs::remove(tax);
  WriteBytes(nc, bytes);
  // The tool reads "j\n" as its answer to the prompt; the program itself must come back byte for
  // byte unchanged.
  const ToolResult run = tool.Run(nc, "j\n");
  EXPECT_EQ(ReadBytes(nc), bytes) << name;

  std::vector<std::string> messages;  // stderr lines but the question
  // Splits stderr at "\n"; a final piece without a break still counts, and a trailing break adds
  // no empty message.
  std::size_t from = 0;
  while (from < run.err.size()) {
    std::size_t end = run.err.find('\n', from);
    if (end == std::string::npos) end = run.err.size();
    std::string line = run.err.substr(from, end - from);
    if (line.find(kQuestion) == std::string::npos) messages.push_back(line);
    from = end + 1;
  }
  Outcome outcome;
  outcome.written = fs::exists(tax);
  if (outcome.written) {
    outcome.report = "written by the text rules";
    // Where several messages hold the marker, the last one fills the report.
    for (const std::string& m : messages) {
      if (m.find(kMachineReading) != std::string::npos) {
        outcome.machine_reading = true;
        outcome.report = "written by the machine reading: " + m.substr(m.find(kMachineReading));
      }
    }
    // The judge sees both files through Load, so the original and the output are split into lines
    // the same way.
    outcome.verdict = JudgeToolPath(Load(bytes), Load(ReadBytes(tax)));
    if (!outcome.verdict.judged) outcome.report += " (not judged: " + outcome.verdict.why + ")";
  } else if (!messages.empty()) {
    // Only the first message is reported and checked for the tool-path check's text.
    outcome.report = "refused: " + messages.front();
    outcome.refused_by_check = messages.front().find("Tool path c") != std::string::npos;
  } else {
    outcome.report = "nothing to do";
  }
  return outcome;
}

// Where the tool did not write what its text rules give (it relocated the
// program as the machine reads it, or the tool-path check refused it), the
// text rules' result, written by a tool without the check, must be wrong
// for the judge as well.  Returns whether there was such a result.
bool JudgeTextRulesResult(const ToolFolder& unchecked, const std::string& name,
                          const std::string& bytes, const Outcome& outcome) {
  // Results written by the text rules themselves have nothing to compare with, so they are
  // skipped.
  if (!outcome.machine_reading && !outcome.refused_by_check) return false;
  // The same program through the tool folder whose settings add verify=0. No written result, or
  // one too long to run, proves nothing, so false is returned.
  const Outcome text_rules = RunAndJudge(unchecked, name, bytes);
  if (!text_rules.written || !text_rules.verdict.judged) return false;
  // The declined text-rules output must fail the judge; the checked run's report is given for the
  // trace.
  EXPECT_FALSE(text_rules.verdict.same) << name << ": " << outcome.report;
  return true;
}

// Real CAM output from the shared folders: whatever the tool writes moves
// the machine as the program did, and what it declines to write from its
// text rules is wrong for the judge as well.
TEST(MachineJudge, RealProgramsAsWritten) {
  // The folder comes from NCRELOC_REALWORLD_DIR; its two siblings are read too, and any folder
  // that does not exist is passed over.
  const fs::path corpus = NCRELOC_REALWORLD_DIR;
  const fs::path folders[] = {corpus, corpus.parent_path() / "realworld2",
                              corpus.parent_path() / "realworld-raw"};
  int programs = 0;
  for (const fs::path& folder : folders) {
    if (!fs::is_directory(folder)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".nc") files.push_back(entry.path());
    }
    // Sorted, so the programs run and print in the same order every time.
    std::sort(files.begin(), files.end());
    ToolFolder tool;
    tool.WriteSettings("[common]\ntest=1\n");
    // The second tool folder adds verify=0 to its settings; JudgeTextRulesResult uses it to see
    // what the text rules alone would have written.
    ToolFolder unchecked;
    unchecked.WriteSettings("[common]\ntest=1\nverify=0\n");
    for (const fs::path& file : files) {
      ++programs;
      const std::string name = file.filename().string();
      const std::string bytes = ReadBytes(file);
      const Outcome outcome = RunAndJudge(tool, name, bytes);
      std::cout << folder.filename().string() << "/" << name << ": " << outcome.report << "\n";
      RecordProperty(folder.filename().string() + "_" + name, outcome.report);
      // A written result too long to judge is printed and recorded but not failed.
      if (outcome.written && outcome.verdict.judged) {
        EXPECT_TRUE(outcome.verdict.same) << name << " line " << outcome.verdict.line << ": "
                                          << outcome.verdict.why;
      }
      JudgeTextRulesResult(unchecked, name, bytes, outcome);
    }
  }
  // Skipped, not passed, when none of the folders holds a single .nc file.
  if (programs == 0) GTEST_SKIP() << "no real-world programs beside " << corpus;
}

// Small programs in the manner of CAM output, each with a few of the things
// that defeat the text rules.
class ProgramGenerator {
 public:
  // One seed gives one sequence of programs, so a failing program can be made again.
  explicit ProgramGenerator(unsigned seed) : rng_(seed) {}

  std::string Next() {
    // With probability 0.3 the program is plain and has every feature off; otherwise each feature
    // is on with probability 0.3.
    const bool plain = Chance(0.3);
    auto feature = [&] { return !plain && Chance(0.3); };
    lower_ = feature();
    blanks_ = feature();
    modal_start_ = feature();
    incremental_ = feature();
    machine_moves_ = feature();
    comments_ = feature();
    const bool empty_lines = feature();
    long_decimals_ = feature();
    absolute_arcs_ = feature();
    parameters_ = feature();
    nested_ = feature();

    std::vector<std::string> names = {"P1", "Kontur 2", "P3"};
    // One to three definitions where calls nest, one or two otherwise.
    names.resize(1 + Pick(nested_ ? 3 : 2));
    std::vector<std::string> lines = {"%", "G21 G90 G17", "G0 Z10"};
    const int calls = 1 + Pick(3);
    for (int c = 0; c < calls; ++c) {
      // The first calls reach every definition; the others any of them.
      const std::string& name = names[c < static_cast<int>(names.size()) ? c : Pick(names.size())];
      // Each call gets an absolute G0 target and one more line, so the target stands two non-empty
      // lines above its SUBCALL, within the judge's reach for call targets.
      lines.push_back(Cased(Move("G0", Coordinate(), Coordinate())));
      lines.push_back(Pick(2) == 0 ? "G0 Z5" : "M3 S12000");
      lines.push_back("SUBCALL " + name);
    }
    lines.insert(lines.end(), {"G0 Z10", "M30"});
    for (std::size_t d = 0; d < names.size(); ++d) Body(lines, names, d);

    // With the empty-lines feature each break is "\r\r\n"; otherwise "\r\n" or "\n" at even odds
    // for the whole program.
    const std::string line_break = empty_lines ? "\r\r\n" : Pick(2) == 0 ? "\r\n" : "\n";
    std::string bytes;
    for (const std::string& line : lines) bytes += line + line_break;
    return bytes;
  }

 private:
  // True with probability p, drawn uniformly from [0, 1).
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  // A whole number from 0 to n - 1; n must be at least 1.
  int Pick(std::size_t n) { return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(rng_); }

  std::string Coordinate() {
    // Four to six decimals with long decimals, zero to three otherwise. For example, with two
    // decimals a draw of -75.4567 is rounded to -75.46 and printed as "-75.46".
    const int decimals = long_decimals_ ? 4 + Pick(3) : Pick(4);
    const double scale = std::pow(10.0, decimals);
    const double v = std::round(std::uniform_real_distribution<double>(-200, 200)(rng_) * scale) / scale;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string out = text;
    if (decimals == 0 && Chance(0.3)) out += ".";  // "X-75." as some CAM writes it
    return out;
  }

  std::string Word(char letter, const std::string& value) {
    static const char* const kBlanks[] = {" ", "\t", "  "};
    // With blanks on, half the words get a space, a tab or two spaces between letter and value, as
    // in "X\t12.5".
    return std::string(1, letter) + (blanks_ && Chance(0.5) ? kBlanks[Pick(3)] : "") + value;
  }

  std::string Move(const std::string& g, const std::string& x, const std::string& y) {
    return (g.empty() ? "" : g + " ") + Word('X', x) + " " + Word('Y', y);
  }

  std::string Cased(std::string line) {
    // Lower-cases the whole line, G word included. Lines pushed without Cased (SUBCALL, SUBBEGIN,
    // G91, G90.1) stay upper-case.
    if (lower_ && Chance(0.5)) {
      for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return line;
  }

  void Body(std::vector<std::string>& lines, const std::vector<std::string>& names, std::size_t d) {
    lines.push_back("SUBBEGIN " + names[d]);
    if (comments_ && Chance(0.5)) lines.push_back("(PROFILE " + names[d] + ")");
    // The G0 stands alone and its X Y words follow on the next line, so the body's start move
    // relies on the modal G0.
    if (modal_start_ && Chance(0.7)) {
      lines.push_back("G0");
      lines.push_back(Cased(Move("", Coordinate(), Coordinate())));
    } else {
      lines.push_back(Cased(Move("G0", Coordinate(), Coordinate())));
    }
    lines.push_back("G1 Z-1 F300");
    const int moves = 2 + Pick(5);
    for (int m = 0; m < moves; ++m) {
      // Nine choices: cases 2 to 7 add nothing while their feature is off, and only choice 8 falls
      // to the default G1 move.
      switch (Pick(9)) {
        case 0:
          lines.push_back(Cased(Move("", Coordinate(), Coordinate())));
          break;
        case 1:
          lines.push_back(Cased(Move(Pick(2) == 0 ? "G2" : "G3", Coordinate(), Coordinate()) + " " +
                                Word('I', Coordinate()) + " " + Word('J', Coordinate())));
          break;
        case 2:
          // The G90 afterwards restores absolute distance, so later lines in the body are read as
          // absolute again.
          if (incremental_) {
            lines.push_back("G91");
            lines.push_back(Cased(Move("G1", Coordinate(), Coordinate())));
            lines.push_back(Cased("G1 " + Word('Y', Coordinate())));
            lines.push_back("G90");
          }
          break;
        case 3:
          if (machine_moves_) lines.push_back(Pick(3) == 0 ? "G53 G0 X0 Y0" : "G53 G0 Z0");
          break;
        case 4:
          if (comments_) {
            const std::string move = Move("G1", Coordinate(), Coordinate());
            const std::string comment = "(MOVE X" + Coordinate() + ")";
            lines.push_back(Pick(3) == 0 ? comment : Pick(2) == 0 ? move + " " + comment
                                                                  : comment + " " + move);
          }
          break;
        case 5:
          if (parameters_) {
            lines.push_back("#1 = " + Coordinate());
            // "X#1" and "X[#1+2]" give the judge no number, so X becomes unknown after this line.
            lines.push_back(Pick(2) == 0 ? "G1 X#1 Y" + Coordinate() : "G1 X[#1+2] Y" + Coordinate());
          }
          break;
        case 6:
          if (absolute_arcs_) {
            // Absolute arc centres only for this one arc; G91.1 restores incremental centres for
            // later arcs.
            lines.push_back("G90.1");
            lines.push_back(Cased(Move("G2", Coordinate(), Coordinate()) + " " +
                                  Word('I', Coordinate()) + " " + Word('J', Coordinate())));
            lines.push_back("G91.1");
          }
          break;
        case 7:
          // Nested calls go only to later definitions (index above d), so a call never reaches its
          // own body and nesting is no deeper than the number of names.
          if (nested_ && d + 1 < names.size()) {
            lines.push_back(Cased(Move("G0", Coordinate(), Coordinate())));
            lines.push_back("G0 Z5");
            lines.push_back("SUBCALL " + names[d + 1 + Pick(names.size() - d - 1)]);
          }
          break;
        default:
          lines.push_back(Cased(Move("G1", Coordinate(), Coordinate())));
          break;
      }
    }
    lines.push_back("G0 Z5");
    lines.push_back("SUBEND");
  }

  std::mt19937 rng_;
  bool lower_ = false, blanks_ = false, modal_start_ = false, incremental_ = false,
       machine_moves_ = false, comments_ = false, long_decimals_ = false,
       absolute_arcs_ = false, parameters_ = false, nested_ = false;
};

// Generated programs: whatever the tool writes moves the machine as the
// program did, and what it declines to write from its text rules is wrong
// for the judge as well.
TEST(MachineJudge, GeneratedProgramsAsWritten) {
  // Fixed seed, so the same 300 programs come back on every run.
  constexpr int kPrograms = 300;
  ToolFolder checked;
  checked.WriteSettings("[common]\ntest=1\n");
  ToolFolder unchecked;
  unchecked.WriteSettings("[common]\ntest=1\nverify=0\n");
  ProgramGenerator generator(20240611);
  int text_rules = 0, machine_reading = 0, refused = 0, nothing = 0, text_rules_declined = 0;
  for (int n = 0; n < kPrograms; ++n) {
    const std::string name = "g" + std::to_string(n) + ".nc";
    const std::string bytes = generator.Next();
    SCOPED_TRACE(name + ":\n" + Visible(bytes));
    const Outcome outcome = RunAndJudge(checked, name, bytes);
    if (outcome.written) {
      ++(outcome.machine_reading ? machine_reading : text_rules);
      // Stricter than the real programs: a written result must be judged as well as the same, so a
      // result too long to run fails here.
      EXPECT_TRUE(outcome.verdict.same && outcome.verdict.judged)
          << outcome.report << "\nline " << outcome.verdict.line << ": " << outcome.verdict.why;
    } else {
      // A program that was not written is counted as refused unless its report is exactly "nothing
      // to do".
      ++(outcome.report == "nothing to do" ? nothing : refused);
    }
    if (JudgeTextRulesResult(unchecked, name, bytes, outcome)) ++text_rules_declined;
  }
  const std::string summary =
      std::to_string(text_rules) + " written by the text rules, " + std::to_string(machine_reading) +
      " by the machine reading, " + std::to_string(refused) + " refused, " +
      std::to_string(nothing) + " with nothing to do; " + std::to_string(text_rules_declined) +
      " text-rules results declined by the tool and judged wrong";
  std::cout << summary << "\n";
  RecordProperty("outcomes", summary);
  // At least a tenth of the programs, 30 of 300, must still be written by the text rules.
  EXPECT_GE(text_rules, kPrograms / 10);
}

}  // namespace
