// Case-insensitive comparison on Windows: the user's default locale decides,
// as it does for every other program on the machine.
#include <windows.h>

#include "os/name_case.h"

namespace ncreloc {

bool SameTextIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE,
                        reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                        reinterpret_cast<const wchar_t*>(b.data()),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

// The locale's sort key under the same flags: CompareStringW compares texts
// by exactly these keys, so two names get equal keys when, and only when,
// SameTextIgnoreCase finds them equal, also where the locale treats texts of
// different lengths as equal.  The key's bytes are packed two to a unit.
void FoldCase(std::u16string_view text, std::u16string& out) {
  out.clear();
  if (text.empty()) return;
  const auto* source = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, source,
                                length, nullptr, 0);
  if (size <= 0) {
    out.assign(text);
    return;
  }
  std::string key(static_cast<std::size_t>(size), '\0');
  const int got = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, source,
                               length, reinterpret_cast<wchar_t*>(key.data()), size);
  key.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  out.resize((key.size() + 1) / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto lo = static_cast<unsigned char>(key[2 * i]);
    const auto hi = 2 * i + 1 < key.size() ? static_cast<unsigned char>(key[2 * i + 1]) : 0u;
    out[i] = static_cast<char16_t>(lo | (hi << 8));
  }
}

}  // namespace ncreloc
