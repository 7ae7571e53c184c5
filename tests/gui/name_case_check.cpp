// Test helper for Windows (built and run under Wine by wine_boxes.sh): the
// subroutine table finds names through FoldCase keys, the passes compare
// keywords with SameTextIgnoreCase; both must agree on every pair of names,
// also where the locale equates texts of different lengths or spellings.
// Prints one line per disagreement and exits 1 if there is any.
#include <cstdio>
#include <string>

#include "os/name_case.h"

using namespace ncreloc;

int wmain() {
  const char16_t* names[] = {
      u"P1",       u"p1",       u"P2",        u"SUBBEGIN",  u"subbegin",   u"SubBegin",
      u"Tasche_Ä", u"tasche_ä", u"TASCHE_Ä",  u"tasche_a",  u"STRASSE",    u"straße",
      u"Straße",   u"ÖL",       u"öl",        u"oel",       u"İ",          u"i",
      u"I",        u"ı",        u"ﬁ",         u"fi",        u"FI",         u"Ａ",
      u"A",        u"a-b",      u"ab",        u"a b",       u"a\u00ADb",   u"",
      u"\u00AD",   u"ǅ",        u"ǆ",         u"Ǆ",         u"Σ",          u"σ",
      u"ς",        u"K",        u"\u212A",    u"Å",         u"\u212B",     u"å",
  };
  int disagreements = 0;
  std::u16string key_a;
  std::u16string key_b;
  for (const char16_t* a : names) {
    for (const char16_t* b : names) {
      FoldCase(a, key_a);
      FoldCase(b, key_b);
      const bool same = SameTextIgnoreCase(a, b);
      if (same != (key_a == key_b)) {
        ++disagreements;
        std::printf("disagree:");
        for (const char16_t* p = a; *p != 0; ++p) std::printf(" %04X", static_cast<unsigned>(*p));
        std::printf(" |");
        for (const char16_t* p = b; *p != 0; ++p) std::printf(" %04X", static_cast<unsigned>(*p));
        std::printf(" compare=%d keys=%d\n", same ? 1 : 0, key_a == key_b ? 1 : 0);
      }
    }
  }
  std::printf("%d disagreements\n", disagreements);
  return disagreements == 0 ? 0 : 1;
}
