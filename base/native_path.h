// File names as the operating system takes them: bytes on Linux, UTF-16 on
// Windows.  A path is passed through untouched from the command line to the
// open and save calls; it is converted to text only to be shown.
#pragma once

#include <string>
#include <string_view>

namespace ncreloc {

#ifdef _WIN32
using NativeChar = wchar_t;
#define NCRELOC_NATIVE(s) L##s
#else
using NativeChar = char;
#define NCRELOC_NATIVE(s) s
#endif
using NativeString = std::basic_string<NativeChar>;
using NativeStringView = std::basic_string_view<NativeChar>;

// The executable's own full path as the system reports it; empty when it
// cannot tell.  Windows reports it through a buffer of MAX_PATH + 1
// characters: a longer path comes back cut to MAX_PATH characters, and `cut`
// (when given) is set to tell so.  Linux never cuts it.
NativeString OwnExecutablePath(bool* cut = nullptr);

// The path as text for messages (UTF-8 bytes on Linux; ill-formed ones shown as U+FFFD).
std::u16string PathToText(NativeStringView path);

}  // namespace ncreloc
