/*
 * On Linux standard output always exists, and UTF-8 text is written to it byte for byte.
 */
#include <cstdio>

#include "os/console.h"

namespace ncreloc {

bool HasStandardOutput() { return true; }

void WriteStandardOutput(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  // Flushed after each write, so the text goes out before the next one.
  std::fflush(stdout);
}

}  // namespace ncreloc
