// The Windows command-line rule, kept free of the Windows API so that it is
// tested on every platform.
#pragma once

#include <string>
#include <string_view>

namespace ncreloc {

// Argument 1 of a Windows command line (the text GetCommandLineW returns),
// or the empty text when the line ends before it.
std::u16string WindowsArgumentOne(std::u16string_view command_line);

}  // namespace ncreloc
