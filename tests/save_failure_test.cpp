// A save that fails never destroys the NC program: every failure leaves the
// file it was to replace byte for byte as it was, and no temporary file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file_test_support.h"
#include "base/errors.h"
#include "text/line_list.h"
#include "text/program_file.h"
#include "os/file_system.h"
#include "test_support.h"

using namespace ncreloc;

namespace fs = std::filesystem;

namespace {

const std::string kOriginal = "G0 X1 Y1\r\nOLD CONTENT\r\n";

LineList NewContent(int lines = 100) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "N" + std::to_string(i) + " G1 X12.345 Y-67.89 F1200\r\n";
  LineList list;
  list.LoadFromBytes(text);
  return list;
}

bool Chattr(const fs::path& p, const char* flag) {
  const std::string cmd = std::string("chattr ") + flag + " '" + p.string() + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

ino_t Inode(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_ino;
}

TEST(SaveFailure, TargetThatCannotBeWrittenIsLeftAsItWas) {
  struct Case {
    const char* what;
    std::function<bool(const fs::path& dir)> setup;  // false: not possible here
    std::string target;
    bool as_user;
    std::string os_text;
  };
  const Case cases[] = {
      {"read-only file",
       [](const fs::path& dir) {
         fs::permissions(dir, fs::perms::all);
         fs::permissions(dir / "part.nc", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return true;
       },
       "part.nc", true, "Permission denied"},
      {"read-only file, saved by root",
       [](const fs::path& dir) {
         fs::permissions(dir / "part.nc", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return true;
       },
       "part.nc", false, "Permission denied"},
      {"immutable file", [](const fs::path& dir) { return Chattr(dir / "part.nc", "+i"); }, "part.nc",
       false, "Operation not permitted"},
      {"folder without new files, no target",
       [](const fs::path& dir) {
         fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
         return true;
       },
       "part.tax", true, "Permission denied"},
      {"missing folder", [](const fs::path&) { return true; }, "gone/part.tax", false,
       "No such file or directory"},
      {"a directory", [](const fs::path& dir) { return fs::create_directory(dir / "sub.nc"); }, "sub.nc",
       false, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir / "part.nc", kOriginal);
    if (!c.setup(dir.path())) {
      std::cout << "[  SKIPPED ] " << c.what << ": not possible on this machine\n";
      continue;
    }
    const auto before = Names(dir.path());
    const fs::path target = dir / c.target;
    const std::string error = InChild(
        [&] { return ErrorOf([&] { SaveToFile(NewContent(), target.string()); }); }, c.as_user);
    Chattr(dir / "part.nc", "-i");
    EXPECT_EQ(error, "EFCreateError: Datei \"" + target.lexically_normal().string() +
                         "\" kann nicht erstellt werden. " + c.os_text);
    EXPECT_EQ(ReadBytes(dir / "part.nc"), kOriginal);
    EXPECT_EQ(Names(dir.path()), before);
  }
}

// Where the folder takes no new file but the file itself may be written, the
// file is rewritten in place.
TEST(SaveFailure, FolderWithoutNewFilesRewritesTheFileInPlace) {
  const std::string expected = NewContent().SaveToBytes();
  for (bool immutable_folder : {false, true}) {
    SCOPED_TRACE(immutable_folder ? "immutable folder" : "read-only folder");
    TempDir dir;
    WriteBytes(dir / "part.nc", kOriginal);
    const ino_t inode = Inode(dir / "part.nc");
    bool as_user = true;
    if (immutable_folder) {
      if (!Chattr(dir.path(), "+i")) continue;
      as_user = false;
    } else {
      fs::permissions(dir / "part.nc", fs::perms::all);
      fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    const std::string error = InChild(
        [&] { return ErrorOf([&] { SaveToFile(NewContent(), (dir / "part.nc").string()); }); }, as_user);
    Chattr(dir.path(), "-i");
    EXPECT_EQ(error, "ok");
    EXPECT_TRUE(ReadBytes(dir / "part.nc") == expected);
    EXPECT_EQ(Inode(dir / "part.nc"), inode);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"part.nc"});
  }
}

// A write that fails part-way (here: the file size limit, as on a full disk).
// The second case fails in the middle of a save of many chunks.
TEST(SaveFailure, WriteErrorLeavesTheOriginalAndNoTemporaryFile) {
  struct Case {
    const char* name;
    int lines;
    rlim_t limit;
  };
  // "linked.nc" is a second name of part.nc: that file is rewritten in place.
  for (const Case& c : {Case{"part.nc", 1000, 1000}, Case{"new.tax", 400'000, 5'000'000},
                        Case{"linked.nc", 1000, 1000}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "part.nc", kOriginal);
    const bool linked = std::string(c.name) == "linked.nc";
    if (linked) fs::create_hard_link(dir / "part.nc", dir / "linked.nc");
    const LineList content = NewContent(c.lines);
    const std::string error = InChild(
        [&] {
          std::signal(SIGXFSZ, SIG_IGN);
          rlimit limit{c.limit, c.limit};
          setrlimit(RLIMIT_FSIZE, &limit);
          return ErrorOf([&] { SaveToFile(content, (dir / c.name).string()); });
        },
        false);
    EXPECT_EQ(error, "EWriteError: Stream-Schreibfehler");
    EXPECT_EQ(ReadBytes(dir / "part.nc"), kOriginal);
    const std::vector<std::string> names =
        linked ? std::vector<std::string>{"linked.nc", "part.nc"} : std::vector<std::string>{"part.nc"};
    EXPECT_EQ(Names(dir.path()), names);
  }
}

TEST(SaveFailure, UncommittedSaveLeavesNoTrace) {
  TempDir dir;
  WriteBytes(dir / "part.nc", kOriginal);
  {
    OutputFile file((dir / "part.nc").string());
    file.Write("new", 3);
    EXPECT_EQ(Names(dir.path()).size(), 2u);  // the temporary file beside it
    EXPECT_EQ(Names(dir.path())[0].rfind(".part.nc.ncreloc-", 0), 0u);
  }
  EXPECT_EQ(ReadBytes(dir / "part.nc"), kOriginal);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"part.nc"});
}

// ---------------------------------------------------------------------------
// The built tool, failing at a chosen point of its save.

// A main program that calls one pocket, padded so that its save takes many writes.
std::string Program() {
  std::string text = "G0 X10 Y20\r\nG0 Z2\r\nSUBCALL POCKET\r\nM30\r\nSUBBEGIN POCKET\r\nG0 X5 Y5\r\n";
  for (int i = 0; i < 2000; ++i) text += "G1 X" + std::to_string(i) + ".5 Y7\r\n";
  return text + "SUBEND\r\n";
}

struct ToolRun {
  int status;  // exit code, or 128 + signal
  std::string err;
};

// Runs the tool from a copy beside the program (no settings file: normal
// mode), answering its question with Yes, behind a command prefix.
ToolRun RunTool(const TempDir& dir, const std::string& prefix) {
  fs::copy_file(NCRELOC_BINARY, dir / "ncreloc", fs::copy_options::overwrite_existing);
  WriteBytes(dir / "answer", "j\n");
  // A write beyond a file size limit fails with EFBIG instead of ending the process.
  const std::string cmd = "cd '" + dir.path().string() + "' && export NCRELOC_DIALOGS=console && (trap '' XFSZ; " +
                          prefix + " ./ncreloc part.nc) < answer 2> stderr.txt";
  const int raw = std::system(cmd.c_str());
  ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), ReadBytes(dir / "stderr.txt")};
  fs::remove(dir / "ncreloc");
  fs::remove(dir / "answer");
  fs::remove(dir / "stderr.txt");
  return run;
}

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(SaveFailureOfTheTool, ErrorBoxExitOneAndTheProgramIntact) {
  if (!fs::exists(NCRELOC_BINARY)) GTEST_SKIP() << "the tool is not built";
  const std::string strace = "strace -f -qq -o /dev/null ";
  const std::string renames = "rename,renameat,renameat2";
  struct Case {
    const char* what;
    const char* needs;
    std::string prefix;
    std::string box;  // what follows "Exception " in the box
  };
  const Case cases[] = {
      {"immutable file", "chattr", "", "EFCreateError"},
      {"file size limit", "prlimit", "prlimit --fsize=10000", "EWriteError"},
      {"disk error on fsync", "strace", strace + "-e trace=fsync -e inject=fsync:error=EIO:when=1", "EWriteError"},
      {"rename refused", "strace",
       strace + "-e trace=" + renames + " -e inject=" + renames + ":error=EACCES", "EFCreateError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!HaveTool(c.needs)) {
      std::cout << "[  SKIPPED ] " << c.what << ": no " << c.needs << "\n";
      continue;
    }
    TempDir dir;
    WriteBytes(dir / "part.nc", Program());
    if (std::string(c.what) == "immutable file" && !Chattr(dir / "part.nc", "+i")) continue;
    const ToolRun run = RunTool(dir, c.prefix);
    Chattr(dir / "part.nc", "-i");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Anwendungsfehler: Exception " + c.box + " in Modul ncreloc bei "), std::string::npos)
        << run.err;
    if (c.box == "EWriteError") {
      EXPECT_NE(run.err.find("\nStream-Schreibfehler.\n"), std::string::npos) << run.err;
    } else {
      const std::string os = std::string(c.what) == "immutable file" ? "Operation not permitted" : "Permission denied";
      EXPECT_NE(run.err.find("\nDatei \"" + (dir / "part.nc").string() + "\" kann nicht erstellt werden. " + os + ".\n"),
                std::string::npos)
          << run.err;
    }
    EXPECT_TRUE(ReadBytes(dir / "part.nc") == Program());
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"part.nc"});
  }
}

// Killed just before the new file takes the old one's place: the program is
// whole, and the complete new text waits in a recognisable temporary file.
TEST(SaveFailureOfTheTool, KilledSaveLeavesOldOrNewNeverAMix) {
  if (!fs::exists(NCRELOC_BINARY)) GTEST_SKIP() << "the tool is not built";
  if (!HaveTool("strace")) GTEST_SKIP() << "no strace";
  const std::string renames = "rename,renameat,renameat2";
  TempDir dir;
  WriteBytes(dir / "part.nc", Program());
  const ToolRun killed =
      RunTool(dir, "strace -f -qq -o /dev/null -e trace=" + renames + " -e inject=" + renames + ":signal=KILL");
  EXPECT_NE(killed.status, 0);
  EXPECT_TRUE(ReadBytes(dir / "part.nc") == Program());
  const auto names = Names(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].rfind(".part.nc.ncreloc-", 0), 0u) << names[0];
  const std::string left = ReadBytes(dir / names[0]);
  fs::remove(dir / names[0]);

  // Killed after the rename (at the folder's flush): the new text is in place.
  const ToolRun late = RunTool(dir, "strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:signal=KILL:when=2");
  EXPECT_NE(late.status, 0);
  EXPECT_TRUE(ReadBytes(dir / "part.nc") == left);
  EXPECT_NE(left.find("G0 X0 Y0"), std::string::npos);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"part.nc"});
}

}  // namespace
