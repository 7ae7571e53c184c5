// Running the program before and after the relocation side by side, each
// through its own machine, in the order the machine runs the lines: the main
// program, each call's body from where the machine then stands, nested calls
// and the modes they leave behind.  The first line where the two part ways
// is the verdict.
#pragma once

#include "check/tool_path_check.h"

namespace ncreloc::tool_path {

ToolPathResult RunSideBySide(ProgramLines& before, ProgramLines& after,
                             const ProgramLayout* layout, RepeatedBodies repeated);

}  // namespace ncreloc::tool_path
