#include "app/dry_run.h"

#include <algorithm>
#include <vector>

#include "base/integer_text.h"
#include "base/utf8.h"
#include "text/line_list.h"

namespace ncreloc {

namespace {

constexpr int kContext = 3;

// Lines [b0, b1) of `before` are replaced by [a0, a1) of `after`; the lines
// between two such blocks are the same in both.
struct Block {
  int b0, b1, a0, a1;
};

std::vector<Block> ChangedBlocks(const LineList& before, const LineList& after) {
  const int nb = before.Count(), na = after.Count();
  std::u16string x, y;
  int prefix = 0;
  while (prefix < nb && prefix < na && before.Get(prefix, x) == after.Get(prefix, y)) ++prefix;
  int suffix = 0;
  while (suffix < nb - prefix && suffix < na - prefix &&
         before.Get(nb - 1 - suffix, x) == after.Get(na - 1 - suffix, y)) {
    ++suffix;
  }
  std::vector<Block> blocks;
  if (nb != na) {
    // Lines came or went: one block between the common start and end.
    if (prefix < nb - suffix || prefix < na - suffix) blocks.push_back({prefix, nb - suffix, prefix, na - suffix});
    return blocks;
  }
  // The relocation changes lines where they stand: line by line.
  for (int i = prefix; i < nb - suffix; ++i) {
    if (before.Get(i, x) == after.Get(i, y)) continue;
    if (!blocks.empty() && blocks.back().b1 == i) {
      ++blocks.back().b1;
      ++blocks.back().a1;
    } else {
      blocks.push_back({i, i + 1, i, i + 1});
    }
  }
  return blocks;
}

// "start,count" of a hunk's range; an empty range names the line before it.
std::string Range(int start, int count) {
  return Utf16ToUtf8(IntegerText(count == 0 ? start : start + 1)) + "," +
         Utf16ToUtf8(IntegerText(count));
}

void AddLines(std::string& out, char mark, const LineList& list, int from, int to) {
  for (int i = from; i < to; ++i) {
    out += mark;
    out += Utf16ToUtf8(list.Text(i));
    out += '\n';
  }
}

}  // namespace

std::string UnifiedDiff(const LineList& before, const LineList& after, std::u16string_view name) {
  const std::vector<Block> blocks = ChangedBlocks(before, after);
  if (blocks.empty()) return {};
  const std::string file = Utf16ToUtf8(name);
  std::string out = "--- a/" + file + "\n+++ b/" + file + "\n";
  for (std::size_t first = 0; first < blocks.size();) {
    // Blocks whose contexts touch or overlap share a hunk.
    std::size_t last = first;
    while (last + 1 < blocks.size() && blocks[last + 1].b0 - blocks[last].b1 <= 2 * kContext) ++last;
    const int b_start = std::max(0, blocks[first].b0 - kContext);
    const int b_end = std::min(before.Count(), blocks[last].b1 + kContext);
    const int a_start = b_start + (blocks[first].a0 - blocks[first].b0);
    const int a_end = b_end + (blocks[last].a1 - blocks[last].b1);
    out += "@@ -" + Range(b_start, b_end - b_start) + " +" + Range(a_start, a_end - a_start) + " @@\n";
    int at = b_start;
    for (std::size_t k = first; k <= last; ++k) {
      AddLines(out, ' ', before, at, blocks[k].b0);
      AddLines(out, '-', before, blocks[k].b0, blocks[k].b1);
      AddLines(out, '+', after, blocks[k].a0, blocks[k].a1);
      at = blocks[k].b1;
    }
    AddLines(out, ' ', before, at, b_end);
    first = last + 1;
  }
  return out;
}

}  // namespace ncreloc
