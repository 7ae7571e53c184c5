// Text for the standard output: the help, the version and the dry run's diff.
#pragma once

#include <string_view>

namespace ncreloc {

// The tool can print there: always on Linux; on Windows, where the windowed
// tool was started from a console (its parent's console could be attached)
// or its output goes to a file or a pipe.
bool HasStandardOutput();

// Writes UTF-8 text as it is (LF line breaks).
void WriteStandardOutput(std::string_view utf8);

}  // namespace ncreloc
