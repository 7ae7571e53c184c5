// The run from the outside: the built tool in a folder of its own, with the
// console dialogs, stdin scripted, and stderr, stdout, exit code and files
// checked.  The in-process part covers the top-level handler's box text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "app/run.h"
#include "base/integer_text.h"
#include "base/utf8.h"
#include "file_test_support.h"
#include "test_support.h"

using namespace ncreloc;

// The test's own environment is copied into every launched child.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// The error box text

TEST(ErrorBox, TextHasKindModuleAddressAndMessageWithItsFullStop) {
  // The address is printed as 16 upper-case hex digits, padded with zeros. A full stop is added
  // after the message unless one is already there, and an empty message gives an empty line with
  // no stop. Every line ends in CRLF.
  EXPECT_EQ(ErrorBoxText(u"EFOpenError", u"ncreloc", 0x1A2B, u"Datei /x kann nicht geöffnet werden. Permission denied"),
            u"Exception EFOpenError in Modul ncreloc bei 0000000000001A2B.\r\n"
            u"Datei /x kann nicht geöffnet werden. Permission denied.\r\n");
  EXPECT_EQ(ErrorBoxText(u"EWriteError", u"nc", 0xFEDCBA9876543210ull, u"Schon mit Punkt."),
            u"Exception EWriteError in Modul nc bei FEDCBA9876543210.\r\nSchon mit Punkt.\r\n");
  EXPECT_EQ(ErrorBoxText(u"Exception", u"nc", 0, u""),
            u"Exception Exception in Modul nc bei 0000000000000000.\r\n\r\n");
}

// What the handler shows for the error being handled, address blanked out.
std::u16string BoxFor(void (*raise)()) {
  // ShowCurrentError is called inside the catch, so it reports the exception being handled; it
  // must return 1 and show one error box and no message.
  ScriptedDialogs dialogs;
  int code = 0;
  try {
    raise();
  } catch (...) {
    code = ShowCurrentError(dialogs);
  }
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(dialogs.messages.empty());
  // When the count of boxes is not one, a marker naming the count is returned so the comparison
  // fails readably.
  if (dialogs.errors.size() != 1) return u"<" + IntegerText(static_cast<long long>(dialogs.errors.size())) + u" boxes>";
  std::u16string text = dialogs.errors[0];
  const std::size_t at = text.find(u" bei ");
  // The 16 digits after " bei " change from run to run. Each is checked to be hex and then masked
  // with '#'.
  if (at != std::u16string::npos && text.size() >= at + 5 + 16) {
    for (std::size_t k = at + 5; k < at + 5 + 16; ++k) {
      EXPECT_TRUE((text[k] >= u'0' && text[k] <= u'9') || (text[k] >= u'A' && text[k] <= u'F'));
      text[k] = u'#';
    }
  }
  // The module is the test binary here; only the tool's name matters elsewhere.
  const std::size_t modul = text.find(u" in Modul ");
  if (modul != std::u16string::npos && at != std::u16string::npos) {
    // The text between " in Modul " (10 characters) and " bei " is replaced by M.
    text.replace(modul + 10, at - modul - 10, u"M");
  }
  return text;
}

TEST(ErrorBox, HandlerNamesEveryKindOfError) {
  // std::bad_alloc and std::length_error both come out as EOutOfMemory with the German text. A
  // std::runtime_error keeps its text with a full stop added, and a thrown int gives the plain
  // kind Exception with an empty message line.
  EXPECT_EQ(BoxFor([] { throw EStringListError(ListIndexErrorText(5, 4)); }),
            u"Exception EStringListError in Modul M bei ################.\r\n"
            u"Listenindex außerhalb des gültigen Bereichs (5). TStringList Objektbereich ist 0..4.\r\n");
  EXPECT_EQ(BoxFor([] { throw EOverflow(kOverflowText); }),
            u"Exception EOverflow in Modul M bei ################.\r\nGleitkommaüberlauf.\r\n");
  EXPECT_EQ(BoxFor([] { throw std::bad_alloc(); }),
            u"Exception EOutOfMemory in Modul M bei ################.\r\nZu wenig Arbeitsspeicher.\r\n");
  EXPECT_EQ(BoxFor([] { throw EOutOfMemory(kOutOfMemoryText); }),
            u"Exception EOutOfMemory in Modul M bei ################.\r\nZu wenig Arbeitsspeicher.\r\n");
  // The library's English text for a container beyond its greatest size
  // never reaches the German box.
  EXPECT_EQ(BoxFor([] { throw std::length_error("vector::reserve"); }),
            u"Exception EOutOfMemory in Modul M bei ################.\r\nZu wenig Arbeitsspeicher.\r\n");
  EXPECT_EQ(BoxFor([] { throw std::runtime_error("zu lang"); }),
            u"Exception Exception in Modul M bei ################.\r\nzu lang.\r\n");
  EXPECT_EQ(BoxFor([] { throw 7; }),
            u"Exception Exception in Modul M bei ################.\r\n\r\n");
}

// ---------------------------------------------------------------------------
// The built tool

struct Result {
  // exit_code stays -1 when fork fails.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Text feeds stdin_text through a file, DevNull gives empty input, and Closed starts the tool with
// descriptor 0 closed.
enum class Input { Text, DevNull, Closed };

// Runs `exe` with `args` in `cwd`, the console dialogs forced and no window
// system in reach.  No shell is involved, so paths reach the tool as they are.
// With `other_user`, `exe` runs the tool as another user (setpriv): the
// environment then names no file of the source tree.
Result Launch(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd,
           Input input = Input::DevNull, const std::string& stdin_text = "", bool other_user = false) {
  // The static folder lasts for the whole process; the serial number keeps each launch's stdin,
  // stdout and stderr files apart.
  static TempDir io;
  static int serial = 0;
  const std::string tag = std::to_string(++serial);
  const std::string in_path = (io / ("in" + tag)).string();
  const std::string out_path = (io / ("out" + tag)).string();
  const std::string err_path = (io / ("err" + tag)).string();
  WriteBytes(in_path, stdin_text);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // The dialog selector and both display variables are dropped, so only the console setting
    // added below reaches the tool.
    if (entry.rfind("NCRELOC_DIALOGS=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
        entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
      continue;
    }
    // ForAnotherUser rewrites entries for a run under another user; the last test in this group
    // checks that for a sanitizer suppressions path.
    env_strings.push_back(other_user ? ForAnotherUser(entry) : entry);
  }
  env_strings.push_back("NCRELOC_DIALOGS=console");
  std::vector<char*> envp;
  // The pointers point into env_strings, which is not changed again, so they stay valid up to
  // execve.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string exe_string = exe.string();
  std::vector<std::string> arg_strings{exe_string};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string cwd_string = cwd.string();
  // All strings are prepared before fork, so the child only reads them.
  const char* stdin_source = input == Input::Text ? in_path.c_str() : "/dev/null";

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (chdir(cwd_string.c_str()) != 0) _exit(126);
    if (input == Input::Closed) {
      // With descriptor 0 closed the tool has no stdin at all, unlike /dev/null, which reads as
      // empty.
      close(0);
    } else {
      int fd = open(stdin_source, O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
      close(fd);
    }
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    close(out);
    close(err);
    execve(exe_string.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  Result result;
  if (pid < 0) return result;
  int status = 0;
  // The child is polled every 2 ms; after 60 s it is killed and reaped, so a hanging tool fails
  // the test instead of blocking it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the tool did not end within 60 s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // As in a shell, death by a signal is reported as 128 plus the signal number.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadBytes(out_path);
  result.err = ReadBytes(err_path);
  return result;
}

// Every file below a folder with its content (links as "-> target").
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // The map is keyed by path relative to the root and sorted, so comparing two snapshots compares
  // the whole tree. Links are recorded as links, not followed, and folders as "<dir>".
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      files[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[name] = ReadBytes(it->path());
    } else {
      files[name] = "<dir>";
    }
  }
  return files;
}

// Printed to stderr once for every time the question is asked.
constexpr char kPrompt[] = "Bestätigen: Soll das Programm Optimiert Werden? [J/n]\n";
// The summary lines of part.nc below.
constexpr char kWrittenSummary[] = "ncreloc: part.nc: 1 subroutine, 2 calls relocated, written\n";
constexpr char kTestModeSummary[] =
    "ncreloc: part.nc: 1 subroutine, 2 calls relocated, written to part.tax (test mode)\n";
constexpr char kAnsweredNoSummary[] = "ncreloc: part.nc: answered No, nothing written\n";

// A main program that places a pocket twice, and the pocket drawn at its
// place in the part.
constexpr char kProgram[] =
    "%\r\n"
    "O1000\r\n"
    "G0 X0 Y0\r\n"
    "G0 Z2\r\n"
    "SUBCALL POCKET\r\n"
    "G0 X40 Y0\r\n"
    "G0 Z2\r\n"
    "SUBCALL POCKET\r\n"
    "M30\r\n"
    "SUBBEGIN POCKET\r\n"
    "G0 X10 Y10\r\n"
    "G1 Z-1 F200\r\n"
    "G1 X30 Y10\r\n"
    "G1 X30 Y25\r\n"
    "SUBEND\r\n";
// POCKET starts at X10 Y10, so its body moves by -10/-10 (X30 Y25 becomes X20 Y15). The G0 two
// lines above each call moves by +10/+10 (X40 Y0 becomes X50 Y10).
constexpr char kRelocated[] =
    "%\r\n"
    "O1000\r\n"
    "G0 X10 Y10\r\n"
    "G0 Z2\r\n"
    "SUBCALL POCKET\r\n"
    "G0 X50 Y10\r\n"
    "G0 Z2\r\n"
    "SUBCALL POCKET\r\n"
    "M30\r\n"
    "SUBBEGIN POCKET\r\n"
    "G0 X0 Y0\r\n"
    "G1 Z-1 F200\r\n"
    "G1 X20 Y0\r\n"
    "G1 X20 Y15\r\n"
    "SUBEND\r\n";

class ToolRun : public ::testing::Test {
 protected:
  // The binary is copied into a fresh folder that is also the working directory, so the tool's
  // name and any settings file beside it are the test's to choose.
  void SetUp() override {
    exe_ = dir_ / "ncreloc";
    fs::copy_file(NCRELOC_BINARY, exe_);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  TempDir dir_;
  fs::path exe_;
};

struct EndingCase {
  const char* what;
  std::vector<std::string> args;
  std::string err;
};

// The endings that show at most a message and write nothing, exit code 0.
TEST_F(ToolRun, EndingsWithoutAWrite) {
  WriteBytes(Path("plain.nc"), "G0 X1 Y2\nM30\n");
  WriteBytes(Path("with blank.nc"), "G0 X1 Y2\r\nM30");
  WriteBytes(Path("ncreloc.ini"), "[common]\ntest=1\n");
  fs::create_directory(Path("folder.nc"));
  fs::create_symlink("nowhere.nc", Path("dangling.nc"));
  fs::create_symlink("folder.nc", Path("folderlink.nc"));

  // Empty arguments are skipped, and each remaining argument is a file of its own with its own
  // line on stderr. Folders, links to folders and dangling links count as missing. Percent signs
  // are echoed literally, and a name that is not valid UTF-8 is shown with its bad byte replaced.
  const EndingCase cases[] = {
      {"no argument", {}, "ncreloc: No Parameter given\n"},
      {"empty argument", {""}, "ncreloc: No Parameter given\n"},
      {"empty arguments", {"", ""}, "ncreloc: No Parameter given\n"},
      {"missing file", {"missing.nc"}, "ncreloc: File (missing.nc) does not exists\n"},
      {"percent signs", {"100%s %d %n%%.nc"}, "ncreloc: File (100%s %d %n%%.nc) does not exists\n"},
      {"missing folder", {"none/part.nc"}, "ncreloc: File (none/part.nc) does not exists\n"},
      {"directory", {"folder.nc"}, "ncreloc: File (folder.nc) does not exists\n"},
      {"dangling link", {"dangling.nc"}, "ncreloc: File (dangling.nc) does not exists\n"},
      {"link to a folder", {"folderlink.nc"}, "ncreloc: File (folderlink.nc) does not exists\n"},
      {"part of a blank path, two files", {"with", "blank.nc"},
       "ncreloc: File (with) does not exists\nncreloc: File (blank.nc) does not exists\n"},
      {"non-UTF-8 name", {"teil\xE4.nc"}, "ncreloc: File (teil\xEF\xBF\xBD.nc) does not exists\n"},
      {"no subroutine", {"plain.nc"}, "ncreloc: plain.nc: no subroutine, nothing to do\n"},
      {"path with a blank", {"with blank.nc"}, "ncreloc: with blank.nc: no subroutine, nothing to do\n"},
      {"empty, then two files", {"", "plain.nc", "more"},
       "ncreloc: plain.nc: no subroutine, nothing to do\nncreloc: File (more) does not exists\n"},
      {"absolute path", {Path("plain.nc").string()},
       "ncreloc: " + Path("plain.nc").string() + ": no subroutine, nothing to do\n"},
  };
  // Every case runs with test=1 set, yet the tree must be byte for byte the same afterwards: no
  // .tax file appears either.
  const auto before = Snapshot(dir_.path());
  for (const auto& c : cases) {
    const Result r = Launch(exe_, c.args, dir_.path());
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
  }
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

TEST_F(ToolRun, UndecodableFileEndsInTheErrorBox) {
  // The run answers Yes, yet each file must end in the error box, with exit code 1 and no file
  // changed.
  const std::string files[] = {
      "\xEF\xBB\xBFG0 X1 Y2\r\n\xFF\r\n",  // UTF-8 mark, then a byte no UTF-8 text holds
      "\xFF\xFE\x41",                       // UTF-16 mark and a single byte
  };
  for (const auto& bytes : files) {
    WriteBytes(Path("part.nc"), bytes);
    const auto before = Snapshot(dir_.path());
    const Result r = Launch(exe_, {"part.nc"}, dir_.path(), Input::Text, "j\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    const std::string head = "Anwendungsfehler: Exception EEncodingError in Modul ncreloc bei ";
    const std::string tail =
        ".\nKeine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden.\n";
    // stderr holds the "Anwendungsfehler: " line, 16 hex digits of address and the German text,
    // with plain newlines in place of the box's CRLF.
    ASSERT_EQ(r.err.size(), head.size() + 16 + tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(0, head.size()), head);
    EXPECT_EQ(r.err.find_first_not_of("0123456789ABCDEF", head.size()), head.size() + 16) << r.err;
    EXPECT_EQ(r.err.substr(head.size() + 16), tail);
    EXPECT_EQ(Snapshot(dir_.path()), before);
  }
}

struct AnswerCase {
  Input input;
  std::string text;
  bool yes;
  int prompts;
};

// The console question: which lines on stdin answer Yes, No, or ask again.
TEST_F(ToolRun, ConsoleQuestionAnswers) {
  // Yes: an empty line, j, ja, y and yes in any case and with blanks around, and a last line
  // without newline. No: n, nein and no. Any other line asks again, including a line of 100000 j.
  // End of input, or an unknown last line without newline, counts as No.
  const AnswerCase cases[] = {
      {Input::Text, "\n", true, 1},
      {Input::Text, "j\n", true, 1},
      {Input::Text, "JA\n", true, 1},
      {Input::Text, "y\r\n", true, 1},
      {Input::Text, "Yes\n", true, 1},
      {Input::Text, "  ja  \n", true, 1},
      {Input::Text, "j", true, 1},
      {Input::Text, "n\n", false, 1},
      {Input::Text, "Nein\n", false, 1},
      {Input::Text, "NO\n", false, 1},
      {Input::Text, "vielleicht\nn\n", false, 2},
      {Input::Text, "jein\nok\n\n", true, 3},
      {Input::Text, std::string(100000, 'j') + "\nn\n", false, 2},
      {Input::Text, "vielleicht", false, 1},
      {Input::Text, "", false, 1},
      {Input::DevNull, "", false, 1},
      {Input::Closed, "", false, 1},
  };
  for (const auto& c : cases) {
    WriteBytes(Path("part.nc"), kProgram);
    const Result r = Launch(exe_, {"part.nc"}, dir_.path(), c.input, c.text);
    EXPECT_EQ(r.exit_code, 0) << c.text;
    EXPECT_EQ(r.out, "") << c.text;
    std::string prompts;
    for (int k = 0; k < c.prompts; ++k) prompts += kPrompt;
    EXPECT_EQ(r.err, prompts + (c.yes ? kWrittenSummary : kAnsweredNoSummary)) << c.text;
    // Without test mode a Yes rewrites part.nc itself and no .tax file is made.
    EXPECT_EQ(ReadBytes(Path("part.nc")), c.yes ? kRelocated : kProgram) << c.text;
    EXPECT_FALSE(fs::exists(Path("part.tax")));
  }
}

struct SettingsCase {
  std::optional<std::string> ini;  // no settings file when empty
  bool test_mode;
};

TEST_F(ToolRun, TestModeFromTheSettingsFile) {
  // Test mode is on for any nonzero number, including -1, 2, $1 and 0x1. Section and key match in
  // any case, and blanks around them are ignored. 0, a word, another key, another section or no
  // settings file leave it off.
  const SettingsCase cases[] = {
      {"[common]\ntest=1\n", true},   {"[common]\ntest=-1\n", true},
      {"[common]\ntest=2\n", true},   {"[common]\ntest=$1\n", true},
      {"[common]\ntest=0x1\n", true}, {"[Common]\r\n Test = 1 \r\n", true},
      {"[common]\ntest=0\n", false},  {"[common]\ntest=no\n", false},
      {"[common]\nother=1\n", false}, {"[other]\ntest=1\n", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    // The files left by the previous case are removed, so each case starts with only its own
    // settings.
    fs::remove(Path("ncreloc.ini"));
    fs::remove(Path("part.tax"));
    if (c.ini) WriteBytes(Path("ncreloc.ini"), *c.ini);
    WriteBytes(Path("part.nc"), kProgram);
    const Result r = Launch(exe_, {"part.nc"}, dir_.path(), Input::Text, "j\n");
    const std::string what = c.ini.value_or("<no settings file>");
    EXPECT_EQ(r.exit_code, 0) << what;
    EXPECT_EQ(r.err, std::string(kPrompt) + (c.test_mode ? kTestModeSummary : kWrittenSummary)) << what;
    // Test mode leaves the input as it was and writes the relocated program to part.tax.
    if (c.test_mode) {
      EXPECT_EQ(ReadBytes(Path("part.nc")), kProgram) << what;
      EXPECT_EQ(ReadBytes(Path("part.tax")), kRelocated) << what;
    } else {
      EXPECT_EQ(ReadBytes(Path("part.nc")), kRelocated) << what;
      EXPECT_FALSE(fs::exists(Path("part.tax"))) << what;
    }
  }
}

TEST_F(ToolRun, TestModeWritesNothingWhenTheRunWritesNothing) {
  WriteBytes(Path("ncreloc.ini"), "[common]\ntest=1\n");
  WriteBytes(Path("part.nc"), kProgram);
  WriteBytes(Path("part.tax"), "older result\r\n");
  const auto before = Snapshot(dir_.path());
  // Declined, and a call of a subroutine that no definition bears.
  EXPECT_EQ(Launch(exe_, {"part.nc"}, dir_.path(), Input::Text, "n\n").err,
            std::string(kPrompt) + kAnsweredNoSummary);
  WriteBytes(Path("unknown.nc"), "G0 X1 Y1\r\nG0 Z2\r\nSUBCALL OTHER\r\nSUBBEGIN POCKET\r\nG0 X5 Y5\r\nSUBEND\r\n");
  const auto before_unknown = Snapshot(dir_.path());
  const Result r = Launch(exe_, {"unknown.nc"}, dir_.path(), Input::Text, "j\n");
  // An undefined call ends with exit code 3 and a message whose continuation lines name the line,
  // the call and the missing subroutine; no file changes.
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.err, std::string(kPrompt) + "ncreloc: Internal Search Error (Subroutine)\n"
                   "  The call at line 3: SUBCALL OTHER names subroutine OTHER, which the program does not define.\n"
                   "  Nothing was written.\n"
                   "ncreloc: unknown.nc: Internal Search Error, nothing written\n");
  EXPECT_EQ(Snapshot(dir_.path()), before_unknown);
  // Removing unknown.nc must bring the tree back to the first snapshot, which shows the declined
  // run changed nothing either.
  fs::remove(Path("unknown.nc"));
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

// The ".tax" name: the extension replaced, or appended to a name without
// one (a point in a folder name is no extension), or the input itself.
TEST_F(ToolRun, TestModeOutputNames) {
  WriteBytes(Path("ncreloc.ini"), "[common]\ntest=1\n");
  fs::create_directory(Path("nc.old"));
  // The last point of the file name starts the extension; a point in a folder name does not count.
  // An input that already ends in .tax is overwritten itself.
  const std::pair<std::string, std::string> cases[] = {
      {"nc.old/part.v2.nc", "nc.old/part.v2.tax"},
      {"nc.old/part", "nc.old/part.tax"},
      {"part.tax", "part.tax"},
  };
  for (const auto& [input, output] : cases) {
    WriteBytes(Path(input), kProgram);
    const Result r = Launch(exe_, {input}, dir_.path(), Input::Text, "j\n");
    EXPECT_EQ(r.exit_code, 0) << input;
    EXPECT_EQ(ReadBytes(Path(output)), kRelocated) << input;
    if (input != output) {
      EXPECT_EQ(ReadBytes(Path(input)), kProgram) << input;
    }
  }
  // Had the point in "nc.old" been taken for an extension, nc.tax would have been written beside
  // the folder.
  EXPECT_FALSE(fs::exists(Path("nc.tax")));
}

TEST_F(ToolRun, LinkToAFileIsProcessedLikeTheFile) {
  fs::create_directory(Path("store"));
  WriteBytes(Path("store/part.nc"), kProgram);
  fs::create_symlink("store/part.nc", Path("link.nc"));
  // The link is followed: its target is rewritten and link.nc stays a link, and the summary names
  // the link.
  const Result r = Launch(exe_, {"link.nc"}, dir_.path(), Input::Text, "j\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, std::string(kPrompt) + "ncreloc: link.nc: 1 subroutine, 2 calls relocated, written\n");
  EXPECT_TRUE(fs::is_symlink(Path("link.nc")));
  EXPECT_EQ(ReadBytes(Path("store/part.nc")), kRelocated);
}

// A file with a second hard link is rewritten in place, while the program
// is read from a mapping of that very file: both names show the relocated
// program, byte for byte.
TEST_F(ToolRun, FileWithASecondLinkIsRewrittenInPlace) {
  WriteBytes(Path("part.nc"), kProgram);
  fs::create_hard_link(Path("part.nc"), Path("other.nc"));
  const Result r = Launch(exe_, {"part.nc"}, dir_.path(), Input::Text, "j\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, std::string(kPrompt) + kWrittenSummary);
  EXPECT_EQ(ReadBytes(Path("part.nc")), kRelocated);
  EXPECT_EQ(ReadBytes(Path("other.nc")), kRelocated);
  // A link count of 2 shows the program went into the same file, so both names still share it.
  EXPECT_EQ(fs::hard_link_count(Path("part.nc")), 2u);
}

// The tool's name decides its caption and its settings file.
TEST_F(ToolRun, RenamedToolReadsTheSettingsOfItsNewName) {
  fs::create_directory(Path("bin.d"));
  // The caption on stderr becomes "Ncreloc" for this name, and the settings file is looked for
  // beside the tool, not in the working directory.
  const fs::path renamed = Path("bin.d/NCReloc.Tool");
  fs::rename(exe_, renamed);
  WriteBytes(Path("bin.d/NCReloc.ini"), "[common]\ntest=1\n");
  WriteBytes(Path("part.nc"), kProgram);
  EXPECT_EQ(Launch(renamed, {"missing.nc"}, dir_.path()).err,
            "Ncreloc: File (missing.nc) does not exists\n");
  // An empty line answers Yes, and the test mode set in NCReloc.ini sends the output to part.tax.
  const Result r = Launch(renamed, {"part.nc"}, dir_.path(), Input::Text, "\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadBytes(Path("part.nc")), kProgram);
  EXPECT_EQ(ReadBytes(Path("part.tax")), kRelocated);
}

// A file that is there but may not be read: the open fails after the
// existence check.  Root reads everything, so the tool runs as nobody then.
TEST_F(ToolRun, UnreadableFileEndsInTheOpenErrorBox) {
  WriteBytes(Path("part.nc"), kProgram);
  fs::permissions(Path("part.nc"), fs::perms::none);
  std::vector<std::string> args{"part.nc"};
  fs::path runner = exe_;
  const bool as_nobody = geteuid() == 0;
  // Root may read a file with no permissions, so the tool is started as nobody through setpriv
  // instead.
  if (as_nobody) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed to drop root";
    runner = "/usr/bin/setpriv";
    args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", exe_.string(), "part.nc"};
    // nobody runs the copy in the test's folder, not the build's binary.
    fs::permissions(exe_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  const Result r = Launch(runner, args, dir_.path(), Input::Text, "j\n", as_nobody);
  // If setpriv itself failed, its name shows in stderr and the test is skipped rather than failed.
  if (r.err.find("setpriv") != std::string::npos) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  const std::string head = "Anwendungsfehler: Exception EFOpenError in Modul ncreloc bei ";
  // The open error names the file's absolute path.
  const std::string tail = ".\nDatei " + Path("part.nc").string() +
                           " kann nicht geöffnet werden. Permission denied.\n";
  ASSERT_EQ(r.err.size(), head.size() + 16 + tail.size()) << r.err;
  EXPECT_EQ(r.err.substr(0, head.size()), head);
  EXPECT_EQ(r.err.substr(head.size() + 16), tail);
  // Read permission is given back so the file can be checked to be unchanged.
  fs::permissions(Path("part.nc"), fs::perms::owner_read);
  EXPECT_EQ(ReadBytes(Path("part.nc")), kProgram);
}

// The tool run as nobody reads its sanitizer's suppressions file itself, and
// the source tree may lie in a folder only its owner may enter: the file
// named to that run is one nobody may read, the other options unchanged.
TEST(ChildAsAnotherUser, SuppressionsFileNamedIsOneItMayRead) {
  TempDir private_dir;
  // The folder is open to its owner only, so another user cannot reach the file inside it.
  fs::permissions(private_dir.path(), fs::perms::owner_all);
  WriteBytes(private_dir / "lsan.supp", "leak:RunProgram\n");
  const std::string head = "LSAN_OPTIONS=suppressions=", tail = ":print_suppressions=0";
  const std::string entry = ForAnotherUser(head + (private_dir / "lsan.supp").string() + tail);
  ASSERT_GT(entry.size(), head.size() + tail.size()) << entry;
  EXPECT_EQ(entry.substr(0, head.size()), head);
  EXPECT_EQ(entry.substr(entry.size() - tail.size()), tail);
  const std::string named = entry.substr(head.size(), entry.size() - head.size() - tail.size());
  // The rewritten entry must name a path outside the private folder, with the same contents,
  // readable through InChild.
  EXPECT_EQ(named.find(private_dir.path().string()), std::string::npos) << named;
  EXPECT_EQ(InChild([&] { return ReadBytes(named); }), "leak:RunProgram\n") << named;
}

}  // namespace

namespace {

// Which files the tool opens, in order (its libraries and /proc left out).
std::vector<std::string> OpenedFiles(const std::string& trace, const std::string& dir) {
  // Each "open" in the trace (openat too) is taken with the first quoted name after it. Names
  // inside dir become relative, and any other absolute name, such as a library or /proc, is
  // skipped.
  std::vector<std::string> names;
  std::size_t pos = 0;
  while ((pos = trace.find("open", pos)) != std::string::npos) {
    const std::size_t quote = trace.find('"', pos);
    const std::size_t end = quote == std::string::npos ? quote : trace.find('"', quote + 1);
    const std::size_t line_end = trace.find('\n', pos);
    // A trace line with no quoted name ends the scan; so does a quote found only on a later line.
    if (end == std::string::npos || quote > line_end) break;
    std::string name = trace.substr(quote + 1, end - quote - 1);
    // dir plus the following slash is stripped.
    if (name.rfind(dir, 0) == 0) name = name.substr(dir.size() + 1);
    if (name.rfind("/", 0) != 0) names.push_back(name);
    pos = end;
  }
  return names;
}

// The settings file is read only once the program file is known to be
// there, and before the program is loaded: once for each of its two values.
TEST_F(ToolRun, SettingsAreReadAfterTheChecksAndBeforeTheLoad) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  WriteBytes(Path("part.nc"), "G0 X1 Y1\r\n");
  const std::string trace = (dir_ / "trace.txt").string();
  // With no argument or a missing file, nothing of the folder is opened. For part.nc the settings
  // file is opened three times before the program file.
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{}, {}},
      {{"missing.nc"}, {}},
      {{"part.nc"}, {"ncreloc.ini", "ncreloc.ini", "ncreloc.ini", "part.nc"}},
  };
  for (const auto& [args, opened] : cases) {
    // -f follows the tool's children, -qq keeps strace's own notes out, and only open and openat
    // are written to the trace file.
    std::vector<std::string> strace_args{"-f", "-qq", "-e", "trace=open,openat", "-o", trace,
                                         exe_.string()};
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    const Result r = Launch("/usr/bin/strace", strace_args, dir_.path());
    // A failed strace run or a missing trace means tracing is not allowed here, so the test is
    // skipped.
    if (r.exit_code != 0 || !fs::exists(trace)) GTEST_SKIP() << "strace cannot trace here: " << r.err;
    EXPECT_EQ(OpenedFiles(ReadBytes(trace), dir_.path().string()), opened) << r.err;
  }
}

}  // namespace
