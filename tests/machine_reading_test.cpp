// The relocation as the machine reads the program: for each way the text
// rules misread real CAM output, what they end in, what is written instead
// and the message that says why; the programs that must stay refused; and
// whole runs of the tool (message before the question, No, test mode, the
// settings that switch it off).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/relocation_step.h"
#include "pipeline/machine_reading.h"
#include "check/tool_path_check.h"
#include "base/utf8.h"
#include "text/line_list.h"
#include "machine_judge.h"
#include "test_support.h"
#include "tool_folder.h"

using namespace ncreloc;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  std::vector<std::string> messages;
  int questions = 0;
  int count = 0;
  std::string saved;  // the program as it would be written; empty when nothing is
};

Outcome Relocate(const std::string& program, bool machine_reading, bool answer = true) {
  LineList lines;
  lines.LoadFromBytes(program);
  ScriptedDialogs dialogs;
  dialogs.answers.push_back(answer);
  RelocationOptions options;
  options.machine_reading = machine_reading;
  Outcome out;
  try {
    out.count = RelocateAndReport(lines, dialogs, options);
  } catch (...) {
    out.messages.push_back("error");
  }
  for (const auto& m : dialogs.messages) out.messages.push_back(Utf16ToUtf8(m));
  out.questions = static_cast<int>(dialogs.questions.size());
  if (out.count > 0) out.saved = lines.SaveToBytes();
  return out;
}

// Main program at X10 Y10 calling A; A's body from line 6 on.
std::string CallA(const std::string& body) {
  return "G0 X10 Y10\nG0 Z5\nSUBCALL A\nM30\nSUBBEGIN A\n" + body + "SUBEND\n";
}
std::string Written(const std::string& target, const std::string& body) {
  return target + "\r\nG0 Z5\r\nSUBCALL A\r\nM30\r\nSUBBEGIN A\r\n" + body + "SUBEND\r\n";
}

constexpr char kSubXY[] = "Internal Search Error (Sub XY)";
constexpr char kRead[] = "Relocated as the machine reads the program: ";

}  // namespace

TEST(MachineReading, EachRuleOnASmallProgram) {
  struct Case {
    const char* what;
    std::string program;
    std::string text_rules;  // how the text rules end (the start of their last message)
    std::string written;
    std::string reasons;
  };
  const Case cases[] = {
      {"lower-case words", CallA("g0 x5 y5\ng1 x6 y5\n"), kSubXY,
       Written("G0 X15 Y15", "g0 x0 y0\r\ng1 x1 y0\r\n"), "lower-case words (line 1)"},
      {"blanks after the letter", CallA("G0 X 5 Y\t5\nG1 X 6 Y 5\n"), "Tool path check failed at line 6",
       Written("G0 X15 Y15", "G0 X 0 Y\t0\r\nG1 X 1 Y 0\r\n"), "blanks after an address letter (line 1)"},
      {"empty lines above a call (CR CR LF)",
       "G0 X10 Y10\r\r\nG0 Z5\r\r\nSUBCALL A\r\r\nM30\r\r\nSUBBEGIN A\r\r\nG0 X5 Y5\r\r\nG1 X6 Y5\r\r\n"
       "SUBEND\r\r\n",
       "Tool path check failed at line 11",
       "G0 X15 Y15\r\n\r\nG0 Z5\r\n\r\nSUBCALL A\r\n\r\nM30\r\n\r\nSUBBEGIN A\r\n\r\nG0 X0 Y0\r\n\r\n"
       "G1 X1 Y0\r\n\r\nSUBEND\r\n\r\n",
       "empty lines above a call (line 1)"},
      {"start point from a modal rapid move", CallA("G0 Z5\nX5 Y5\nG1 X6 Y5\n"), kSubXY,
       Written("G0 X15 Y15", "G0 Z5\r\nX0 Y0\r\nG1 X1 Y0\r\n"),
       "start point from a modal rapid move (line 1)"},
      {"G53 left as it is", CallA("G0 X5 Y5\nG53 G0 X0 Y0\nG1 X6 Y5\n"),
       "Tool path check failed at line 7",
       Written("G0 X15 Y15", "G0 X0 Y0\r\nG53 G0 X0 Y0\r\nG1 X1 Y0\r\n"),
       "G53 lines left as they are (line 7)"},
      {"G91 left as it is", CallA("G0 X5 Y5\nG91 G1 X1 Y0\nG90\n"), "Tool path check failed at line 7",
       Written("G0 X15 Y15", "G0 X0 Y0\r\nG91 G1 X1 Y0\r\nG90\r\n"),
       "G91 words left as they are (line 7)"},
      {"comments left as they are", CallA("G0 X5 Y5\n(MOVE X10) G1 X6 Y5\n"),
       "Tool path check failed at line 7",
       Written("G0 X15 Y15", "G0 X0 Y0\r\n(MOVE X10) G1 X1 Y0\r\n"),
       "comments left as they are (line 7)"},
      {"lines before the start point", CallA("G1 X7 Y7\nG0 X5 Y5\nG1 X6 Y5\n"),
       "Tool path check failed at line 6",
       Written("G0 X15 Y15", "G1 X2 Y2\r\nG0 X0 Y0\r\nG1 X1 Y0\r\n"),
       "lines before the start point moved (line 6)"},
      {"more than three decimals", CallA("G0 Z5\nX5.12345 Y5\nG1 X6 Y5.0\n"), kSubXY,
       Written("G0 X15.12345 Y15", "G0 Z5\r\nX0 Y0\r\nG1 X0.87655 Y0\r\n"),
       "start point from a modal rapid move (line 1), more than three decimals kept (line 1)"},
      {"arc centres under G90.1", CallA("G0 X5 Y5\nG90.1\nG2 X6 Y5 I5.5 J5\n"),
       "Tool path check failed at line 8",
       Written("G0 X15 Y15", "G0 X0 Y0\r\nG90.1\r\nG2 X1 Y0 I0.5 J0\r\n"),
       "arc centres under G90.1 moved (line 8)"},
      {"parameters left as they are", CallA("G0 X0 Y0\n#1=3\nG1 X[#1] Y5\n"),
       "Tool path cannot be checked at line 8",
       Written("G0 X10 Y10", "G0 X0 Y0\r\n#1=3\r\nG1 X[#1] Y5\r\n"),
       "parameters and expressions left as they are (line 8)"},
      // Exact decimals; the text rules' form where both have at most three.
      {"exact numbers", CallA("G0 Z5\nX1.5 Y1.23456\nG1 X12.34567 Y12.3\nG1 X12.34560 Y-1.5\n"), kSubXY,
       Written("G0 X11.5 Y11.23456",
               "G0 Z5\r\nX0 Y0\r\nG1 X10.84567 Y11.06544\r\nG1 X10.8456 Y-2.73456\r\n"),
       "start point from a modal rapid move (line 1), more than three decimals kept (line 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome text = Relocate(c.program, false);
    ASSERT_FALSE(text.messages.empty());
    EXPECT_EQ(text.messages.back().rfind(c.text_rules, 0), 0u) << text.messages.back();
    EXPECT_EQ(text.saved, "");
    const Outcome read = Relocate(c.program, true);
    ASSERT_EQ(read.messages.size(), 1u) << (read.messages.empty() ? "" : read.messages.back());
    EXPECT_EQ(read.messages[0], kRead + c.reasons);
    EXPECT_EQ(read.questions, 1);
    EXPECT_EQ(read.count, 1);
    EXPECT_EQ(read.saved, c.written);
  }
}

// Where reading as the machine does gives no relocation the check can prove,
// the run ends exactly as the text rules end it.
TEST(MachineReading, ProgramsThatStayRefused) {
  const std::string cases[] = {
      // an expression in a body whose origin moves
      CallA("G0 X5 Y5\n#1=3\nG1 X[#1] Y5\n"),
      // a body in G91 only: its start cannot be known
      CallA("G91\nG0 X5 Y5\nG1 X1\n"),
      // the text rules' start line holds G92; the machine's would be another
      CallA("G0 G92 X5 Y5\nG0 X7 Y7\nG1 X8 Y8\n"),
      // a call of a name no definition bears
      "G0 X10 Y10\nG0 Z5\nSUBCALL B\nM30\nSUBBEGIN A\ng0 x5 y5\nSUBEND\n",
      // a modal rapid move as a call's target: no reason names it
      "G0 Z5\nX10 Y10\nG0 Z5\nSUBCALL A\nM30\nSUBBEGIN A\nG0 X5 Y5\nSUBEND\n",
  };
  for (const std::string& program : cases) {
    SCOPED_TRACE(program);
    const Outcome text = Relocate(program, false);
    const Outcome read = Relocate(program, true);
    EXPECT_EQ(read.messages, text.messages);
    EXPECT_EQ(read.questions, text.questions);
    EXPECT_EQ(read.saved, text.saved);
  }
}

// A program the text rules relocate and the check passes: the machine
// reading is not even made, so the same bytes and messages come out.
TEST(MachineReading, TextRulesThatPassAreUntouched) {
  const std::string program = CallA("G0 X5 Y5\nG1 X6 Y5 (EXIT)\ng1 Z-1\n");
  const Outcome text = Relocate(program, false);
  const Outcome read = Relocate(program, true);
  EXPECT_EQ(read.messages, text.messages);
  EXPECT_EQ(read.saved, text.saved);
  EXPECT_NE(read.saved, "");
}

TEST(MachineReading, WholeRuns) {
  const std::string program = CallA("g0 x5 y5\ng1 x6 y5\n");
  const std::string written = Written("G0 X15 Y15", "g0 x0 y0\r\ng1 x1 y0\r\n");
  const std::string message = "ncreloc: Relocated as the machine reads the program: lower-case words (line 1)\n";
  const std::string question = "Bestätigen: Soll das Programm Optimiert Werden? [J/n]";
  struct Case {
    const char* what;
    std::string settings;
    std::string answer;
    std::string err_starts;
    std::string in_place;  // the program file afterwards ("" = as it was)
    std::string tax;       // the .tax file afterwards ("" = none)
    int exit_code;
  };
  const Case cases[] = {
      {"Yes, in place", "", "j\n", message + question, written, "", 0},
      {"No", "", "n\n", message + question, "", "", 0},
      {"test mode", "[common]\ntest=1\n", "j\n", message + question, "", written, 0},
      {"repair=0", "[common]\ntest=1\nrepair=0\n", "j\n", question, "", "", 3},
      {"verify=0", "[common]\ntest=1\nverify=0\n", "j\n", question, "", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolFolder tool;
    if (!c.settings.empty()) tool.WriteSettings(c.settings);
    const fs::path nc = tool / "teil.nc";
    WriteBytes(nc, program);
    const ToolResult run = tool.Run(nc, c.answer);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.err.rfind(c.err_starts, 0), 0u) << run.err;
    EXPECT_EQ(ReadBytes(nc), c.in_place.empty() ? program : c.in_place);
    EXPECT_EQ(fs::exists(tool / "teil.tax"), !c.tax.empty());
    if (!c.tax.empty()) {
      EXPECT_EQ(ReadBytes(tool / "teil.tax"), c.tax);
    }
    if (std::string(c.what) == "repair=0" || std::string(c.what) == "verify=0") {
      EXPECT_NE(run.err.find(kSubXY), std::string::npos) << run.err;
    }
  }
}

// A CR CR LF program whose text rules' result the check refuses, from the
// outside: the check moves lines ahead before it refuses, and the machine
// reading still starts from the program as it was read.
TEST(MachineReading, CrCrLfProgramFromTheOutside) {
  std::string program;
  for (int c = 0; c < 3; ++c) {
    program += "G0 X" + std::to_string(10 * c) + " Y10\r\r\nG0 Z5\r\r\nSUBCALL A\r\r\n";
  }
  program += "M30\r\r\nSUBBEGIN A\r\r\nG0 X5 Y5\r\r\nG1 X6 Y5\r\r\nSUBEND\r\r\nSUBBEGIN B\r\r\nG0 X1 Y1\r\r\nSUBEND\r\r\n";
  ToolFolder tool;
  tool.SetTestMode(1);
  const fs::path nc = tool / "teil.nc";
  WriteBytes(nc, program);
  const ToolResult run = tool.Run(nc, "j\n");
  EXPECT_EQ(run.err.rfind(std::string("ncreloc: ") + kRead + "empty lines above a call (line 1)\n", 0), 0u)
      << run.err;
  std::string expected;
  for (int c = 0; c < 3; ++c) {
    expected += "G0 X" + std::to_string(10 * c + 5) + " Y15\r\n\r\nG0 Z5\r\n\r\nSUBCALL A\r\n\r\n";
  }
  expected += "M30\r\n\r\nSUBBEGIN A\r\n\r\nG0 X0 Y0\r\n\r\nG1 X1 Y0\r\n\r\nSUBEND\r\n\r\n"
              "SUBBEGIN B\r\n\r\nG0 X0 Y0\r\n\r\nSUBEND\r\n\r\n";
  EXPECT_EQ(ReadBytes(tool / "teil.tax"), expected);
}

namespace {

// Programs as CAM systems write them: upper or lower case, blanks after the
// letter, G0 on a line of its own, G91 and G53 lines, comments, more than
// three decimals, arcs under G90.1, parameters, CR CR LF.
std::string MessyProgram(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto number = [&] {
    std::string t = std::to_string(pick(200) - 100);
    if (pick(2)) t += "." + std::to_string(pick(1000));
    if (pick(6) == 0) t += std::to_string(pick(100));  // four or five decimals
    return t;
  };
  // A third of them as the text rules expect them.
  const bool clean = pick(3) == 0;
  const bool lower = !clean && pick(4) == 0;
  auto word = [&](char letter) {
    std::string w(1, lower && pick(2) ? static_cast<char>(letter + 32) : letter);
    if (!clean && pick(8) == 0) w += pick(2) ? " " : "\t";
    return w + number();
  };
  const std::string eol = !clean && pick(5) == 0 ? "\r\r\n" : "\n";
  const int bodies = 1 + pick(3);
  std::string text = "G90\n";
  for (int c = 0; c < 1 + pick(4); ++c) {
    text += "G0 " + word('X') + " " + word('Y') + eol + "G0 Z5" + eol + "SUBCALL S" +
            std::to_string(pick(bodies)) + eol;
  }
  text += "M30" + eol;
  for (int b = 0; b < bodies; ++b) {
    text += "SUBBEGIN S" + std::to_string(b) + eol;
    if (!clean && pick(3) == 0) text += "G1 " + word('X') + " " + word('Y') + eol;  // before the start
    if (!clean && pick(3) == 0) text += "G0 Z2" + eol + word('X') + " " + word('Y') + eol;  // modal rapid
    else text += (lower ? "g0 " : "G0 ") + word('X') + " " + word('Y') + eol;
    for (int m = 0; m < pick(6); ++m) {
      switch (clean ? 8 : pick(9)) {
        case 0: text += "G91 G1 " + word('X') + eol + "G90" + eol; break;
        case 1: text += "G53 G0 " + word('X') + " " + word('Y') + eol; break;
        case 2: text += "(MOVE X5) G1 " + word('X') + eol; break;
        case 3: text += "G90.1" + eol + "G2 " + word('X') + " " + word('Y') + " " + word('I') + " " +
                        word('J') + eol + "G91.1" + eol; break;
        case 4: text += "#1=2" + eol + "G1 X[#1] " + word('Y') + eol; break;
        default: text += "G1 " + word('X') + " " + word('Y') + eol; break;
      }
    }
    text += "SUBEND" + eol;
  }
  return text;
}

std::vector<std::u16string> LinesOf(const std::string& bytes) {
  LineList list;
  list.LoadFromBytes(bytes);
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Text(i));
  return out;
}

}  // namespace

// Generated programs: where the text rules' result passes the check, the
// same bytes and messages as without the machine reading; where the machine
// reading writes, its message comes alone before the question, and the
// independent judge agrees that the machine goes where it went.
TEST(MachineReading, GeneratedPrograms) {
  std::mt19937 rng(21);
  int by_text = 0, by_machine = 0, refused = 0;
  for (int round = 0; round < 600; ++round) {
    const std::string program = MessyProgram(rng);
    SCOPED_TRACE(program);
    const Outcome text = Relocate(program, false);
    const Outcome read = Relocate(program, true);
    if (!text.saved.empty()) {
      ++by_text;
      EXPECT_EQ(read.messages, text.messages);
      EXPECT_EQ(read.saved, text.saved);
      continue;
    }
    if (read.saved.empty()) {
      ++refused;
      EXPECT_EQ(read.messages, text.messages);
      continue;
    }
    ++by_machine;
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_EQ(read.messages[0].rfind(kRead, 0), 0u);
    const JudgeVerdict v = JudgeToolPath(LinesOf(program), LinesOf(read.saved));
    EXPECT_TRUE(v.same || !v.judged) << "line " << v.line << ": " << v.why;
  }
  // Every outcome is well represented.
  EXPECT_GT(by_text, 30);
  EXPECT_GT(by_machine, 100);
  EXPECT_GT(refused, 30);
  std::cout << "text rules " << by_text << ", machine reading " << by_machine << ", refused "
            << refused << "\n";
}

// The machine reading reads a line as the check does: every word, its
// value, the modes and the call, on lines made of the pieces that matter.
TEST(MachineReading, ReadsLinesAsTheCheckDoes) {
  static const char16_t* const kPieces[] = {
      u"X", u"x", u"Y", u"y", u"I", u"j", u"G", u"g", u"0", u"1", u"5", u"9", u"00", u".", u"-",
      u"+", u" ", u"\t", u"(", u")", u";", u"#1", u"[", u"]", u"S", u"SUBCALL P", u"G91",
      u"G90", u"g53", u"G28", u"G92.1", u"Z", u"F", u"N10", u"12345678901234567890123",
      u"0.000000000000000000000001", u"e5", u"\u00c4"};
  std::mt19937 rng(5);
  for (int round = 0; round < 200000; ++round) {
    std::u16string line;
    const int pieces = 1 + static_cast<int>(rng() % 14);
    for (int p = 0; p < pieces; ++p) line += kPieces[rng() % std::size(kPieces)];
    const ToolPathLineWords check = ReadToolPathLine(line);
    const ToolPathLineWords mine = ReadMachineLine(line);
    SCOPED_TRACE(Utf16ToUtf8(line));
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(mine.state[k], check.state[k]) << "word " << k;
      ASSERT_EQ(mine.value[k], check.value[k]) << "word " << k;
    }
    ASSERT_EQ(mine.distance, check.distance);
    ASSERT_EQ(mine.machine, check.machine);
    ASSERT_EQ(mine.lost, check.lost);
    ASSERT_EQ(mine.call, check.call);
  }
}
