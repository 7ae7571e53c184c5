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
#include "nc/xy_shift.h"

namespace ncreloc {

class LineList;

// The lines as ApplyRelocation will write them.  Raises what the move of the
// line raises (EOverflow); the relocation then ends with that error anyway.
//
// With `move_ahead`, a line that the machine runs only once is moved in the
// list as soon as the check has gone on to another line, so that the
// relocation need not work it out a second time; `Moved()` tells which.  The
// check never reads such a line again, and one that brings a conversion
// message is left to the relocation, which reports it in its place.
class PlannedLines final : public ProgramLines {
 public:
  PlannedLines(LineList& lines, const RelocationPlan& plan, bool move_ahead);
  int Count() const override;
  std::u16string_view Line(int i) override;
  const MovedLines& Moved() const { return moved_; }
  // Line i as the plan leaves it, worked out from `loaded`, its text as
  // loaded; the view is `loaded` itself when the line stays as it is, else
  // valid until the next call.  `may_move` tells whether the line may be
  // moved ahead: the machine runs it once and its move brings no message.
  // A line run once that stays as it is (it holds neither X nor Y) may be
  // marked moved without being put back: the relocation then passes it by.
  std::u16string_view Relocated(int i, std::u16string_view loaded, bool& may_move);
  // The lines as they are in the list, read through the planned lines: the
  // check reads each line as loaded just before its relocated version,
  // which then needs no second decoding.  A view stays valid until Loaded()
  // reads another line or the line is moved.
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
  struct Move {
    int first;
    int end;
    double dx;
    double dy;
    bool run_once;
  };
  void MovePending();
  std::size_t Locate(int i) const;

  LineList& lines_;
  std::u16string scratch_;
  std::vector<Move> moves_;  // by first line
  std::size_t last_ = 0;  // the move found last: lines are mostly asked in order
  // Per block of kBlock lines, the first move starting in it or later, so
  // that a jump to a called body finds its move in a few neighbours.
  static constexpr int kBlock = 64;
  std::vector<std::size_t> by_block_;
  std::size_t prepared_ = static_cast<std::size_t>(-1);  // the move dx_ and dy_ belong to
  ShiftOffset dx_, dy_;
  MessageList messages_;  // the relocation reports them itself
  XYShifter shifter_{messages_};
  bool move_ahead_;
  MovedLines moved_;
  int pending_ = -1;  // the line last worked out, to move once the check goes on
  std::u16string_view pending_text_;
  bool pending_same_ = false;  // it stays as loaded: only marked, not put back
  // The line Loaded() read last, in its own room.
  LoadedLines loaded_{*this};
  int loaded_line_ = -1;
  std::u16string_view loaded_text_;
  std::u16string loaded_scratch_;
};

// The check of a planned relocation: the lines as loaded against the lines
// as the plan will leave them.  Lines the machine runs once may already be
// moved afterwards (`moved`); an error that a move raised ends the check
// early (`error`), the relocation then ending with it too.
struct PlannedCheck : StepEnd {
  ToolPathResult result;
  MovedLines moved;
};

// The relocated lines are worked out on the check's own core (One), on a
// second core ahead of the check (Two, see LinesAhead), or on a second core
// where a subroutine body is long and the machine has one (Auto).  The verdict,
// the error and the program after the relocation are the same either way.
// TwoForEveryLine hands the worker short runs too, which only tests want.
// On two cores the lines must be as loaded (see LinesAhead), as they are
// before the relocation moves any.
enum class CheckCores { One, Two, Auto, TwoForEveryLine };
PlannedCheck CheckPlannedRelocation(LineList& lines, const RelocationPlan& plan,
                                    bool move_ahead, CheckCores cores = CheckCores::Auto);

}  // namespace ncreloc
