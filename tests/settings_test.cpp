/*
 * Tests how integers are parsed from settings text and how one integer is read from an INI
 * settings file. ParseIniInteger is checked against a table of texts and expected values, where
 * any text that is not an integer must give back the fallback. SettingsFile is checked by writing
 * each content case to the same temporary file and reading key test of section common, with 0 as
 * the default. The INI tests are built only outside Windows.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "app/settings.h"
#include "os/ini_file.h"
#include "test_support.h"

using namespace ncreloc;

namespace {

struct IntegerCase {
  const char16_t* text;
  std::int32_t value;  // kFallback when the text is no integer
};
// 42 is never the expected value of a text that parses, so getting the fallback back cannot pass
// for a successful parse.
constexpr std::int32_t kFallback = 42;

TEST(ParseIniInteger, ReadsTheSettingsIntegerGrammar) {
  // Worked hexadecimal cases: "$FFFFFFFF" is 0xFFFFFFFF, which wraps to -1, and "-$FFFFFFFF"
  // negates that to 1. "$0FFFFFFFF" still fits because its ninth digit is a leading zero, while
  // "$100000000" needs 33 bits and gives the fallback.
  const IntegerCase cases[] = {
      {u"1", 1},
      {u"-1", -1},
      {u"+7", 7},
      {u"007", 7},
      {u"0", 0},
      {u"-0", 0},
      {u"   12", 12},
      {u"0x10", 16},
      {u"0X10", 16},
      {u"$10", 16},
      {u"x10", 16},
      {u"X10", 16},
      {u"-$10", -16},
      {u"+0x1f", 31},
      {u"$aBcDeF", 0xABCDEF},
      {u"$00000000010", 16},
      // Decimal: the 32-bit range, both ends.
      {u"2147483647", INT_MAX},
      {u"-2147483648", INT_MIN},
      {u"2147483648", kFallback},
      {u"-2147483649", kFallback},
      {u"21474836470", kFallback},
      {u"99999999999999999999", kFallback},
      // Hexadecimal wraps to two's complement and stops after 0FFFFFFF.
      {u"$FFFFFFFF", -1},
      {u"0x7FFFFFFF", INT_MAX},
      {u"$80000000", INT_MIN},
      {u"-$FFFFFFFF", 1},
      {u"-$80000000", INT_MIN},
      {u"$0FFFFFFFF", -1},
      {u"$100000000", kFallback},
      {u"$FFFFFFFF0", kFallback},
      // Not an integer.
      {u"", kFallback},
      {u" ", kFallback},
      {u"-", kFallback},
      {u"+", kFallback},
      {u"$", kFallback},
      {u"0x", kFallback},
      {u"-0x", kFallback},
      {u"yes", kFallback},
      {u"no", kFallback},
      {u"1.0", kFallback},
      {u"1e3", kFallback},
      {u"1 ", kFallback},
      {u"- 1", kFallback},
      {u"+-1", kFallback},
      {u"\t1", kFallback},
      {u"00x10", kFallback},
      {u"0x1g", kFallback},
      {u"$-1", kFallback},
      {u"\uFF11", kFallback},  // full-width digit one
  };
  for (const auto& c : cases) {
    // The failure message narrows each char16_t to char, which is only readable for the ASCII
    // cases.
    EXPECT_EQ(ParseIniInteger(c.text, kFallback), c.value)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

#ifndef _WIN32
// The INI reader follows the conventions of Windows settings files.
struct IniCase {
  std::string content;
  // 0 also stands for a missing key, a missing section or an unparseable value, because 0 is the
  // default passed to ReadInteger.
  std::int32_t test_mode;
};

TEST(SettingsFile, ReadsTheTestValueWithWindowsIniConventions) {
  // "test=" followed by 2046 zeros and "1" makes a 2047-character value, so the 1 is still read.
  // With "01" the 1 becomes character 2048 and is cut off, which leaves only zeros and gives 0.
  const std::string zeros(2046, '0');
  const IniCase cases[] = {
      {"[common]\ntest=1\n", 1},
      {"[common]\r\ntest=-1\r\n", -1},
      {"[common]\rtest=2\r", 2},
      {"[common]\ntest=$1\n", 1},
      {"[common]\ntest=0x1\n", 1},
      {"[common]\ntest=0\n", 0},
      {"[common]\ntest=no\n", 0},
      {"[COMMON]\nTest=3\n", 3},
      {"  [ common ]  \n  test  =  4  \n", 4},
      {"[common]\ntest=\t5\t\n", 5},
      {"[common]\ntest=\"6\"\n", 6},
      {"[common]\ntest=\" 6\"\n", 6},
      {"[common]\ntest=\"6\n", 0},
      {"[common]\ntest=1 ; comment\n", 0},
      {"[common]\n;test=1\ntest=7\n", 7},
      {"[common]\ntest=8\ntest=9\n", 8},
      {"[other]\ntest=1\n[common]\ntest=10\n", 10},
      {"[common]\nother=1\n[common]\ntest=11\n", 0},
      {"[common]\n[other]\ntest=1\n", 0},
      {"[common\ntest=1\n", 0},
      {"[common]\n[other\ntest=15\n", 15},
      {"test=1\n", 0},
      {"[common]\ntest\n", 0},
      {"[common]\ntesting=1\n", 0},
      {"[common]\ntest=\n", 0},
      {"", 0},
      {"\xEF\xBB\xBF[common]\ntest=12\n", 12},
      {std::string("\xFF\xFE[\0c\0o\0m\0m\0o\0n\0]\0\n\0t\0e\0s\0t\0=\0\x31\0\x33\0", 34), 13},
      {std::string("\xFE\xFF\0[\0c\0o\0m\0m\0o\0n\0]\0\n\0t\0e\0s\0t\0=\0\x31\0\x34", 34), 14},
      // At most 2047 characters of the value are seen.
      {"[common]\ntest=" + zeros + "1\n", 1},
      {"[common]\ntest=" + zeros + "01\n", 0},
      {"[common]\ntest=\"" + zeros + "1\"\n", 1},
  };
  TempDir dir;
  const std::string ini = (dir / "ncreloc.ini").string();
  // A fresh SettingsFile is built for every case, so each read sees only the content just written.
  for (const auto& c : cases) {
    WriteBytes(ini, c.content);
    EXPECT_EQ(SettingsFile(ini).ReadInteger(u"common", u"test", 0), c.test_mode) << c.content;
  }
}

// A missing file, a missing folder, a directory and an empty path must each return the default
// given. The distinct defaults 5 and -3 prove the default is passed through rather than a fixed 0
// being returned.
TEST(SettingsFile, MissingOrUnreadableFileGivesTheDefault) {
  TempDir dir;
  EXPECT_EQ(SettingsFile((dir / "none.ini").string()).ReadInteger(u"common", u"test", 0), 0);
  EXPECT_EQ(SettingsFile((dir / "none" / "x.ini").string()).ReadInteger(u"common", u"test", 5), 5);
  std::filesystem::create_directory(dir / "folder.ini");
  EXPECT_EQ(SettingsFile((dir / "folder.ini").string()).ReadInteger(u"common", u"test", 0), 0);
  EXPECT_EQ(SettingsFile("").ReadInteger(u"common", u"test", -3), -3);
}
#endif

}  // namespace
