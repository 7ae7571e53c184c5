// The table of subroutine definitions: names and starting points.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/integer_text.h"
#include "nc/sub_table.h"

using namespace ncreloc;

namespace {

TEST(SubTable, FirstDefinitionOfANameWins) {
  SubTable table;
  table.Add(u"Tasche", 1, 2);
  table.Add(u"", 3, 4);
  table.Add(u"TASCHE", 5, 6);
  ASSERT_NE(table.Find(u"tasche"), nullptr);
  EXPECT_EQ(table.Find(u"tasche")->offset_x, 1);
  EXPECT_EQ(table.Find(u"")->offset_x, 3);
  EXPECT_EQ(table.Find(u"TASCHE2"), nullptr);
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Entry(3).name, u"TASCHE");
}

// Calls mostly come in the order of the definitions, and the table tries the
// entry after the one found last first: a later definition of a name met
// that way must still give way to the first, also for definitions added
// after a lookup.
TEST(SubTable, LookupsInTheOrderOfTheDefinitionsFindTheFirstOfEachName) {
  SubTable table;
  for (const char16_t* name : {u"A", u"B", u"a", u"C", u"b"}) table.Add(name, table.Count(), 0);
  const char16_t* const calls[] = {u"A", u"B", u"a", u"C", u"b", u"C", u"c", u"D"};
  const int expected[] = {0, 1, 0, 3, 1, 3, 3, -1};
  for (std::size_t k = 0; k < std::size(calls); ++k) {
    const Subroutine* found = table.Find(calls[k]);
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found->offset_x), expected[k]) << k;
  }
  table.Add(u"d", 5, 0);
  table.Add(u"D", 6, 0);
  ASSERT_NE(table.Find(u"D"), nullptr);
  EXPECT_EQ(table.Find(u"D")->offset_x, 5);
  EXPECT_EQ(table.Find(u"d")->offset_x, 5);
}

TEST(NameIndex, FirstPositionOfEachFoldSurvivesGrowth) {
  // Thousands of names in three spellings that fold alike, added spelling by
  // spelling, so that the index grows many times between a name's first
  // spelling and its last.
  constexpr int kNames = 5000;
  const std::u16string_view spellings[] = {u"Tasche", u"TASCHE", u"tasche"};
  NameIndex index;
  int position = 0;
  for (const std::u16string_view spelling : spellings) {
    for (int n = 0; n < kNames; ++n) {
      index.Add(std::u16string(spelling) + IntegerText(n), position++);
    }
  }
  for (int n = 0; n < kNames; ++n) {
    ASSERT_EQ(index.Find(u"tAsChE" + IntegerText(n)), n) << n;
  }
  EXPECT_EQ(index.Find(u"Tasche" + IntegerText(kNames)), -1);
}

TEST(NameIndex, NamesThatDifferOnlyInLengthOrCase) {
  NameIndex index;
  EXPECT_EQ(index.Find(u""), -1);
  index.Add(u"A", 0);
  index.Add(u"ÄRGER", 1);
  index.Add(u"", 2);
  index.Add(u"a", 3);
  struct Case {
    std::u16string_view name;
    int position;
  } cases[] = {
      {u"a", 0}, {u"ärger", 1}, {u"", 2}, {u"AR", -1}, {u"ärge", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(index.Find(c.name), c.position);
}

}  // namespace
