// Where an error was raised, on Windows: the module that holds the code and
// the code address counted from that module's load address.
#include "base/code_address.h"

#include <windows.h>

#include <cstdint>
#include <string>

std::uint64_t ModuleRelativeAddress(const void* code_address) {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(code_address), &module) &&
      module != nullptr) {
    return reinterpret_cast<std::uintptr_t>(code_address) -
           reinterpret_cast<std::uintptr_t>(module);
  }
  return reinterpret_cast<std::uintptr_t>(code_address);
}

std::u16string ModuleFileName() {
  // The tool is one executable: the module that holds its code is the
  // process's own image.
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return u"ncreloc.exe";
  std::u16string path(reinterpret_cast<const char16_t*>(buffer), n);
  std::size_t cut = path.find_last_of(u"\\/:");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}
