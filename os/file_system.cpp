// The parts of the file layer that are the same on every system.
#include "os/file_system.h"

#include <cstddef>
#include <string>

namespace ncreloc {

// The size found at opening is only a hint: a file that grows while it is
// read is read to its end.
std::string ReadWholeFile(const NativeString& path) {
  InputFile file(path);
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(file.Size()));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(have + (have < 65536 ? 65536 : have / 2));
    const std::size_t n = file.Read(bytes.data() + have, bytes.size() - have);
    if (n == 0) break;
    have += n;
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace ncreloc
