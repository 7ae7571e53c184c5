// Programs read from a file mapping: the same lines, bytes and saves as the
// same bytes read into memory, replaced lines beside a read-only text, a save
// over the very file the text is read from, and a file that another program
// shortens while the tool reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/errors.h"
#include "os/file_map.h"
#include "text/line_list.h"
#include "text/program_file.h"
#include "file_test_support.h"
#include "test_support.h"

using namespace ncreloc;

namespace fs = std::filesystem;

namespace {

const std::string kUtf8Mark = "\xEF\xBB\xBF";

// UTF-16 LE with its mark.
template <class Char>
std::string Utf16(std::basic_string_view<Char> text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * text.size());
  for (Char c : text) {
    const auto unit = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c));
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
std::string Utf16(const char16_t* text) { return Utf16(std::u16string_view(text)); }

// Some MB of milling blocks ending in every kind of line break.
std::string Blocks(std::size_t size) {
  const char* breaks[] = {"\r\n", "\n", "\r", "\r\r\n"};
  std::string text;
  text.reserve(size + 64);
  for (int n = 0; text.size() < size; ++n) {
    text += "N" + std::to_string(n) + " G1 X" + std::to_string(n % 977) + ".5 Y-2";
    text += breaks[n % 4];
  }
  return text;
}

// The first line in which the two lists differ, in the order given, or -1.
int FirstDifference(const LineList& a, const LineList& b, const std::vector<int>& order) {
  std::u16string scratch_a, scratch_b;
  for (int i : order) {
    if (a.Get(i, scratch_a) != b.Get(i, scratch_b)) return i;
    if (a.HoldsBytes() && a.Bytes(i) != b.Bytes(i)) return i;
  }
  return -1;
}

// Every line in order, then jumps back and forth across the whole program,
// as the tool-path check reads a subroutine's body from its calls.
std::vector<int> ReadingOrder(int count) {
  std::vector<int> order;
  for (int i = 0; i < count; ++i) order.push_back(i);
  for (int k = 0; k < count && k < 2'000; ++k) {
    order.push_back(static_cast<int>((static_cast<long long>(k) * 7'919'993) % count));
  }
  return order;
}

struct MappedCase {
  const char* what;
  std::string bytes;
  bool mapped;  // read from a mapping, not into memory
};

TEST(MappedProgram, ReadsAsTheSameBytesInMemory) {
  // Longer than all the windows of a mapped text that the list keeps in
  // memory together, and a program that crosses them many times.
  const std::string long_line(26u << 20, 'x');
  const std::string blocks = Blocks(28u << 20);
  const MappedCase cases[] = {
      {"empty", "", false},
      {"CR LF", "G0 X1\r\nG1 Y2\r\n", true},
      {"LF, no break at the end", "A\nB", true},
      {"CR", "A\rB\r", true},
      {"CR CR LF, LF CR", "A\r\r\nB\n\rC", true},
      {"only line breaks", "\r\n\n\r", true},
      {"bytes beyond ASCII", std::string("X\xE4\x80\xFF\0Y\r\n", 8), true},
      {"UTF-8 mark only", kUtf8Mark, true},
      {"UTF-8", kUtf8Mark + "G0 X\xC3\xA4\r\n\xE2\x82\xAC\n\xF0\x9F\x98\x80", true},
      {"UTF-16 LE mark only", "\xFF\xFE", true},
      {"UTF-16 LE", Utf16(u"G0 X1\r\nA\r\r\nB\n\u20AC\U0001F600"), true},
      {"UTF-16 LE, odd last byte", Utf16(u"A\r\nB") + "x", true},
      {"UTF-16 BE", std::string("\xFE\xFF\0A\0\r\0\n", 8), false},
      {"a line longer than the windows", "G0\r\n" + long_line + "\r\nM30\r\n", true},
      {"lines across windows", blocks, true},
      {"UTF-8 lines across windows", kUtf8Mark + blocks, true},
      {"UTF-16 LE lines across windows", Utf16(std::string_view(blocks).substr(0, 14u << 20)), true},
  };
  TempDir dir;
  const auto path = dir / "part.nc";
  for (const MappedCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.bytes);
    LineList mapped;
    LoadFromFile(mapped, path.string());
    EXPECT_EQ(mapped.Mapping() != nullptr, c.mapped);
    LineList read;
    read.LoadFromBytes(c.bytes);
    EXPECT_EQ(mapped.Encoding(), read.Encoding());
    EXPECT_EQ(mapped.HoldsBytes(), read.HoldsBytes());
    ASSERT_EQ(mapped.Count(), read.Count());
    EXPECT_EQ(FirstDifference(mapped, read, ReadingOrder(read.Count())), -1);
    EXPECT_TRUE(mapped.SaveToBytes() == read.SaveToBytes());
  }
}

// A mapped text is read-only: replaced lines, longer or shorter, go beside
// it, and the file stays as it was.
TEST(MappedProgram, ReplacedLinesLeaveTheFileAlone) {
  const std::string text = "G0 X1 Y2\r\nAB\nC\r\nlast";
  struct Step {
    int index;
    std::u16string text;
  };
  const Step steps[] = {
      {1, u"A"}, {1, u"ABCDEFGH"}, {1, u"ABC"}, {0, u"G0 X10.5 Y2.25"}, {2, u""},
      {3, u"last line longer"}, {2, std::u16string(70'000, u'Q')}, {2, u"CCC"},
  };
  TempDir dir;
  const auto path = dir / "part.nc";
  for (const std::string& bytes : {text, kUtf8Mark + text, Utf16(std::string_view(text))}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    WriteBytes(path, bytes);
    LineList mapped;
    LoadFromFile(mapped, path.string());
    ASSERT_NE(mapped.Mapping(), nullptr);
    LineList read;
    read.LoadFromBytes(bytes);
    for (const Step& s : steps) {
      mapped.Put(s.index, s.text);
      read.Put(s.index, s.text);
      ASSERT_EQ(FirstDifference(mapped, read, ReadingOrder(read.Count())), -1) << s.index;
    }
    // A line given as a view of another line of the list.
    std::u16string scratch;
    mapped.Put(3, mapped.Get(1, scratch));
    read.Put(3, read.Get(1, scratch));
    EXPECT_EQ(FirstDifference(mapped, read, ReadingOrder(read.Count())), -1);
    // A copy shares the text, not the replaced lines.
    LineList copy = mapped;
    copy.Put(0, u"copy");
    EXPECT_EQ(mapped.Text(0), read.Text(0));
    EXPECT_EQ(mapped.SaveToBytes(), read.SaveToBytes());
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

// A file with a second name is rewritten in place: the new text is made
// whole before the old bytes it is read from are overwritten.  The first line
// grows, so that every later byte moves further into the file.
TEST(MappedProgram, SavedInPlaceOverTheFileItIsReadFrom) {
  TempDir dir;
  const std::string bytes = Blocks(3u << 20);
  WriteBytes(dir / "part.nc", bytes);
  fs::create_hard_link(dir / "part.nc", dir / "other.nc");
  LineList mapped;
  LoadFromFile(mapped, (dir / "part.nc").string());
  ASSERT_NE(mapped.Mapping(), nullptr);
  LineList read;
  read.LoadFromBytes(bytes);
  const std::u16string longer = mapped.Text(0) + std::u16string(5000, u' ');
  mapped.Put(0, longer);
  read.Put(0, longer);
  struct stat before {}, after {};
  stat((dir / "part.nc").c_str(), &before);
  SaveToFile(mapped, (dir / "part.nc").string());
  stat((dir / "part.nc").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(ReadBytes(dir / "other.nc") == read.SaveToBytes());
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"other.nc", "part.nc"}));
}

// Another program shortens the file after the load: the lines past its new
// end read as zeros instead of ending the tool, and no save writes them.
TEST(MappedProgram, FileShortenedWhileReadIsNeverWritten) {
  struct Case {
    const char* what;
    const char* target;
    bool second_name;  // the target has a second name: rewritten in place
  };
  const Case cases[] = {
      {"replaced by a new file", "part.nc", false},
      {"rewritten in place", "part.nc", true},
      {"another file", "part.tax", false},
  };
  const std::string bytes = Blocks(1u << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto path = dir / "part.nc";
    WriteBytes(path, bytes);
    if (c.second_name) fs::create_hard_link(path, dir / "other.nc");
    LineList mapped;
    LoadFromFile(mapped, path.string());
    ASSERT_NE(mapped.Mapping(), nullptr);
    const int count = mapped.Count();
    ASSERT_EQ(truncate(path.c_str(), 1000), 0);
    std::u16string scratch;
    std::size_t units = 0;
    for (int i = 0; i < count; ++i) units += mapped.Get(i, scratch).size();
    EXPECT_GT(units, 0u);
    const auto names = Names(dir.path());
    EXPECT_EQ(ErrorOf([&] { SaveToFile(mapped, (dir / c.target).string()); }),
              "EFOpenError: Datei " + path.string() +
                  " kann nicht geöffnet werden. File changed while it was read");
    EXPECT_EQ(ReadBytes(path), bytes.substr(0, 1000));
    EXPECT_EQ(Names(dir.path()), names);
  }
}

// The guard against a shortened file takes only the faults in the mappings
// it made: any other bus error ends the program as it always did.
TEST(MappedProgram, OtherBusErrorsKeepTheirAction) {
  TempDir dir;
  WriteBytes(dir / "part.nc", "G0 X1\r\n");
  WriteBytes(dir / "other.bin", std::string(3 * 4096, 'x'));
  // Killed by the signal, or, under a sanitizer, ended by its report: never
  // past the read, nor stopped in the set-up (status 2).
  const auto ends_abnormally = [](int status) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
           (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2);
  };
  EXPECT_EXIT(
      {
        const auto map = FileMap::Open((dir / "part.nc").string());
        const int fd = open((dir / "other.bin").c_str(), O_RDONLY);
        const auto* p = static_cast<const volatile char*>(mmap(nullptr, 3 * 4096, PROT_READ, MAP_PRIVATE, fd, 0));
        if (map == nullptr || p == MAP_FAILED || truncate((dir / "other.bin").c_str(), 10) != 0) _exit(2);
        [[maybe_unused]] const char c = p[2 * 4096];
        _exit(0);
      },
      ends_abnormally, "");
  EXPECT_EXIT(
      {
        const auto map = FileMap::Open((dir / "part.nc").string());
        if (map == nullptr) _exit(2);
        raise(SIGBUS);
        _exit(0);
      },
      ends_abnormally, "");
}

}  // namespace
