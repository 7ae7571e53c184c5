// The table of subroutine definitions: names and starting points.
#include <gtest/gtest.h>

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

}  // namespace
