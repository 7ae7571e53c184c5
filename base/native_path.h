// File names as the operating system takes them: bytes on Linux, UTF-16 on
// Windows.  A path is passed through untouched from the command line to the
// open and save calls; it is converted to text only to be shown.
#pragma once

#include <string>
#include <string_view>

#ifdef _WIN32
using NativeChar = wchar_t;
#define NCRELOC_NATIVE(s) L##s
#else
using NativeChar = char;
#define NCRELOC_NATIVE(s) s
#endif
using NativeString = std::basic_string<NativeChar>;
using NativeStringView = std::basic_string_view<NativeChar>;

// The path as text for messages (UTF-8 bytes on Linux; ill-formed ones shown as U+FFFD).
std::u16string PathToText(NativeStringView path);
