/*
 * Provides the two line views the tool-path check compares. ListedLines hands back each listed
 * line unchanged. PlannedLines sorts the plan's shift ranges by first line and, for each line
 * asked, finds the move holding it and shifts that line's X and Y with one shared shifter. It
 * caches the move it found last for the next query. Messages the shifter collects are cleared per
 * line and never surface here.
 */
#include "nc/planned_lines.h"

#include <algorithm>

#include "text/line_list.h"

namespace ncreloc {

int ListedLines::Count() const { return lines_.Count(); }
std::u16string_view ListedLines::Line(int i) const { return lines_.Get(i); }

PlannedLines::PlannedLines(const LineList& lines, const RelocationPlan& plan)
    : lines_(lines) {
  moves_.reserve(plan.shifts.size());
  for (const ShiftRange& range : plan.shifts) {
    // The offsets are prepared once per range here rather than on every Line call.
    moves_.push_back({range.first, range.end, ShiftOffset(range.dx),
                      ShiftOffset(range.dy)});
  }
  // Bodies come in the order of the file and call targets in the main
  // program above them; no two moves share a line.
  std::sort(moves_.begin(), moves_.end(),
            [](const Move& a, const Move& b) { return a.first < b.first; });
}

int PlannedLines::Count() const { return lines_.Count(); }

std::u16string_view PlannedLines::Line(int i) const {
  const std::u16string_view line = lines_.Get(i);
  if (moves_.empty()) return line;
  // Reuses last_ when i lies in it; otherwise upper_bound finds the first move starting after i
  // and steps back. With moves [10,20) and [30,40), i=25 steps back to the first move, and since
  // 25 >= 20 the line is returned unchanged.
  if (last_ >= moves_.size() || i < moves_[last_].first || i >= moves_[last_].end) {
    auto it = std::upper_bound(moves_.begin(), moves_.end(), i,
                               [](int index, const Move& m) { return index < m.first; });
    if (it == moves_.begin()) return line;
    --it;
    if (i >= it->end) return line;
    last_ = static_cast<std::size_t>(it - moves_.begin());
  }
  const Move& move = moves_[last_];
  messages_.clear();
  std::u16string_view shifted;
  return shifter_.Shift(line, move.dx, move.dy, shifted) ? shifted : line;
}

ToolPathResult CheckPlannedRelocation(const LineList& lines, const RelocationPlan& plan) {
  return CheckToolPath(ListedLines(lines), PlannedLines(lines, plan));
}

}  // namespace ncreloc
