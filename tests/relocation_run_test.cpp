// Whole runs of the tool over NC programs with subroutines: the question and
// its answers, test mode, the messages of the relocation, the error box and
// the exit codes, and a run over real CAM output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "text/line_list.h"
#include "relocation_expansion.h"
#include "test_support.h"
#include "tool_folder.h"

using namespace ncreloc;

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kPrompt[] = "Soll das Programm Optimiert Werden?";

// LF line ends: a file that the tool writes comes back with CR LF, so an
// unchanged file shows that nothing was written.
const std::string kProgram =
    "G0 X0 Y0\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X10 Y20\nG1 X15 Y20\nSUBEND\n";
const std::string kRelocated =
    "G0 X10 Y20\r\nG0 Z5\r\nSUBCALL P1\r\nM30\r\nSUBBEGIN P1\r\nG0 X0 Y0\r\nG1 X5 Y0\r\nSUBEND\r\n";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(RelocationRun, AnswersDecideTheWrite) {
  struct Case {
    const char* answers;
    bool written;
  } cases[] = {{"j\n", true}, {"\n", true}, {"Ja\n", true}, {"vielleicht\nyes\n", true},
               {"n\n", false}, {"NEIN\n", false}, {"", false}};
  ToolFolder tool;
  for (const auto& c : cases) {
    const fs::path nc = tool / "teil.nc";
    WriteBytes(nc, kProgram);
    const ToolResult run = tool.Run(nc, c.answers);
    EXPECT_EQ(run.exit_code, 0) << c.answers;
    EXPECT_EQ(run.out, "");
    EXPECT_GE(Count(run.err, kPrompt), 1u) << run.err;
    // No plain message; the summary line last.
    EXPECT_EQ(Count(run.err, "ncreloc: "), 1u) << run.err;
    EXPECT_TRUE(run.err.ends_with(nc.string() + (c.written ? ": 1 subroutine, 1 call relocated, written\n"
                                                           : ": answered No, nothing written\n")))
        << run.err;
    EXPECT_EQ(ReadBytes(nc), c.written ? kRelocated : kProgram) << c.answers;
  }
}

TEST(RelocationRun, TestModeWritesBesideTheProgram) {
  ToolFolder tool;
  tool.SetTestMode(1);
  const fs::path nc = tool / "teil.nc";
  WriteBytes(nc, kProgram);
  const ToolResult run = tool.Run(nc, "j\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ReadBytes(nc), kProgram);
  EXPECT_EQ(ReadBytes(tool / "teil.tax"), kRelocated);
}

TEST(RelocationRun, ProgramWithoutSubroutinesIsLeftAlone) {
  ToolFolder tool;
  tool.SetTestMode(1);
  const fs::path nc = tool / "teil.nc";
  WriteBytes(nc, "G0 X0 Y0\nG0 Z5\nSUBCALL P1\nM30\n");
  const ToolResult run = tool.Run(nc, "j\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "ncreloc: " + nc.string() + ": no subroutine, nothing to do\n");  // not even the question
  EXPECT_FALSE(fs::exists(tool / "teil.tax"));
}

// An inconsistency is reported with where it arose, and nothing is written,
// a test-mode output from an earlier run included; exit code 3.
TEST(RelocationRun, InconsistenciesWriteNothing) {
  struct Case {
    std::string program;
    std::string message;
  } cases[] = {
      {"G0 X0 Y0\nG0 Z5\nSUBCALL P2\nSUBBEGIN P1\nG0 X10 Y20\nSUBEND\n",
       "ncreloc: Internal Search Error (Subroutine)\n"
       "  The call at line 3: SUBCALL P2 names subroutine P2, which the program does not define.\n"},
      {"G1 X0 Y0\nG0 Z5\nSUBCALL P1\nSUBBEGIN P1\nG0 X10 Y20\nSUBEND\n",
       "ncreloc: Internal Search Error (Sub XY)\n"
       "  The call at line 3: SUBCALL P1 (subroutine P1) has no rapid move two lines above it.\n"},
      {"SUBCALL P1\nSUBBEGIN P1\nG0 X10 Y20\nSUBEND\n",
       "ncreloc: Internal Search Error (Sub XY)\n"
       "  The call at line 1: SUBCALL P1 (subroutine P1) has no rapid move two lines above it.\n"},
      {"G0 X0 Y0\nG0 Z5\nSUBCALL P1\nSUBBEGIN P1\nG1 X10 Y20\nSUBEND\nSUBBEGIN P2\nG0 X1 Y1\nSUBEND\n",
       "ncreloc: Internal Search Error (Sub XY)\n"
       "  Subroutine P1 at line 4: SUBBEGIN P1 has no rapid move to X and Y before its SUBEND.\n"},
  };
  ToolFolder tool;
  tool.SetTestMode(-1);
  for (const auto& c : cases) {
    const fs::path nc = tool / "teil.nc";
    WriteBytes(nc, c.program);
    WriteBytes(tool / "teil.tax", "alt");
    const ToolResult run = tool.Run(nc, "j\n");
    EXPECT_EQ(run.exit_code, 3) << c.program;
    EXPECT_EQ(Count(run.err, kPrompt), 1u);
    EXPECT_TRUE(run.err.ends_with(c.message + "  Nothing was written.\nncreloc: " + nc.string() +
                                  ": Internal Search Error, nothing written\n"))
        << run.err;
    EXPECT_EQ(ReadBytes(nc), c.program);
    EXPECT_EQ(ReadBytes(tool / "teil.tax"), "alt");
  }
}

TEST(RelocationRun, GValueBeyondTheIntegerRangeEndsInTheErrorBox) {
  ToolFolder tool;
  const fs::path nc = tool / "teil.nc";
  // The search for the starting point rounds the G value of every line.
  const std::string program = "G0 X0 Y0\nG0 Z5\nSUBCALL P1\nSUBBEGIN P1\n"
                              "G100000000000000000000 X1 Y1\nG0 X10 Y20\nSUBEND\n";
  WriteBytes(nc, program);
  const ToolResult run = tool.Run(nc, "j\n");
  EXPECT_EQ(run.exit_code, 1);
  const std::string head = "Anwendungsfehler: Exception EInvalidOp in Modul ncreloc bei ";
  const auto at = run.err.find(head);
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::string rest = run.err.substr(at + head.size());
  ASSERT_GE(rest.size(), 17u);
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isxdigit(rest[k]) && !std::islower(rest[k])) << rest;
  EXPECT_EQ(rest.substr(16), ".\nUngültige Gleitkommaoperation.\n");
  EXPECT_EQ(ReadBytes(nc), program);
}

// Real CAM output wrapped into subroutines: every program goes through, keeps
// its line count, its main program changes only at the call targets, and
// every call still reaches the same positions.
TEST(RelocationRun, RealWorldPrograms) {
  const fs::path corpus = NCRELOC_REALWORLD_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no real-world programs at " << corpus;
  ToolFolder tool;
  // The relocation's own rules, without the tool-path check that refuses
  // some of these programs (see ToolPathCheckRefusesRealWorldHazards).
  tool.WriteSettings("[common]\ntest=1\nverify=0\n");
  int programs = 0;
  // Programs whose call targets or bodies hold no plain address words
  // (parameter expressions, blanks after the letter, a target without X and
  // Y) give nothing to compare; most do.
  int expanded_programs = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".nc") continue;
    ++programs;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const fs::path nc = tool / name;
    const std::string bytes = ReadBytes(entry.path());
    WriteBytes(nc, bytes);
    const ToolResult run = tool.Run(nc, "j\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadBytes(nc), bytes);
    const fs::path tax = fs::path(nc).replace_extension(".tax");
    ASSERT_TRUE(fs::exists(tax)) << run.err;

    LineList before, after;
    before.LoadFromBytes(bytes);
    after.LoadFromBytes(ReadBytes(tax));
    ASSERT_EQ(after.Count(), before.Count());

    int main_end = before.Count();
    for (int i = 0; i < before.Count(); ++i) {
      if (IsSubBeginLine(before.Text(i))) {
        main_end = i;
        break;
      }
    }
    for (int i = 0; i < main_end; ++i) {
      const bool target = i + 2 < main_end && before.Text(i + 2).find(u"SUBCALL") != std::u16string_view::npos;
      if (!target) {
        EXPECT_EQ(after.Text(i), before.Text(i)) << "line " << i + 1;
      }
    }

    // Words that converted before must reach the same place after; a word
    // the tool had to complete (a blank after the letter) is no position.
    std::map<std::tuple<int, int, char16_t>, double> reached;
    for (const auto& c : ExpandCalls(after)) reached[{c.call, c.line, c.letter}] = c.value;
    const auto expected = ExpandCalls(before);
    if (!expected.empty()) ++expanded_programs;
    for (const auto& c : expected) {
      auto it = reached.find({c.call, c.line, c.letter});
      ASSERT_NE(it, reached.end()) << "line " << c.line + 1;
      EXPECT_NEAR(it->second, c.value, 0.001 + 1e-9)
          << "call in line " << c.call + 1 << ", line " << c.line + 1 << " "
          << static_cast<char>(c.letter);
    }
  }
  EXPECT_EQ(programs, 22);
  EXPECT_GE(expanded_programs, 18);
}

// The tool-path check on real CAM output: the programs whose relocation
// would move the machine elsewhere and that cannot be relocated as the
// machine reads them either (parameter expressions in X and Y) are refused
// with one message, nothing asked and nothing written; those the machine
// reading rescues tell so before the question; the others are written as
// without the check.
TEST(RelocationRun, ToolPathCheckRefusesRealWorldHazards) {
  const fs::path corpus = NCRELOC_REALWORLD_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no real-world programs at " << corpus;
  const std::map<std::string, std::string> refused = {
      {"r01_lcnc_3d_chips.nc", "Tool path cannot be checked at line 30: "},
      {"r06_lcnc_systems.nc", "Tool path cannot be checked at line 19: "},
      {"r21_p2g_mach3_autolevel.nc", "Tool path cannot be checked at line 2515: "},
      {"r22_p2g_mixed.nc", "Tool path cannot be checked at line 28: "},
  };
  const std::set<std::string> rescued = {"r02_lcnc_arcspiral.nc", "r07_lcnc_cds.nc",
                                         "r08_lcnc_lathe.nc", "r11_ugs_shapeoko_pycam.nc",
                                         "r16_cam_vcarve.nc"};
  ToolFolder checked;
  checked.SetTestMode(1);
  ToolFolder unchecked;
  unchecked.WriteSettings("[common]\ntest=1\nverify=0\n");
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".nc") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(entry.path());
    WriteBytes(checked / name, bytes);
    const ToolResult run = checked.Run(checked / name, "j\n");
    const auto it = refused.find(name);
    EXPECT_EQ(run.exit_code, it != refused.end() ? 3 : 0) << run.err;
    const fs::path tax = fs::path(checked / name).replace_extension(".tax");
    if (it != refused.end()) {
      EXPECT_EQ(run.err.rfind("ncreloc: " + it->second, 0), 0u) << run.err;
      EXPECT_EQ(run.err.find("Soll das Programm"), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(tax));
    } else if (rescued.count(name) != 0) {
      EXPECT_EQ(run.err.rfind("ncreloc: Relocated as the machine reads the program: ", 0), 0u)
          << run.err;
      EXPECT_NE(run.err.find("Soll das Programm"), std::string::npos) << run.err;
      EXPECT_TRUE(fs::exists(tax));
    } else {
      WriteBytes(unchecked / name, bytes);
      unchecked.Run(unchecked / name, "j\n");
      ASSERT_TRUE(fs::exists(tax)) << run.err;
      EXPECT_EQ(ReadBytes(tax),
                ReadBytes(fs::path(unchecked / name).replace_extension(".tax")));
    }
    EXPECT_EQ(ReadBytes(checked / name), bytes);
  }
}

// The check from the outside: a refused program gets one message that
// explains it, exit 3, no question and no file; verify=0 gives the run of a tool without the check;
// any other value of verify, or none, leaves the check on.
TEST(RelocationRun, ToolPathCheckEndsTheRunBeforeTheQuestion) {
  // The whole program runs in G91: the body's first move lands where it did,
  // but every later incremental move of the body was shifted as well.
  const std::string program = "G91\nG0 X10 Y10\nG0 Z5\nSUBCALL P1\nM30\n"
                              "SUBBEGIN P1\nG0 X5 Y5\nG1 X6 Y5\nSUBEND\n";
  struct Case {
    std::string settings;
    bool checked;
  };
  const Case cases[] = {
      {"[common]\ntest=1\n", true},
      {"[common]\ntest=1\nverify=1\n", true},
      {"[common]\ntest=1\nverify=-7\n", true},
      {"[common]\ntest=1\nverify=nein\n", true},
      {"[common]\ntest=1\nverify=0\n", false},
      {"[common]\ntest=1\nverify = 0x0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    ToolFolder tool;
    tool.WriteSettings(c.settings);
    const fs::path nc = tool / "teil.nc";
    WriteBytes(nc, program);
    const ToolResult run = tool.Run(nc, "j\n");
    EXPECT_EQ(run.exit_code, c.checked ? 3 : 0);
    EXPECT_EQ(ReadBytes(nc), program);
    if (c.checked) {
      EXPECT_EQ(run.err, "ncreloc: Tool path check failed at line 8: G1 X6 Y5\n" + kG91RefusalExplained +
                             "ncreloc: " + nc.string() + ": refused by the tool-path check, nothing written\n");
      EXPECT_FALSE(fs::exists(tool / "teil.tax"));
    } else {
      EXPECT_NE(run.err.find("Soll das Programm Optimiert Werden?"), std::string::npos) << run.err;
      EXPECT_EQ(ReadBytes(tool / "teil.tax"),
                "G91\r\nG0 X15 Y15\r\nG0 Z5\r\nSUBCALL P1\r\nM30\r\n"
                "SUBBEGIN P1\r\nG0 X0 Y0\r\nG1 X1 Y0\r\nSUBEND\r\n");
    }
  }
  // In normal mode the program file itself stays as it was.
  ToolFolder tool;
  const fs::path nc = tool / "teil.nc";
  WriteBytes(nc, program);
  const ToolResult run = tool.Run(nc, "");
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(ReadBytes(nc), program);
}
