// The settings file lookup: one value text from an INI file.
#pragma once

#include <string>
#include <string_view>

#include "base/native_path.h"

namespace ncreloc {

// The value of key `key` in section `section`, at most 2047 characters, or the
// empty text when the file, section or key is missing.  Never fails.
std::u16string ReadIniValue(const NativeString& ini_path,
                                 std::u16string_view section,
                                 std::u16string_view key);

}  // namespace ncreloc
