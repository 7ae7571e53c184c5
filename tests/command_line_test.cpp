// The command line from the outside: options, several files, "--", names
// that start with "-", exit codes, what goes to stdout and stderr and which
// files change; the dry run's diff; the backup; the options' parser and the
// Windows rule for several arguments; the ten-box limit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/dry_run.h"
#include "app/options.h"
#include "app/relocation_step.h"
#include "base/utf8.h"
#include "os/windows_command_line.h"
#include "text/line_list.h"
#include "test_support.h"
#include "tool_folder.h"

using namespace ncreloc;

namespace {

namespace fs = std::filesystem;

// A pocket called twice; CR LF, so that a write changes only the moved lines.
const std::string kPart =
    "G0 X0 Y0\r\nG0 Z5\r\nSUBCALL P1\r\nG0 X40 Y0\r\nG0 Z5\r\nSUBCALL P1\r\nM30\r\n"
    "SUBBEGIN P1\r\nG0 X10 Y20\r\nG1 X15 Y20\r\nSUBEND\r\n";
// The offset of the body's first move, X10 Y20, is taken out of every body move and added to each
// main-program move before a call: X40 Y0 becomes X50 Y20, X15 Y20 becomes X5 Y0.
const std::string kPartRelocated =
    "G0 X10 Y20\r\nG0 Z5\r\nSUBCALL P1\r\nG0 X50 Y20\r\nG0 Z5\r\nSUBCALL P1\r\nM30\r\n"
    "SUBBEGIN P1\r\nG0 X0 Y0\r\nG1 X5 Y0\r\nSUBEND\r\n";
// One hunk covering all eleven lines; the diff's lines end in LF although the file uses CR LF.
const std::string kPartDiff =
    "--- a/part.nc\n+++ b/part.nc\n@@ -1,11 +1,11 @@\n"
    "-G0 X0 Y0\n+G0 X10 Y20\n G0 Z5\n SUBCALL P1\n-G0 X40 Y0\n+G0 X50 Y20\n G0 Z5\n SUBCALL P1\n"
    " M30\n SUBBEGIN P1\n-G0 X10 Y20\n-G1 X15 Y20\n+G0 X0 Y0\n+G1 X5 Y0\n SUBEND\n";
// The whole program in G91: every incremental move of the body after the
// first would be shifted as well, which the check refuses.
const std::string kRefused =
    "G91\nG0 X10 Y10\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X5 Y5\nG1 X6 Y5\nSUBEND\n";
const std::string kRefusal = "Tool path check failed at line 8: G1 X6 Y5\n" + kG91RefusalExplained;
// Lower-case words: relocated as the machine reads the program.
const std::string kLower = "G0 X10 Y10\nG0 Z5\nSUBCALL A\nM30\nSUBBEGIN A\ng0 x5 y5\ng1 x6 y5\nSUBEND\n";
// The lower-case words are shifted like upper-case ones, and the written file has CR LF breaks
// though the input had LF.
const std::string kLowerRelocated =
    "G0 X15 Y15\r\nG0 Z5\r\nSUBCALL A\r\nM30\r\nSUBBEGIN A\r\ng0 x0 y0\r\ng1 x1 y0\r\nSUBEND\r\n";
// A relocation that moves nothing, with LF line breaks.
const std::string kUnmoved = "G0 X0 Y0\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X0 Y0\nG1 X5 Y0\nSUBEND\n";

// Shown on stderr before each file when -y is not given; "j" on stdin answers yes and "n" answers
// no.
const std::string kPrompt = "Bestätigen: Soll das Programm Optimiert Werden? [J/n]\n";
// The summary line a written part.nc gives on stderr.
const std::string kPartWritten = "ncreloc: part.nc: 1 subroutine, 2 calls relocated, written\n";

// One unknown option is reported; bundled letters are checked one by one, so "-yq" reports "-q".
std::string Usage(const std::string& option) {
  return "ncreloc: unknown option " + option + "\n  Try 'ncreloc --help' for the options.\n";
}

// The files a run starts with.
const std::map<std::string, std::string> kFiles = {
    {"part.nc", kPart},       {"other.nc", kPart},        {"-x.nc", kPart},
    {"refused.nc", kRefused}, {"lower.nc", kLower},       {"unmoved.nc", kUnmoved},
    {"plain.nc", "G0 X1 Y1\r\nM30\r\n"},
    {"unknown.nc", "G0 X0 Y0\r\nG0 Z5\r\nSUBCALL P2\r\nSUBBEGIN P1\r\nG0 X10 Y20\r\nSUBEND\r\n"},
    {"broken.nc", "\xEF\xBB\xBFG0 X1 Y2\r\n\xFF\r\n"},  // not UTF-8 after its mark
};

// The error box's address blanked out.
std::string WithoutAddress(std::string err) {
  // Sixteen characters after each " bei " become "#", only where sixteen remain, so the box text
  // compares equal whatever address it shows.
  const std::string at = " bei ";
  for (auto p = err.find(at); p != std::string::npos; p = err.find(at, p + 1)) {
    if (err.size() >= p + at.size() + 16) err.replace(p + at.size(), 16, "#");
  }
  return err;
}

// One run: its arguments, what stdin receives, the exit code, the whole stdout and stderr, and the
// files whose bytes must differ from kFiles afterwards.
struct Row {
  const char* what;
  std::vector<std::string> args;
  std::string answers;
  int exit_code;
  std::string out;
  std::string err;
  std::map<std::string, std::string> changed;  // files that differ afterwards
};

// Exit codes seen here: 0 on success, also for help, version and a dry run; 2 for an unknown
// option, with nothing written; 3 for a refusal or a search error; 1 for an error box, which
// outranks a 3 from an earlier file. Later files are still handled after a failing one.
TEST(CommandLine, RunsFromTheOutside) {
  const std::string help = Utf16ToUtf8(HelpText(u"ncreloc"));
  const std::string version = Utf16ToUtf8(VersionText());
  // The error box for broken.nc, whose bytes after the UTF-8 mark do not decode; its address is
  // blanked by WithoutAddress.
  const std::string box =
      "Anwendungsfehler: Exception EEncodingError in Modul ncreloc bei #.\n"
      "Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden.\n";
  const Row rows[] = {
      {"--help", {"--help"}, "", 0, help, "", {}},
      {"-h before a file: nothing read", {"-h", "part.nc"}, "", 0, help, "", {}},
      {"--version", {"--version"}, "", 0, version, "", {}},
      {"unknown long option", {"--bogus", "part.nc"}, "", 2, "", Usage("--bogus"), {}},
      {"unknown option after the file", {"part.nc", "-yq"}, "j\n", 2, "", Usage("-q"), {}},
      {"a name with a dash is an option", {"-x.nc"}, "", 2, "", Usage("-x"), {}},
      {"--yes", {"--yes", "part.nc"}, "", 0, "", kPartWritten, {{"part.nc", kPartRelocated}}},
      {"-yt: test mode", {"-yt", "part.nc"}, "", 0, "",
       "ncreloc: part.nc: 1 subroutine, 2 calls relocated, written to part.tax (test mode)\n",
       {{"part.tax", kPartRelocated}}},
      {"backup", {"-y", "-b", "part.nc"}, "", 0, "",
       "ncreloc: part.nc: 1 subroutine, 2 calls relocated, written, the original kept as part.nc.bak\n",
       {{"part.nc", kPartRelocated}, {"part.nc.bak", kPart}}},
      {"test mode replaces nothing: no backup", {"--test", "--backup", "-y", "part.nc"}, "", 0, "",
       "ncreloc: part.nc: 1 subroutine, 2 calls relocated, written to part.tax (test mode)\n",
       {{"part.tax", kPartRelocated}}},
      {"two files, a question each", {"part.nc", "other.nc"}, "j\nn\n", 0, "",
       kPrompt + kPartWritten + kPrompt + "ncreloc: other.nc: answered No, nothing written\n",
       {{"part.nc", kPartRelocated}}},
      {"-- before a dash name", {"-y", "--", "-x.nc"}, "", 0, "",
       "ncreloc: -x.nc: 1 subroutine, 2 calls relocated, written\n", {{"-x.nc", kPartRelocated}}},
      {"./ before a dash name", {"-y", "./-x.nc"}, "", 0, "",
       "ncreloc: ./-x.nc: 1 subroutine, 2 calls relocated, written\n", {{"-x.nc", kPartRelocated}}},
      {"-- makes --help a file", {"--", "--help"}, "", 0, "", "ncreloc: File (--help) does not exists\n", {}},
      {"dry run", {"--dry-run", "part.nc"}, "", 0, kPartDiff,
       "ncreloc: part.nc: 1 subroutine, 2 calls relocated, not written (dry run)\n", {}},
      {"dry run, only the line breaks", {"-n", "unmoved.nc"}, "", 0,
       "Line breaks would change to CR LF (not shown in the diff).\n",
       "ncreloc: unmoved.nc: 1 subroutine, 1 call relocated, not written (dry run)\n", {}},
      {"dry run of a refused program", {"-n", "refused.nc"}, "", 3, kRefusal,
       "ncreloc: refused.nc: refused by the tool-path check, nothing written\n", {}},
      {"dry run of a search error", {"-n", "unknown.nc"}, "", 3, "",
       "ncreloc: Internal Search Error (Subroutine)\n"
       "  The call at line 3: SUBCALL P2 names subroutine P2, which the program does not define.\n"
       "  Nothing was written.\n"
       "ncreloc: unknown.nc: Internal Search Error, nothing written\n",
       {}},
      {"dry run as the machine reads it", {"-n", "lower.nc"}, "", 0,
       "Line breaks would change to CR LF (not shown in the diff).\n"
       "--- a/lower.nc\n+++ b/lower.nc\n@@ -1,8 +1,8 @@\n-G0 X10 Y10\n+G0 X15 Y15\n G0 Z5\n SUBCALL A\n"
       " M30\n SUBBEGIN A\n-g0 x5 y5\n-g1 x6 y5\n+g0 x0 y0\n+g1 x1 y0\n SUBEND\n",
       "ncreloc: Relocated as the machine reads the program: lower-case words (line 1)\n"
       "ncreloc: lower.nc: relocated as the machine reads it, not written (dry run)\n",
       {}},
      {"dry run without a subroutine", {"-n", "plain.nc"}, "", 0, "",
       "ncreloc: plain.nc: no subroutine, nothing to do\n", {}},
      {"refused, then written: 3", {"-y", "refused.nc", "part.nc"}, "", 3, "",
       "ncreloc: " + kRefusal + "ncreloc: refused.nc: refused by the tool-path check, nothing written\n" +
           kPartWritten,
       {{"part.nc", kPartRelocated}}},
      {"an error box outranks a refusal", {"-y", "refused.nc", "broken.nc", "plain.nc"}, "", 1, "",
       "ncreloc: " + kRefusal + "ncreloc: refused.nc: refused by the tool-path check, nothing written\n" +
           box + "ncreloc: plain.nc: no subroutine, nothing to do\n",
       {}},
      {"as the machine reads it", {"-y", "lower.nc"}, "", 0, "",
       "ncreloc: Relocated as the machine reads the program: lower-case words (line 1)\n"
       "ncreloc: lower.nc: relocated as the machine reads it, written\n",
       {{"lower.nc", kLowerRelocated}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh folder for each row, so files changed by one row do not reach the next.
    ToolFolder tool;
    for (const auto& [name, bytes] : kFiles) WriteBytes(tool / name, bytes);
    const ToolResult run = tool.RunHere(row.args, row.answers);
    EXPECT_EQ(run.exit_code, row.exit_code);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(WithoutAddress(run.err), row.err);
    std::map<std::string, std::string> expected = kFiles;
    // Files a row creates, such as part.tax or part.nc.bak, appear only through changed, so any
    // other new file fails the comparison.
    for (const auto& [name, bytes] : row.changed) expected[name] = bytes;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(tool / "")) {
      const std::string name = entry.path().filename().string();
      if (name != "ncreloc" && !name.ends_with(".txt")) files[name] = ReadBytes(entry.path());
    }
    EXPECT_EQ(files, expected);
  }
}

// The backup keeps the original's bytes, mode and times, and replaces an
// older one.
TEST(CommandLine, BackupIsTheOriginalWithItsModeAndTimes) {
  ToolFolder tool;
  const fs::path nc = tool / "part.nc", bak = tool / "part.nc.bak";
  WriteBytes(nc, kPart);
  WriteBytes(bak, "an older backup");
  // Owner read and write plus group read is mode 0640, checked on the backup below.
  fs::permissions(nc, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // utimensat takes the access time first and the modification time second; the backup's mtime
  // must match the second entry, 1200000000 s and 7 ns.
  const struct timespec times[2] = {{1000000000, 5}, {1200000000, 7}};
  ASSERT_EQ(utimensat(AT_FDCWD, nc.c_str(), times, 0), 0);
  // Without -y the question is answered by the "j" on stdin.
  const ToolResult run = tool.RunHere({"-b", "part.nc"}, "j\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(nc), kPartRelocated);
  EXPECT_EQ(ReadBytes(bak), kPart);
  struct stat kept {};
  ASSERT_EQ(stat(bak.c_str(), &kept), 0);
  // 07777 keeps the permission bits and drops the file type.
  EXPECT_EQ(kept.st_mode & 07777, 0640u);
  EXPECT_EQ(kept.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(kept.st_mtim.tv_nsec, 7);
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tool / "")) ++files;
  EXPECT_EQ(files, 2 + 3 + 1);  // the two programs, stdin/stdout/stderr, the tool
}

// A refusal says where the machine goes at the failing line in both
// programs (three decimals, or unknown) and where the line stands.
TEST(CommandLine, RefusalSaysWhereTheMachineGoes) {
  struct Case {
    std::string program;
    std::string explanation;  // the lines after the first
  };
  // In the second program X[#1] has no numeric value, so the original's X is reported as unknown,
  // and both call lines are listed.
  const Case cases[] = {
      {"G0 X10 Y10\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\nG0 X5 Y5\nG1 x6 Y5\nSUBEND\n",
       "  At this line the machine goes to X6.000 Y5.000 in the original, to X6.000 Y0.000 after the "
       "relocation.\n"
       "  The line belongs to subroutine P1, called from the main program at line 3: SUBCALL P1.\n"},
      {"G0 X10 Y10\nG0 Z5\nSUBCALL P1\nG0 X30 Y10\nG0 Z5\nSUBCALL P1\nM30\n"
       "SUBBEGIN P1\nG0 X5 Y5\nG1 X[#1] Y5\nSUBEND\n",
       "  At this line the machine goes to X unknown Y5.000 in the original, to X-5.000 Y0.000 after "
       "the relocation.\n"
       "  The line belongs to subroutine P1, called from the main program at lines 3, 6.\n"},
  };
  ToolFolder tool;
  // Each program is then refused at its G1 line, with exit code 3 and the file left as it was.
  tool.WriteSettings("[common]\nrepair=0\n");
  for (const Case& c : cases) {
    WriteBytes(tool / "part.nc", c.program);
    const ToolResult run = tool.RunHere({"part.nc"}, "j\n");
    EXPECT_EQ(run.exit_code, 3);
    // The first stderr line is the refusal itself; the explanation starts after its line break and
    // is compared by prefix.
    const std::size_t second = run.err.find('\n') + 1;
    EXPECT_EQ(run.err.substr(second, c.explanation.size()), c.explanation) << run.err;
    EXPECT_EQ(ReadBytes(tool / "part.nc"), c.program);
  }
}

TEST(CommandLine, ParsesOptionsAndFiles) {
  struct Case {
    std::vector<NativeString> args;
    const char* flags;  // h v n t y b, as set
    std::vector<NativeString> files;
    std::u16string error;
  };
  // Options may follow files; "-" alone is a file; the first "--" ends the options, so a later
  // "-n" and "--" are files. Long options match exactly and case-sensitively; "-nZ" keeps the n it
  // read before Z, and the error names the first unknown option only.
  const Case cases[] = {
      {{"a.nc"}, "", {"a.nc"}, u""},
      {{"-nytb", "a.nc", "b.nc"}, "ntyb", {"a.nc", "b.nc"}, u""},
      {{"a.nc", "--dry-run", "--test", "--yes", "--backup"}, "ntyb", {"a.nc"}, u""},
      {{"--help", "--version"}, "hv", {}, u""},
      {{"-", "--", "-n", "--"}, "", {"-", "-n", "--"}, u""},
      {{"--dry"}, "", {}, u"unknown option --dry"},
      {{"-nZ", "-Q"}, "n", {}, u"unknown option -Z"},
      {{"--Help"}, "", {}, u"unknown option --Help"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    std::string flags;
    if (line.help) flags += 'h';
    if (line.version) flags += 'v';
    if (line.dry_run) flags += 'n';
    if (line.test) flags += 't';
    if (line.yes) flags += 'y';
    if (line.backup) flags += 'b';
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(line.files, c.files);
    EXPECT_EQ(line.error, c.error);
  }
}

// Several files dropped on the .exe come as several arguments.
TEST(CommandLine, WindowsRuleGivesEveryArgument) {
  // WindowsArguments drops the program name; empty quoted arguments are dropped, a quote may open
  // and close inside an argument, the character 0x01 separates arguments as a space does, and an
  // unclosed quote runs to the end of the line.
  const std::pair<const char16_t*, std::vector<std::u16string>> cases[] = {
      {u"ncreloc.exe", {}},
      {u"ncreloc.exe \"\" \"\"", {}},
      {u"\"C:\\a b\\ncreloc.exe\" \"C:\\my nc\\a.nc\" \"C:\\my nc\\b.nc\"", {u"C:\\my nc\\a.nc", u"C:\\my nc\\b.nc"}},
      {u"ncreloc.exe -y my\" dir\"\\a.nc  b.nc\x01" u"c.nc", {u"-y", u"my dir\\a.nc", u"b.nc", u"c.nc"}},
      {u"ncreloc.exe a\"\" \"\" b", {u"a", u"b"}},
      {u"ncreloc.exe \"unclosed b.nc", {u"unclosed b.nc"}},
  };
  for (const auto& [line, arguments] : cases) {
    EXPECT_EQ(WindowsArguments(line), arguments);
    // WindowsArgumentOne gives the first argument, or an empty string when there is none.
    EXPECT_EQ(WindowsArgumentOne(line), arguments.empty() ? u"" : arguments[0]);
  }
}

TEST(UnifiedDiff, HunksWithThreeLinesOfContext) {
  // Builds a LineList from raw bytes, as a loaded file would be.
  const auto list = [](const std::string& bytes) {
    LineList l;
    l.LoadFromBytes(bytes);
    return l;
  };
  struct Case {
    const char* what;
    std::string before, after, diff;
  };
  const Case cases[] = {
      {"nothing changed", "A\nB\n", "A\r\nB\r\n", ""},
      {"changes far apart: two hunks",
       "L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10\nL11\nL12\n",
       "X1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10\nL11\nX12\n",
       "--- a/p.nc\n+++ b/p.nc\n@@ -1,4 +1,4 @@\n-L1\n+X1\n L2\n L3\n L4\n"
       "@@ -9,4 +9,4 @@\n L9\n L10\n L11\n-L12\n+X12\n"},
      {"a line more", "A\nB\nC\n", "A\nX\nY\nC\n",
       "--- a/p.nc\n+++ b/p.nc\n@@ -1,3 +1,4 @@\n A\n-B\n+X\n+Y\n C\n"},
      {"lines of the ANSI code page as UTF-8", "G0 X1 (Ma\xDF)\n", "G0 X2 (Ma\xDF)\n",
       "--- a/p.nc\n+++ b/p.nc\n@@ -1,1 +1,1 @@\n-G0 X1 (Maß)\n+G0 X2 (Maß)\n"},
  };
  for (const Case& c : cases) {
    // The file name appears under a/ and b/ in the header.
    EXPECT_EQ(UnifiedDiff(list(c.before), list(c.after), u"p.nc"), c.diff) << c.what;
  }
}

// More than ten "Error during convert Number:" boxes: nine as they are, the
// tenth with the count of the rest, no more.  The console shows every one.
TEST(ConvertMessages, AtMostTenBoxes) {
  // Each bad line has an X with an empty run, which brings one conversion message.
  const auto program = [](int bad_lines) {
    std::string text = "SUBBEGIN P1\nG0 X10 Y20\n";
    for (int k = 0; k < bad_lines; ++k) text += "G1 X Y" + std::to_string(k) + "\n";
    return text + "SUBEND\n";
  };
  struct Case {
    int bad_lines;
    bool boxes;
    std::size_t shown;
    std::string last;
  };
  // With boxes, ten messages at most: for 12 bad lines the tenth adds a CR LF and the count of the
  // other two; without boxes all 12 come through.
  const Case cases[] = {
      {10, true, 10, "Error during convert Number:G1 X Y9"},
      {12, true, 10, "Error during convert Number:G1 X Y9\r\n(and 2 more lines that could not be converted)"},
      {12, false, 12, "Error during convert Number:G1 X Y11"},
  };
  for (const Case& c : cases) {
    LineList lines;
    lines.LoadFromBytes(program(c.bad_lines));
    ScriptedDialogs dialogs;
    dialogs.boxes = c.boxes;
    EXPECT_EQ(RelocateAndReport(lines, dialogs, false), 1);
    ASSERT_EQ(dialogs.messages.size(), c.shown) << c.bad_lines;
    EXPECT_EQ(Utf16ToUtf8(dialogs.messages.back()), c.last);
    // The ninth message is always shown as it is, whatever the count.
    EXPECT_EQ(Utf16ToUtf8(dialogs.messages[8]), "Error during convert Number:G1 X Y8");
  }
}

}  // namespace
