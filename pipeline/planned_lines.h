// The program's lines for the tool-path check: as loaded, and as the
// relocation's plan will leave them, worked out line by line when the check
// asks, so that neither version needs a copy of the program.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "nc/relocation.h"
#include "check/tool_path_check.h"

namespace ncreloc {

class LineList;

// The lines as the relocation will write them, for the check: each line is
// relocated (RelocatedLines) when the check asks for it.  Raises what the
// move of the line raises (EOverflow); the relocation then ends with that
// error anyway.
class PlannedLines final : public ProgramLines {
 public:
  PlannedLines(const LineList& lines, const RelocationPlan& plan);
  int Count() const override;
  std::u16string_view Line(int i) override;
  // Line i as the plan leaves it, worked out from `loaded`, its text as
  // loaded; the view is `loaded` itself when the line stays as it is, else
  // valid until the next call.
  std::u16string_view Relocated(int i, std::u16string_view loaded);
  // The lines as they are in the list, read through the planned lines: the
  // check reads each line as loaded just before its relocated version,
  // which then needs no second decoding.  A view stays valid until Loaded()
  // reads another line.
  ProgramLines& Loaded() { return loaded_; }

 private:
  class LoadedLines final : public ProgramLines {
   public:
    explicit LoadedLines(PlannedLines& owner) : owner_(owner) {}
    int Count() const override;
    std::u16string_view Line(int i) override;

   private:
    PlannedLines& owner_;
  };

  const LineList& lines_;
  RelocatedLines relocated_;
  std::u16string scratch_;
  // The line Loaded() read last, in its own room.
  LoadedLines loaded_{*this};
  int loaded_line_ = -1;
  std::u16string_view loaded_text_;
  std::u16string loaded_scratch_;
};

// The check of a planned relocation: the lines as loaded against the lines
// as the plan will leave them, none of them changed.  An error that a move
// raised ends the check early (`error`), the relocation then ending with it
// too.
struct PlannedCheck : StepEnd {
  ToolPathResult result;
};

// The relocated lines are worked out on the check's own core (One), on a
// second core ahead of the check (Two, see LinesAhead), or on a second core
// where a subroutine body is long and the machine has one (Auto).  The verdict,
// the error and the program after the relocation are the same either way.
// TwoForEveryLine hands the worker short runs too, which only tests want.
enum class CheckCores { One, Two, Auto, TwoForEveryLine };
PlannedCheck CheckPlannedRelocation(const LineList& lines, const RelocationPlan& plan,
                                    CheckCores cores = CheckCores::Auto);

}  // namespace ncreloc
