// Subroutine relocation: every subroutine body is rewritten relative to its
// first rapid move, and every call in the main program moves the rapid move
// two lines above it to that starting point.
//
// The relocation never talks to the user.  It returns what happened as data
// (the lines it moved, the plain messages in order, the error that ended it)
// and the application asks, shows and saves.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "nc/messages.h"
#include "nc/sub_table.h"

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
  // The machine runs these lines at most once: a call target, or the body
  // of a subroutine that the main program calls once and no body calls.
  bool run_once = false;
};

// What the relocation of one program does, worked out from the lines as
// loaded before any line is changed.
struct RelocationPlan {
  // A SUBBEGIN line was met: the user is asked before anything else is shown.
  bool asks = false;
  // The moves, in the order they are made.
  std::vector<ShiftRange> shifts;
  std::vector<Subroutine> subroutines;  // the definitions, in the order of the file
  std::vector<int> begins;              // the SUBBEGIN line of each
  std::vector<int> called;  // per call of the main program, in order: its definition's place
  // How the plan ended after the moves: normally, with a search error shown
  // as a plain message (nothing is then written), or with an error.
  StepEnd end;

  bool EndsNormally() const { return end.messages.empty() && !end.error; }
  // The search error that stopped the plan, or empty.
  std::u16string_view StopMessage() const {
    return end.messages.empty() ? std::u16string_view() : std::u16string_view(end.messages.back());
  }
};

// Finds the definitions, their starting points and the call targets.  Reads
// lines only; never changes one.  With `find_run_once`, it also tells which
// lines the machine runs only once (ShiftRange::run_once), for the
// tool-path check.
RelocationPlan PlanRelocation(const LineList& lines, bool find_run_once = false);

// What happened, in the order the user is to learn of it.
// The messages are the conversion messages and the search error; the error
// is the one that ended the relocation, if any.
struct Relocation : StepEnd {
  bool asks = false;  // the question comes first
  int count = 0;      // definitions processed; 0: nothing is to be written
};

// Lines already moved, by index (empty: none).  Only lines whose move brings
// no message and no error may be moved ahead of the others.
using MovedLines = std::vector<bool>;

// Makes the moves of `plan` on `lines`, in order, but for the lines in `moved`.
Relocation ApplyRelocation(LineList& lines, const RelocationPlan& plan,
                           const MovedLines& moved = {});
// What ApplyRelocation would report, with every line left as it is.
Relocation TryRelocation(const LineList& lines, const RelocationPlan& plan,
                         const MovedLines& moved = {});

// The program holds a SUBBEGIN line: the relocation will ask.  Reads up to
// the first one.
bool HasDefinition(const LineList& lines);

// PlanRelocation, then ApplyRelocation: the relocation without its check.
Relocation RelocateSubroutines(LineList& lines);

}  // namespace ncreloc
