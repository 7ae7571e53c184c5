#include "base/native_path.h"

#include <unistd.h>

#include <cstddef>

#include "base/utf8.h"

namespace ncreloc {

NativeString OwnExecutablePath(bool* cut) {
  if (cut != nullptr) *cut = false;
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// Linux file names are bytes; shown as UTF-8, which nearly every system uses.
std::u16string PathToText(NativeStringView path) { return Utf8ToUtf16Lossy(path); }

}  // namespace ncreloc
