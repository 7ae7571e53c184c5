// The promise to the machine shop: after the relocation, every subroutine
// call still drives the tool through the same positions.  A call is expanded
// by adding the X and Y of the rapid move two lines above it to each move of
// the called body; the expanded positions before and after must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "text/line_list.h"
#include "base/integer_text.h"
#include "base/utf8.h"
#include "app/relocation_step.h"
#include "nc/relocation.h"
#include "relocation_expansion.h"
#include "test_support.h"

using namespace ncreloc;

namespace {

using Lines = std::vector<std::u16string>;

// A coordinate with at most three decimals, as a CAM system writes it.
std::u16string Coordinate(std::mt19937& rng) {
  std::uniform_int_distribution<int> thousandths(-500000, 500000);
  const int v = thousandths(rng);
  std::u16string text = v < 0 ? u"-" : u"";
  const int a = std::abs(v);
  text += IntegerText(a / 1000);
  if (a % 1000 != 0) {
    std::u16string frac = IntegerText(a % 1000 + 1000).substr(1);
    while (frac.back() == u'0') frac.pop_back();
    text += u"." + frac;
  }
  return text;
}

std::u16string Move(std::mt19937& rng, std::u16string_view g) {
  const std::u16string x = Coordinate(rng), y = Coordinate(rng);
  switch (rng() % 4) {
    case 0: return std::u16string(g) + u" X" + x + u" Y" + y;
    case 1: return std::u16string(g) + u"X" + x + u"Y" + y;  // no blanks
    case 2: return u"N" + IntegerText(rng() % 9000 + 10) + u" " + std::u16string(g) + u" Y" + y +
                   u" X" + x + u" Z-1.5 F300";
    default: return std::u16string(g) + u" X" + x + u" Y" + y + u" (cut)";
  }
}

// Changes the case of some letters of a name: calls match ignoring case.
std::u16string Respell(std::u16string name, std::mt19937& rng) {
  for (auto& c : name) {
    if (rng() % 2 == 0) continue;
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    else if (c == u'Ä') c = u'ä';
  }
  return name;
}

Lines GenerateProgram(std::mt19937& rng, int& definitions) {
  definitions = 1 + static_cast<int>(rng() % 6);
  std::vector<std::u16string> names;
  for (int d = 0; d < definitions; ++d) {
    // Now and then two definitions share a name: calls take the first.
    if (d > 0 && rng() % 8 == 0) names.push_back(names[rng() % names.size()]);
    else names.push_back(u"TASCHÄ" + IntegerText(d));
  }
  Lines lines = {u"%", u"(main program)", u"G90 G21", u"M3 S12000"};
  const int calls = static_cast<int>(rng() % 8);
  for (int c = 0; c < calls; ++c) {
    if (rng() % 2) lines.push_back(Move(rng, u"G1"));
    lines.push_back(Move(rng, rng() % 2 ? u"G0" : u"G00"));
    lines.push_back(rng() % 2 ? u"G0 Z2" : u"M8");
    lines.push_back((rng() % 3 ? u"SUBCALL " : u"N77 SUBCALL  ") +
                    Respell(names[rng() % names.size()], rng) + u" ");
  }
  lines.push_back(u"M30");
  for (int d = 0; d < definitions; ++d) {
    lines.push_back((rng() % 2 ? u"SUBBEGIN " : u"SubBegin ") + names[d]);
    if (rng() % 2) lines.push_back(u"M3");
    lines.push_back(Move(rng, u"G0"));
    const int moves = static_cast<int>(rng() % 12);
    for (int m = 0; m < moves; ++m) {
      static const char16_t* const kWords[] = {u"G0", u"G1", u"G01", u"G2", u"G3"};
      lines.push_back(Move(rng, kWords[rng() % 5]));
      if (rng() % 4 == 0) lines.push_back(u"G0 Z5");
    }
    lines.push_back(rng() % 2 ? u"SUBEND" : u"subend");
    if (rng() % 3 == 0) lines.push_back(u"(between)");
  }
  return lines;
}

LineList ToList(const Lines& lines) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const auto& line : lines) bytes += Utf16ToUtf8(line) + "\r\n";
  LineList list;
  list.LoadFromBytes(bytes);
  return list;
}

}  // namespace

TEST(RelocationProperty, ExpandedPositionsAreKept) {
  std::size_t checked = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    int definitions = 0;
    const Lines input = GenerateProgram(rng, definitions);
    LineList before = ToList(input);
    LineList after = ToList(input);
    ScriptedDialogs dialogs;
    ASSERT_EQ(RelocateAndReport(after, dialogs, false), definitions) << "seed " << seed;
    ASSERT_TRUE(dialogs.messages.empty()) << "seed " << seed;

    const auto expected = ExpandCalls(before);
    const auto actual = ExpandCalls(after);
    ASSERT_EQ(actual.size(), expected.size()) << "seed " << seed;
    checked += expected.size();
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_EQ(actual[k].call, expected[k].call);
      ASSERT_EQ(actual[k].line, expected[k].line);
      ASSERT_EQ(actual[k].letter, expected[k].letter);
      ASSERT_NEAR(actual[k].value, expected[k].value, 0.001 + 1e-9)
          << "seed " << seed << ", line " << expected[k].line + 1 << " "
          << static_cast<char>(expected[k].letter);
    }
  }
  EXPECT_GT(checked, 3000u);  // the generator does produce calls
}
