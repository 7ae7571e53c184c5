#include "os/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace ncreloc {

namespace {

// Gives the advice for the whole units of `unit` bytes inside the buffer
// only: it must not touch memory that belongs to anything else.
[[maybe_unused]] void AdviseWholeUnits(void* buffer, std::size_t size, std::uintptr_t unit,
                                       int advice) {
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (start + unit - 1) & ~(unit - 1);
  const std::uintptr_t end = (start + size) & ~(unit - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, advice);
}

}  // namespace

void PreferLargePages(void* buffer, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // Transparent huge pages come in 2 MiB.
  AdviseWholeUnits(buffer, size, std::uintptr_t{2} << 20, MADV_HUGEPAGE);
#else
  (void)buffer;
  (void)size;
#endif
}

void PrepareForWriting(void* buffer, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  AdviseWholeUnits(buffer, size, 4096, MADV_POPULATE_WRITE);
#else
  (void)buffer;
  (void)size;
#endif
}

}  // namespace ncreloc
