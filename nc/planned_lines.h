// The program's lines for the tool-path check: as loaded, and as the
// relocation's plan will leave them, worked out line by line when the check
// asks, so that neither version needs a copy of the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "nc/relocation.h"
#include "nc/tool_path_check.h"
#include "nc/xy_shift.h"

namespace ncreloc {

class LineList;

// The lines as they are in the list.
class ListedLines final : public ProgramLines {
 public:
  explicit ListedLines(const LineList& lines) : lines_(lines) {}
  int Count() const override;
  std::u16string_view Line(int i) const override;

 private:
  const LineList& lines_;
};

// The lines as ApplyRelocation will write them.  Raises what the move of the
// line raises (EOverflow); the relocation then ends with that error anyway.
class PlannedLines final : public ProgramLines {
 public:
  PlannedLines(const LineList& lines, const RelocationPlan& plan);
  int Count() const override;
  std::u16string_view Line(int i) const override;

 private:
  struct Move {
    int first;
    int end;
    ShiftOffset dx;
    ShiftOffset dy;
  };
  const LineList& lines_;
  std::vector<Move> moves_;  // by first line
  mutable std::size_t last_ = 0;  // the move found last: lines are mostly asked in order
  mutable MessageList messages_;  // the relocation reports them itself
  mutable XYShifter shifter_{messages_};
};

// The check of a planned relocation: the lines as loaded against the lines
// as the plan will leave them.
ToolPathResult CheckPlannedRelocation(const LineList& lines, const RelocationPlan& plan);

}  // namespace ncreloc
