// Argument 1 of the command line: the path of the NC program file.
#pragma once

#include "base/native_path.h"

namespace ncreloc {

// Empty when there is none.  On Windows the process's own command line is
// split by the tool's rule (argc/argv are ignored); on Linux the first
// non-empty argv entry after the program name is taken.
NativeString ArgumentOne(int argc, char** argv);

}  // namespace ncreloc
