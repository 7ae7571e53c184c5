/*
 * Locates a raised error for the error box on Linux: the offset from the load base that dladdr
 * reports, and the file name of the executable's own path.
 */
#include "base/code_address.h"

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "base/native_path.h"
#include "base/path_text.h"
#include "base/texts.h"

namespace ncreloc {

std::uint64_t ModuleRelativeAddress(const void* code_address) {
  Dl_info info{};
  if (dladdr(code_address, &info) != 0 && info.dli_fbase != nullptr) {
    return reinterpret_cast<std::uintptr_t>(code_address) -
           reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  // Without a known load base, the absolute address is shown as it is.
  return reinterpret_cast<std::uintptr_t>(code_address);
}

std::u16string ModuleFileName() {
  const NativeString path = OwnExecutablePath();
  return path.empty() ? kFallbackModuleName : PathToText(FileNamePart(path));
}

}  // namespace ncreloc
