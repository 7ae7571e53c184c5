// The command line's arguments: options and the paths of the NC program files.
#pragma once

#include <vector>

#include "base/native_path.h"

namespace ncreloc {

// Empty when there is none.  On Windows the process's own command line is
// split by the tool's rule (argc/argv are ignored); on Linux the first
// non-empty argv entry after the program name is taken.
NativeString ArgumentOne(int argc, char** argv);

// Every argument after the program's name, by the same rule; empty
// arguments left out.
std::vector<NativeString> Arguments(int argc, char** argv);

}  // namespace ncreloc
