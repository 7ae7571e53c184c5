// Windows file names are UTF-16 already: shown as they are.
#include "base/native_path.h"

#include <windows.h>

namespace ncreloc {

NativeString OwnExecutablePath(bool* cut) {
  // The settings file's name is formed from this path as the system reports
  // it through a buffer of 261 characters.
  constexpr DWORD kBufferSize = MAX_PATH + 1;
  wchar_t buffer[kBufferSize];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, kBufferSize);
  if (cut != nullptr) *cut = n >= kBufferSize;
  if (n == 0) return {};
  return NativeString(buffer, n < kBufferSize ? n : kBufferSize - 1);
}

std::u16string PathToText(NativeStringView path) {
  return std::u16string(reinterpret_cast<const char16_t*>(path.data()), path.size());
}

}  // namespace ncreloc
