// Keyword lines whose first character is not an ASCII "S": the quick test on
// the first character must leave them to the full comparison.
#include <gtest/gtest.h>

#include <string_view>

#include "base/utf8.h"
#include "nc/keyword_line.h"

using namespace ncreloc;

namespace {

TEST(NcLine, KeywordLinesBeyondAsciiGoToTheFullComparison) {
  struct Case {
    std::u16string_view line;
    bool begin;
    bool end;
  } cases[] = {
#if !defined(_WIN32)
      // The long s folds to "s" in Unicode case folding.
      {u"\u017FUBEND", false, true},
      {u"\u017Fubbegin P1", true, false},
#endif
      {u"\uFF33UBEND", false, false},  // a full-width S is another letter
      {u"\u0160UBEND", false, false},
      {u"RUBEND", false, false},
      {u"TUBBEGIN P1", false, false},
      {u"3UBEND", false, false},
      {u"sUBEND", false, true},
      {u"Subbegin", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSubBeginLine(c.line), c.begin) << Utf16ToUtf8(c.line);
    EXPECT_EQ(IsSubEndLine(c.line), c.end) << Utf16ToUtf8(c.line);
  }
}

}  // namespace
