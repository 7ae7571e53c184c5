#include "base/path_text.h"

namespace ncreloc {

namespace {

template <class Char>
std::size_t NameStart(std::basic_string_view<Char> path) {
  std::size_t start = path.size();
  while (start > 0 && !IsPathSeparator(static_cast<char32_t>(path[start - 1]))) --start;
  return start;
}

}  // namespace

std::size_t FileNameStart(NativeStringView path) { return NameStart(path); }

NativeStringView FileNamePart(NativeStringView path) { return path.substr(NameStart(path)); }
std::u16string_view FileNamePart(std::u16string_view path) { return path.substr(NameStart(path)); }

}  // namespace ncreloc
