// The case-insensitive comparison of keywords and subroutine names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf8.h"
#include "os/name_case.h"

using namespace ncreloc;

namespace {

// Each pair is checked two ways, by SameTextIgnoreCase and by comparing the FoldCase outputs, and
// both must give the expected answer, so folded text can stand in for the comparison.
TEST(NameCase, LettersBeyondAscii) {
  struct Case {
    std::u16string_view a, b;
    bool same;
  } cases[] = {
      {u"SUBEND", u"subend", true},     {u"ÖFFNUNG", u"öffnung", true},
      {u"ÀÉÎÕÜÝÞ", u"àéîõüýþ", true},   {u"Ÿ", u"ÿ", true},
      {u"ŁÓDŹ", u"łódź", true},         {u"ΣΑΣ", u"σας", true},
      {u"ДЕТАЛЬ", u"деталь", true},     {u"\u212A", u"k", true},  // Kelvin sign
      {u"ſ", u"S", true},               {u"µ", u"Μ", true},
      {u"STRASSE", u"straße", false},   {u"İ", u"i", false},
      {u"P1", u"P2", false},            {u"P1", u"P1 ", false},
      {u"×", u"÷", false},              {u"", u"", true},
      {u"@", u"`", false},              {u"[", u"{", false},
  };
  // Reused across cases; FoldCase writes its result into its second argument.
  std::u16string fa, fb;
  for (const auto& c : cases) {
    EXPECT_EQ(SameTextIgnoreCase(c.a, c.b), c.same) << Utf16ToUtf8(c.a) << " / " << Utf16ToUtf8(c.b);
    FoldCase(c.a, fa);
    FoldCase(c.b, fb);
    EXPECT_EQ(fa == fb, c.same) << Utf16ToUtf8(c.a) << " / " << Utf16ToUtf8(c.b);
  }
}

// The counter is char32_t so the bound 0xFFFF can be passed; a char16_t counter would wrap to 0
// and the loop would never end.
TEST(NameCase, FoldingIsAStableKeyForEveryUnit) {
  std::u16string folded, twice;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    const std::u16string unit(1, static_cast<char16_t>(c));
    FoldCase(unit, folded);
    // ASSERT stops at the first failing unit instead of printing one message per unit.
    ASSERT_EQ(folded.size(), 1u);
    FoldCase(folded, twice);
    ASSERT_EQ(twice, folded) << std::hex << static_cast<unsigned>(c);
    ASSERT_TRUE(SameTextIgnoreCase(unit, folded)) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
