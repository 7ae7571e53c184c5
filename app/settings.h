// The settings file beside the executable and the test-mode value in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/native_path.h"

namespace ncreloc {

// The settings file's integer grammar: blanks, sign, decimal or "$"/"x"/"0x"
// hex; `fallback` when the text is no such integer.
std::int32_t ParseIniInteger(std::u16string_view text, std::int32_t fallback);

// Reads one integer from an INI file; never fails.
class SettingsFile {
 public:
  explicit SettingsFile(NativeString path) : path_(std::move(path)) {}
  std::int32_t ReadInteger(std::u16string_view section, std::u16string_view ident,
                           std::int32_t fallback) const;

 private:
  NativeString path_;
};

}  // namespace ncreloc
