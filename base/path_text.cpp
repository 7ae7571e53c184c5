#include "base/path_text.h"

namespace ncreloc {

namespace {

template <class Char>
std::size_t NameStart(std::basic_string_view<Char> path) {
  std::size_t start = path.size();
  while (start > 0 && !IsPathSeparator(static_cast<char32_t>(path[start - 1]))) --start;
  return start;
}

// Where the extension of a file name may begin or end.  A full stop starts an
// extension; a folder separator (and, on Windows, the drive colon) ends the
// search, so that a point in a folder name never counts.  The forward slash
// separates folders on every platform: "C:/nc.old/part" keeps its folder.
constexpr bool IsNameDelimiter(NativeChar c) {
  return c == NativeChar('.') || IsPathSeparator(static_cast<char32_t>(c));
}

}  // namespace

std::size_t FileNameStart(NativeStringView path) { return NameStart(path); }

NativeStringView FileNamePart(NativeStringView path) { return path.substr(NameStart(path)); }
std::u16string_view FileNamePart(std::u16string_view path) { return path.substr(NameStart(path)); }

NativeString ReplaceExtension(NativeStringView file_name, NativeStringView extension) {
  std::size_t i = file_name.size();
  while (i > 0 && !IsNameDelimiter(file_name[i - 1])) --i;
  NativeString result;
  if (i > 0 && file_name[i - 1] == NativeChar('.')) {
    result.assign(file_name.substr(0, i - 1));
  } else {
    result.assign(file_name);
  }
  result.append(extension);
  return result;
}

}  // namespace ncreloc
