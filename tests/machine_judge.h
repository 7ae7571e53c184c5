// A second, plain reading of the machine model behind the tool-path check,
// for the tests: it runs a program as loaded and its relocated version side
// by side and says whether the machine goes to the same places.  It is kept
// apart from the tool's own check on purpose and is slow and simple.
//
// Where it differs from the tool's check: a main-program line whose text
// changed is taken as a call target wherever a SUBCALL line follows within
// the next two non-empty lines (the text rules' line two above the call, and
// the machine reading's second non-empty line above it), and a program that
// makes the machine run more lines than the tool would follow is not judged.
// Its own choices where the model leaves room: two I or two J words leave
// the arc centre unknown, a body's origin "did not move" when both programs
// put it within the tolerance (0.001 + 1e-9), and a call from the sixteenth body level is the first
// one not followed.
#pragma once

#include <string>
#include <vector>

struct JudgeVerdict {
  bool same = true;    // the relocated program moves the machine as the original
  bool judged = true;  // false: too many lines to run; `same` then tells nothing
  int line = 0;        // 1-based line of the first fault, 0 where there is none
  std::string why;     // what the fault is, or why the programs were not judged
};

// `before` and `after`: the original and the relocated program, one entry a
// line without its line break, as loaded.
JudgeVerdict JudgeToolPath(const std::vector<std::u16string>& before,
                           const std::vector<std::u16string>& after);
