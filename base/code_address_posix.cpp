#include "base/code_address.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "base/utf8.h"

std::uint64_t ModuleRelativeAddress(const void* code_address) {
  Dl_info info{};
  if (dladdr(code_address, &info) != 0 && info.dli_fbase != nullptr) {
    return reinterpret_cast<std::uintptr_t>(code_address) -
           reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  return reinterpret_cast<std::uintptr_t>(code_address);
}

std::u16string ModuleFileName() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "ncreloc";
  size_t slash = path.rfind('/');
  return Utf8ToUtf16Lossy(slash == std::string::npos ? path : path.substr(slash + 1));
}
