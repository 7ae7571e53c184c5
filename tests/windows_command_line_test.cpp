// The Windows command-line rule for argument 1, as Explorer, shortcuts and
// batch files write command lines.
#include <gtest/gtest.h>

#include <string>

#include "os/windows_command_line.h"

using namespace ncreloc;

namespace {

struct Case {
  const char16_t* line;
  const char16_t* argument_one;
};

TEST(WindowsCommandLine, TakesArgumentOneByTheQuoteRule) {
  const Case cases[] = {
      // No argument 1, and the forms that count as none.
      {u"ncreloc.exe", u""},
      {u"ncreloc.exe   \t ", u""},
      {u"ncreloc.exe \"\"", u""},
      {u"ncreloc.exe \"\" \"\"", u""},
      {u"", u""},
      // An empty quoted argument before the path is skipped; so is one glued
      // to it where an argument begins.
      {u"ncreloc.exe \"\" C:\\nc\\part.nc", u"C:\\nc\\part.nc"},
      {u"ncreloc.exe \"\"C:\\nc\\part.nc", u"C:\\nc\\part.nc"},
      // Quoted paths with blanks are taken whole; unquoted ones end at the blank.
      {u"\"C:\\Program Files\\ncreloc.exe\" \"C:\\my nc\\part 1.nc\"", u"C:\\my nc\\part 1.nc"},
      {u"ncreloc.exe C:\\my nc\\part.nc", u"C:\\my"},
      // Quoted and unquoted stretches are joined, the quotes dropped.
      {u"ncreloc.exe C:\\\"my nc\"\\part.nc", u"C:\\my nc\\part.nc"},
      {u"ncreloc.exe a\"\"b", u"ab"},
      // An unclosed quote runs to the end of the line, blanks included.
      {u"ncreloc.exe \"C:\\my nc\\part.nc  ", u"C:\\my nc\\part.nc  "},
      // A backslash escapes nothing; a quote can never be part of an argument.
      {u"ncreloc.exe C:\\nc\\\\\"x y\\\" z", u"C:\\nc\\\\x y\\"},
      // Further arguments are ignored; control characters separate.
      {u"ncreloc.exe part.nc second.nc", u"part.nc"},
      {u"ncreloc.exe\x01part.nc\x1Fmore", u"part.nc"},
      // Argument 0 follows the same rule: a quoted program path with blanks,
      // which runs on when no blank follows its closing quote.
      {u"\"C:\\a b\\ncreloc.exe\" part.nc", u"part.nc"},
      {u"\"C:\\a b\\ncreloc.exe\"part.nc", u""},
      {u"C:\\a\" b\"\\ncreloc.exe part.nc", u"part.nc"},
      // Percent signs and non-ASCII characters are ordinary.
      {u"ncreloc.exe \"Ü:\\100%s\\teil.nc\"", u"Ü:\\100%s\\teil.nc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsArgumentOne(c.line), std::u16string(c.argument_one))
        << "command line: " << std::string(std::u16string_view(c.line).begin(),
                                           std::u16string_view(c.line).end());
  }
}

TEST(WindowsCommandLine, NulEndsTheLine) {
  const std::u16string line(u"ncreloc.exe\0part.nc", 19);
  EXPECT_EQ(WindowsArgumentOne(line), u"");
  const std::u16string cut(u"ncreloc.exe par\0t.nc", 20);
  EXPECT_EQ(WindowsArgumentOne(cut), u"par");
}

}  // namespace
