#include "os/memory.h"

namespace ncreloc {

// Large pages on Windows need a privilege that ordinary users lack, and the
// system's own fault handling is not the cost it is on Linux: no hint.
void PreferLargePages(void*, std::size_t) {}

void PrepareForWriting(void*, std::size_t) {}

}  // namespace ncreloc
