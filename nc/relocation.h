// Subroutine relocation: every subroutine body is rewritten relative to its
// first rapid move, and every call in the main program moves the rapid move
// two lines above it to that starting point.
#pragma once

#include <string>
#include <vector>

namespace ncreloc {

class Dialogs;
class LineList;

struct TSub {
  std::u16string SubName;
  double OffX = 0.0;
  double OffY = 0.0;
};

// Returns the number of definitions processed; 0 means nothing is to be
// written (no definition, the user declined, or a call could not be matched).
int RelocateSubroutines(LineList& lines, Dialogs& dialogs);

}  // namespace ncreloc
