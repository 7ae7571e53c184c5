// The folder separators of the platform and the file name behind the last of
// them: the part of a path that names the executable in titles and messages,
// and that the save's temporary file and the settings file are named after;
// and a file name with another extension.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/native_path.h"

namespace ncreloc {

// A character that ends a folder name: "/" on Linux; on Windows "\", "/" and
// the drive colon alike.
constexpr bool IsPathSeparator(char32_t c) {
#ifdef _WIN32
  return c == U'\\' || c == U'/' || c == U':';
#else
  return c == U'/';
#endif
}

// Where the file name begins: just behind the last separator, or 0 when the
// path has none.  Everything before it is the folder, its separator included.
std::size_t FileNameStart(NativeStringView path);

// The file name without its folder.
NativeStringView FileNamePart(NativeStringView path);
std::u16string_view FileNamePart(std::u16string_view path);

// A file name with its extension replaced, or the extension appended: the
// program's FILE.tax and the settings file beside the executable.
NativeString ReplaceExtension(NativeStringView file_name, NativeStringView extension);

}  // namespace ncreloc
