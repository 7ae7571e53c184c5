// Loading and saving NC program files on disk: encodings through real files,
// the open errors, and what a save keeps of the file it replaces.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/errors.h"
#include "text/line_list.h"
#include "text/program_file.h"
#include "base/utf8.h"
#include "os/file_system.h"
#include "file_test_support.h"
#include "test_support.h"

using namespace ncreloc;

namespace fs = std::filesystem;

namespace {

bool StartsWithSubBegin(std::u16string_view line) {
  return line.size() >= 8 && (line.substr(0, 8) == u"SUBBEGIN" || line.substr(0, 8) == u"subbegin" ||
                              line.substr(0, 8) == u"SubBegin");
}

// A program is read once without being kept, to see whether it may hold a
// definition at all: "no" must be certain, anything unusual is a "maybe".
TEST(ProgramFile, ProgramsWithoutADefinitionAreFoundWithoutLoading) {
  const std::string block(256 << 10, 'x');
  std::string long_main;
  for (int i = 0; long_main.size() < 700'000; ++i) long_main += "N" + std::to_string(i) + " G1 X\xE4 Y2\r\n";
  std::string long_utf8 = "\xEF\xBB\xBF";
  for (int i = 0; long_utf8.size() < 700'000; ++i) long_utf8 += "G1 X\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\n";
  struct Case {
    const char* what;
    std::string bytes;
    bool may;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"plain program", "G0 X1 Y1\r\nM30\r\n", false},
      {"a definition", "G0 X1\r\nSUBBEGIN P1\r\n", true},
      {"a definition in lower case, no last break", "G0 X1\nsubbegin P1", true},
      {"after CR CR LF and LF CR", "G0\r\r\n\n\rSubBegin P1\r\n", true},
      {"a blank before the keyword", "G0\r\n SUBBEGIN P1\r\n", false},
      {"keyword cut short, and S lines", "SUBBEGI\r\nS1000 M3\r\nSUBCALL P1\r\n", false},
      {"UTF-8 with a definition", "\xEF\xBB\xBFG0 X\xC3\xA4\r\nSUBBEGIN A\r\n", true},
      {"UTF-8 without one", "\xEF\xBB\xBFG0 X\xC3\xA4\r\n(\xE2\x82\xAC)\r\n", false},
      {"UTF-8 not well-formed", "\xEF\xBB\xBFG0 X\xC3\r\n", true},
      {"UTF-8 cut at the end", "\xEF\xBB\xBFG0 X\xE2\x82", true},
      {"UTF-16: always a maybe", std::string("\xFF\xFEG\0" "0\0\r\0\n\0", 10), true},
      {"a definition behind blocks of text", long_main + "SUBBEGIN P1\r\n", true},
      {"a definition cut by a block's end", block.substr(0, (256 << 10) - 13) + "\r\nSUBBEGIN P1\r\n", true},
      {"CR LF cut by a block's end", block.substr(0, (256 << 10) - 1) + "\r\nSUBBEGIN P1\r\n", true},
      {"no definition behind blocks of text", long_main, false},
      {"UTF-8 characters across block ends", long_utf8, false},
      {"a line too long to be sure of", "(" + block + ")\r\n", true},
      {"a line too long, but not a keyword line", "G" + block + "\r\n", false},
  };
  TempDir dir;
  const auto path = dir / "part.nc";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.bytes);
    EXPECT_EQ(MayHoldLineStartingWith(path.string(), u"SUBBEGIN", StartsWithSubBegin), c.may);
  }
  EXPECT_TRUE(MayHoldLineStartingWith((dir / "missing.nc").string(), u"SUBBEGIN", StartsWithSubBegin));
}

// The look without loading agrees with loading and looking on programs
// built from the pieces that matter: lines that start with S or not, every
// kind of line break, characters outside ASCII, and sizes that put line
// starts on every position of a block.
TEST(ProgramFile, LookWithoutLoadingAgreesWithTheLoad) {
  const char* pieces[] = {"SUBBEGIN P1", "subbegin", "SUBBEGI", " SUBBEGIN", "S1000", "G0 X1",
                          "\xE4SUBBEGIN", "(SUBBEGIN)", "", "N10 SUBBEGIN"};
  const char* breaks[] = {"\r\n", "\n", "\r", "\r\r\n"};
  std::mt19937 rng(5);
  TempDir dir;
  const auto path = dir / "part.nc";
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int filler = static_cast<int>(rng() % 300'000);
    if (round % 3 == 0) bytes = std::string(static_cast<std::size_t>(filler), 'x') + "\n";
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < count; ++k) {
      // Mostly pieces without a definition, so that both answers come up.
      const std::size_t piece = rng() % 3 == 0 ? rng() % std::size(pieces) : 3 + rng() % (std::size(pieces) - 3);
      bytes += pieces[piece];
      if (k + 1 < count || rng() % 2 == 0) bytes += breaks[rng() % std::size(breaks)];
    }
    WriteBytes(path, bytes);
    LineList list;
    LoadFromFile(list, path.string());
    bool holds = false;
    std::u16string scratch;
    for (int i = 0; i < list.Count() && !holds; ++i) holds = StartsWithSubBegin(list.Get(i, scratch));
    ASSERT_EQ(MayHoldLineStartingWith(path.string(), u"SUBBEGIN", StartsWithSubBegin), holds)
        << "round " << round;
  }
}

TEST(ProgramFile, LoadAndSaveKeepTheBytesOfEveryEncoding) {
  const std::string files[] = {
      "",
      "G0 X1 Y2\r\nM30\r\n",
      "\xEF\xBB\xBFN10 G0 X\xC3\xA4\r\n",
      std::string("\xFF\xFEG\0" "0\0\r\0\n\0", 10),
      std::string("\xFE\xFF\0G\0" "0\0\r\0\n", 10),
      std::string("no mark \x80\x81\x8D\x8F\x90\x9D\xFF\0 byte\r\n", 23),
  };
  TempDir dir;
  const auto path = dir / "part.nc";
  for (const auto& bytes : files) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    WriteBytes(path, bytes);
    LineList list;
    LoadFromFile(list, path.string());
    LineList from_bytes;
    from_bytes.LoadFromBytes(bytes);
    EXPECT_EQ(list.Count(), from_bytes.Count());
    EXPECT_EQ(list.Encoding(), from_bytes.Encoding());
    SaveToFile(list, path.string());
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"part.nc"});
  }
  // Line breaks come out as CR LF; a file grows past the decoding blocks and
  // the chunks of the save.
  std::string big;
  for (int i = 0; i < 300'000; ++i) big += "N" + std::to_string(i) + " G1 X12.345 Y-67.89\n";
  WriteBytes(path, big);
  LineList list;
  LoadFromFile(list, path.string());
  ASSERT_EQ(list.Count(), 300'000);
  SaveToFile(list, path.string());
  std::string expected;
  for (char c : big) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(ReadBytes(path) == expected);
}

TEST(ProgramFile, LoadErrorsNameTheAbsolutePathAndTheCause) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  WriteBytes(dir / "secret.nc", "G0 X1\r\n");
  fs::permissions(dir / "secret.nc", fs::perms::owner_write);
  const std::string abs = dir.path().string();
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {abs + "/missing.nc", "EFOpenError: Datei " + abs + "/missing.nc kann nicht geöffnet werden. No such file or directory"},
      {abs + "/nofolder/x.nc", "EFOpenError: Datei " + abs + "/nofolder/x.nc kann nicht geöffnet werden. No such file or directory"},
      {abs + "/folder", "EFOpenError: Datei " + abs + "/folder kann nicht geöffnet werden. Is a directory"},
  };
  for (const auto& c : cases) {
    LineList list;
    EXPECT_EQ(ErrorOf([&] { LoadFromFile(list, c.path); }), c.expected);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(ErrorOf([&] { ReadWholeFile(c.path); }), c.expected);
  }
  EXPECT_EQ(InChild([&] {
              LineList list;
              return ErrorOf([&] { LoadFromFile(list, abs + "/secret.nc"); });
            }),
            "EFOpenError: Datei " + abs + "/secret.nc kann nicht geöffnet werden. Permission denied");

  // A relative name is shown made absolute against the current directory.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  LineList list;
  const std::string relative = ErrorOf([&] { LoadFromFile(list, "./folder/../gone.nc"); });
  fs::current_path(cwd);
  EXPECT_EQ(relative, "EFOpenError: Datei " + abs + "/gone.nc kann nicht geöffnet werden. No such file or directory");
}

TEST(ProgramFile, SaveKeepsLinksPermissionsAndOwner) {
  TempDir dir;
  WriteBytes(dir / "part.nc", "G0 X1\r\n");
  fs::permissions(dir / "part.nc", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("part.nc", dir / "link.nc");
  LineList list;
  list.LoadFromBytes("G0 X2\r\n");

  // Through a symbolic link: the file it points to is replaced, the link stays.
  SaveToFile(list, (dir / "link.nc").string());
  EXPECT_TRUE(fs::is_symlink(dir / "link.nc"));
  EXPECT_EQ(ReadBytes(dir / "part.nc"), "G0 X2\r\n");
  EXPECT_EQ(fs::status(dir / "part.nc").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A file with a second name is rewritten in place: both names see the new text.
  fs::create_hard_link(dir / "part.nc", dir / "other.nc");
  struct stat before {}, after {};
  stat((dir / "part.nc").c_str(), &before);
  list.Put(0, u"G0 X333.25");
  SaveToFile(list, (dir / "part.nc").string());
  stat((dir / "part.nc").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(ReadBytes(dir / "other.nc"), "G0 X333.25\r\n");
  list.Put(0, u"G0");  // shorter: the old tail is cut off
  SaveToFile(list, (dir / "other.nc").string());
  EXPECT_EQ(ReadBytes(dir / "part.nc"), "G0\r\n");
  fs::remove(dir / "other.nc");

  if (geteuid() == 0) {
    // Root may keep a file's owner.
    const passwd* pw = getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    ASSERT_EQ(chown((dir / "part.nc").c_str(), pw->pw_uid, pw->pw_gid), 0);
    SaveToFile(list, (dir / "part.nc").string());
    stat((dir / "part.nc").c_str(), &after);
    EXPECT_EQ(after.st_uid, pw->pw_uid);
    EXPECT_EQ(after.st_gid, pw->pw_gid);
  }

  // A link to a file not yet there: the file is made where the link points.
  fs::create_directory(dir / "store");
  fs::create_symlink("store/made.tax", dir / "pending.tax");
  SaveToFile(list, (dir / "pending.tax").string());
  EXPECT_TRUE(fs::is_symlink(dir / "pending.tax"));
  EXPECT_EQ(ReadBytes(dir / "store" / "made.tax"), "G0\r\n");
  fs::remove_all(dir / "store");
  fs::remove(dir / "pending.tax");

  // A new file gets the permissions the user's mask allows.
  const mode_t mask = umask(022);
  SaveToFile(list, (dir / "new.tax").string());
  umask(mask);
  EXPECT_EQ(fs::status(dir / "new.tax").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"link.nc", "new.tax", "part.nc"}));
}

}  // namespace
