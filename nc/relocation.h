// Subroutine relocation: every subroutine body is rewritten relative to its
// first rapid move, and every call in the main program moves the rapid move
// two lines above it to that starting point.
//
// The relocation never talks to the user.  It returns what happened as data
// (the lines it moved, the plain messages in order, the error that ended it)
// and the application asks, shows and saves.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "nc/messages.h"
#include "nc/sub_table.h"
#include "nc/xy_shift.h"
#include "text/line_edits.h"

namespace ncreloc {

class LineList;

// A run of consecutive lines moved by one pair of offsets: a subroutine body
// from its first rapid move to the line before its SUBEND, or the rapid move
// two lines above a call.
struct ShiftRange {
  int first;  // index of the first line
  int end;    // one past the last line
  double dx;
  double dy;
};

// A subroutine body's lines: from its starting point to the line before its
// SUBEND line, or to the end of the program.
struct BodyRange {
  int first;
  int end;
};

// What the relocation of one program does, worked out from the lines as
// loaded before any line is changed.  A program of a million definitions
// and calls keeps this through the check and the save: a body takes its
// lines and its definition, a call its target line and the definition it
// runs, and the offsets are the definitions' starting points.
struct RelocationPlan {
  // A SUBBEGIN line was met: the user is asked before anything else is shown.
  bool asks = false;
  std::vector<Subroutine> subroutines;  // the definitions, in the order of the file
  std::vector<int> begins;              // the SUBBEGIN line of each
  std::vector<BodyRange> bodies;        // the body of each, moved by minus its starting point
  // Per call of the main program, in order: the rapid move two lines above
  // it, moved by the called definition's starting point, and that
  // definition's place.
  std::vector<int> targets;
  std::vector<int> called;
  // How the plan ended after the moves: normally, with a search error shown
  // as a plain message (nothing is then written), or with an error.
  StepEnd end;

  bool EndsNormally() const { return end.messages.empty() && !end.error; }
  // The search error that stopped the plan, or empty.
  std::u16string_view StopMessage() const {
    return end.messages.empty() ? std::u16string_view() : std::u16string_view(end.messages.back());
  }
  // The moves in the order they are made: every body in the order of the
  // file, then every call target in the order of the calls.
  std::size_t MoveCount() const { return BodyCount() + targets.size(); }
  ShiftRange Move(std::size_t k) const {
    const std::size_t bodies_made = BodyCount();
    if (k < bodies_made) {
      const Subroutine& sub = subroutines[k];
      return {bodies[k].first, bodies[k].end, -sub.offset_x, -sub.offset_y};
    }
    const std::size_t call = k - bodies_made;
    const Subroutine& sub = subroutines[static_cast<std::size_t>(called[call])];
    return {targets[call], targets[call] + 1, sub.offset_x, sub.offset_y};
  }
  // The bodies planned: a plan that stopped has fewer than definitions.
  std::size_t BodyCount() const { return bodies.size() < subroutines.size() ? bodies.size() : subroutines.size(); }
};

// Finds the definitions, their starting points and the call targets.  Reads
// lines only; never changes one.
RelocationPlan PlanRelocation(const LineList& lines);

// What happened, in the order the user is to learn of it.
// The messages are the conversion messages and the search error; the error
// is the one that ended the relocation, if any.
struct Relocation : StepEnd {
  bool asks = false;  // the question comes first
  int count = 0;      // definitions processed; 0: nothing is to be written
};

// The program as the plan's moves leave it, worked out line by line as each
// line is asked for, while the loaded lines stay as they are.  This is the
// one place where a line is relocated: the tool-path check reads the
// relocated program through it, the trial learns the moves' messages and
// error from it, and the save writes the lines it changes.
class RelocatedLines final : public LineEdits {
 public:
  // `lines` and `plan` must outlive this object, the lines stay as loaded.
  RelocatedLines(const LineList& lines, const RelocationPlan& plan);
  RelocatedLines(const RelocatedLines&) = delete;
  RelocatedLines& operator=(const RelocatedLines&) = delete;

  // Line i as the moves leave it; `loaded` is its text as loaded.  Returns
  // `loaded` itself where the line stays as it is, else a view valid until
  // the next call.  Conversion messages go to Messages(), in the order the
  // shift meets them; raises what the shift raises (EOverflow).
  std::u16string_view Relocated(int i, std::u16string_view loaded);
  MessageList& Messages() { return messages_; }

  int NextEdited(int from) override;
  bool Replacement(int i, std::u16string_view loaded, std::u16string_view& text) override;

 private:
  // The k-th move in the order of the file.  Call targets stand in the
  // main program above every body and come in the order of the calls, the
  // bodies in the order of the file: the plan's moves, targets first, are in
  // the order of the file.
  ShiftRange MoveAt(std::size_t k) const {
    if (!order_.empty()) return plan_.Move(order_[k]);
    return plan_.Move(k < targets_ ? bodies_ + k : k - targets_);
  }
  int FirstOf(std::size_t k) const {
    if (!order_.empty()) return plan_.Move(order_[k]).first;
    return k < targets_ ? plan_.targets[k] : plan_.bodies[k - targets_].first;
  }
  // The last move that starts at or before line i; count_ when none does.
  std::size_t Locate(int i) const;

  const RelocationPlan& plan_;
  std::size_t bodies_;   // the bodies planned
  std::size_t targets_;  // the call targets
  std::size_t count_;    // all moves; no two share a line
  std::vector<std::size_t> order_;  // the moves by first line, where the plan's order is not that
  std::size_t last_ = 0;     // the move found last: lines are mostly asked in order
  // Per block of kBlock lines, the first move starting in it or later, so
  // that a jump to a called body finds its move in a few neighbours.
  static constexpr int kBlock = 64;
  std::vector<std::size_t> by_block_;
  std::size_t prepared_ = static_cast<std::size_t>(-1);  // the move dx_ and dy_ belong to
  int prepared_end_ = 0;
  ShiftOffset dx_, dy_;
  MessageList messages_;
  XYShifter shifter_{messages_};
};

// Makes the moves of `plan` on `lines`, in order, with their messages.
Relocation ApplyRelocation(LineList& lines, const RelocationPlan& plan);
// What ApplyRelocation would report, with every line left as it is.
Relocation TryRelocation(const LineList& lines, const RelocationPlan& plan);

// The program holds a SUBBEGIN line: the relocation will ask.  Reads up to
// the first one.
bool HasDefinition(const LineList& lines);

// PlanRelocation, then ApplyRelocation: the relocation without its check.
Relocation RelocateSubroutines(LineList& lines);

}  // namespace ncreloc
