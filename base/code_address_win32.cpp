// Where an error was raised, on Windows: the module that holds the code and
// the code address counted from that module's load address.
#include "base/code_address.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/native_path.h"
#include "base/path_text.h"
#include "base/texts.h"

namespace ncreloc {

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
  // process's own image.  A path too long for the system's buffer names
  // no module.
  bool cut = false;
  const NativeString path = OwnExecutablePath(&cut);
  if (path.empty() || cut) return kFallbackModuleNameWindows;
  return PathToText(FileNamePart(path));
}

}  // namespace ncreloc
