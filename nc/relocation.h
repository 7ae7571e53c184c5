// Subroutine relocation: every subroutine body is rewritten relative to its
// first rapid move, and every call in the main program moves the rapid move
// two lines above it to that starting point.
#pragma once

#include <string>
#include <vector>

namespace ncreloc {

class Dialogs;
class LineList;

// A subroutine definition: its name and its starting point.
struct Subroutine {
  std::u16string name;
  double offset_x = 0.0;
  double offset_y = 0.0;
};

// Returns the number of definitions processed; 0 means nothing is to be
// written (no definition, the user declined, or a call could not be matched).
int RelocateSubroutines(LineList& lines, Dialogs& dialogs);

}  // namespace ncreloc
