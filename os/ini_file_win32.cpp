// The settings lookup on Windows: the system's own private-profile reader,
// which settles the INI syntax (case of names, blanks, quotes, comments).
#include <windows.h>

#include "os/ini_file.h"

namespace ncreloc {

std::u16string ReadIniValue(const NativeString& ini_path, std::u16string_view section,
                                 std::u16string_view key) {
  // The value is looked up through a buffer of 2048 characters: at most 2047
  // of them are seen.
  constexpr DWORD kBufferSize = 2048;
  wchar_t buffer[kBufferSize];
  const std::wstring section_text(section.begin(), section.end());
  const std::wstring key_text(key.begin(), key.end());
  const DWORD n = GetPrivateProfileStringW(section_text.c_str(), key_text.c_str(), L"", buffer,
                                           kBufferSize, ini_path.c_str());
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), n < kBufferSize ? n : 0);
}

}  // namespace ncreloc
