// Case-insensitive comparison of keywords and subroutine names.
#pragma once

#include <string>
#include <string_view>

namespace ncreloc {

// True when the two texts match ignoring case (the user's locale on Windows;
// Unicode simple case mapping per UTF-16 unit elsewhere).
bool SameTextIgnoreCase(std::u16string_view a, std::u16string_view b);

// A key under which texts that match ignoring case are equal, for hashing.
void FoldCase(std::u16string_view text, std::u16string& out);

}  // namespace ncreloc
