// The tool-path check runs the program before and after the relocation side
// by side through this machine model and compares where the machine goes.
//
// Reading a line
//   Text from "(" to the next ")" (or the end of the line) and from ";" to
//   the end of the line is comment; a comment ends a word.  A word is a
//   letter in either case, optional blanks (spaces, tabs), then a number:
//   optional sign, optional blanks, digits with at most one decimal point.
//   A letter followed by anything else (#1, [..], <name>, another letter,
//   nothing) has no known value.  Two X words (or two Y, I, J words) in one
//   line: that value is unknown.  Other characters are no words.  In a line
//   holding SUBCALL (case-sensitive, anywhere, as the relocation finds calls)
//   only the text before SUBCALL is read; SUBBEGIN and SUBEND lines (also a
//   SUBBEGIN line inside a body) are not run.
// State of each machine
//   It starts at X0 Y0 (known), in G90 (absolute distances) and G91.1
//   (arc centres relative to the start).  Modes hold for the rest of the run,
//   also when set inside a subroutine.  X and Y are tracked per axis as a
//   machine position or unknown.  An absolute word puts its axis at origin +
//   value (unknown when the origin is), a G91 word adds to the position
//   (unknown stays unknown), a word on a G53 line is a machine position that
//   no origin moves.  Under G90.1 the I and J words are arc centres at
//   origin + value.  A word of unknown value makes its axis unknown.  G10,
//   G28, G30, G51, G52, G68, G92 (any decimals) and a G word of unknown value
//   make both axes unknown after the line.  G90, G91, G90.1, G91.1 and G53
//   are these exact values; where a line holds two, the later one counts.
// Running
//   The main program (the lines before the first SUBBEGIN line) runs from its
//   first line.  A call line runs its own words, then the body of the first
//   definition of the name (names compared as the relocation compares them;
//   the body is the lines after SUBBEGIN up to the next SUBEND or the end)
//   with the origin where the machine then stands (an unknown axis stays
//   unknown in the body).  Calls inside bodies run the same way up to 16
//   levels.  A call that cannot be followed (no such definition, deeper,
//   recursive) leaves both axes unknown after it.  So that a program whose
//   subroutines call each other in wide trees cannot make the run explode,
//   the lines run below the first call level are limited to 64 per program
//   line plus 2^22; a nested call beyond that cannot be followed either.
// Comparing
//   Every line that runs and holds an X or Y word (or, under G90.1, an I or
//   J word) is compared, a call line after its own words; except the rapid
//   move two lines above each call of the main program, the one line meant
//   to go elsewhere.  Its X and Y positions after the line (and, under G90.1,
//   the arc centre's written coordinates) must agree within 0.001 + 1e-9.
//   A position unknown in either program (X, Y or, under G90.1, the arc
//   centre) is accepted only on a line the relocation left byte for byte as
//   it was, and only where on that axis both runs stand on the same known
//   origin (the main program, or a body whose origin did not move), or, for
//   X and Y, where the line's own word on that axis is incremental (G91, no
//   G53 on the line).  This holds for every unknown position of a compared
//   line, whether or not the line has a word on that axis: inside a moved
//   body the same text of unknown value puts the machine somewhere else.
//   The first line that fails, in
//   the order the machine runs the lines, is reported; a line that both
//   differs and cannot be known counts as differing.  Call names are read
//   from each program; where the two call different bodies, the call line
//   cannot be checked.
// Bodies run again
//   A pocket called from a hundred places would be read a hundred times.  A
//   body whose lines neither call, set a mode nor lose the machine, and
//   whose X and Y words stand on the same lines in both programs with known
//   values, moves each machine to origin + word on every line when it starts
//   from known origins in G90 and G91.1.  Such a body is summarised (per
//   axis the least and largest difference of the two programs' words) on a
//   run after its first, or on its first where the main program calls it
//   more than once; a later call from a regular start whose origins keep
//   every line's difference inside the tolerance, with room for every
//   rounding of the run, moves both machines to where the body ends without
//   reading it.  Anything else, and every call where the margin is not
//   certain, is run line by line, so the verdict and the line it names are
//   those of running every call.
//
// Where it lives: check/line_words.* reads a line, check/machine.h holds a
// machine's state, check/side_by_side.* runs both programs, and
// check/body_summaries.h is what it remembers of bodies run before.

#include "check/tool_path_check.h"

#include "base/integer_text.h"
#include "base/texts.h"
#include "check/line_words.h"
#include "check/side_by_side.h"

namespace ncreloc {


ToolPathResult CheckToolPath(ProgramLines& before, ProgramLines& after,
                             RepeatedBodies repeated) {
  // One object for both: nothing changed, and one view at a time is all it gives.
  if (&before == &after) return {};
  return tool_path::RunSideBySide(before, after, nullptr, repeated);
}

ToolPathResult CheckToolPath(ProgramLines& before, ProgramLines& after,
                             const ProgramLayout& layout, RepeatedBodies repeated) {
  if (&before == &after) return {};
  return tool_path::RunSideBySide(before, after, &layout, repeated);
}

ToolPathLineWords ReadToolPathLine(std::u16string_view line) {
  using namespace tool_path;
  LineWords w;
  ReadLine(line, w);
  ToolPathLineWords out;
  for (int k = 0; k < 4; ++k) {
    out.state[k] = static_cast<int>(w.words[k].state);
    out.value[k] = w.words[k].state == WordState::Known ? w.words[k].value : 0.0;
  }
  out.distance = w.distance == Mode::Unchanged ? 0 : w.distance == Mode::Absolute ? 1 : 2;
  out.machine = w.machine;
  out.lost = w.lost;
  out.call = w.call == kNoCall ? std::u16string_view::npos : w.call;
  return out;
}

std::u16string ToolPathMessage(const ToolPathResult& result, std::u16string_view line_before) {
  if (result.verdict == ToolPathVerdict::Same) return {};
  std::u16string text = result.verdict == ToolPathVerdict::Differs ? kToolPathDiffersText
                                                                    : kToolPathUnknownText;
  text += IntegerText(static_cast<long long>(result.line) + 1);
  text += u": ";
  // Characters are counted in UTF-16 code units, as for names (255) and
  // the examined part after an address letter.
  const std::u16string_view shown = line_before.substr(0, 200);
  text += shown;
  return text;
}

}  // namespace ncreloc
