// The Windows command-line rule, kept free of the Windows API so that it is
// tested on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ncreloc {

// Argument 1 of a Windows command line (the text GetCommandLineW returns),
// or the empty text when the line ends before it.
std::u16string WindowsArgumentOne(std::u16string_view command_line);

// Every argument after the program's name, by the same rule; an empty
// quoted argument never counts.
std::vector<std::u16string> WindowsArguments(std::u16string_view command_line);

}  // namespace ncreloc
