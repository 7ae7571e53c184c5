#include "os/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace ncreloc {

void PreferLargePages(void* buffer, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // Transparent huge pages come in 2 MiB; the advice covers the whole ones.
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (start + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t end = (start + size) & ~(kLarge - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)buffer;
  (void)size;
#endif
}

void PrepareForWriting(void* buffer, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  // Whole pages inside the buffer only: the advice must not touch memory
  // that belongs to anything else.
  constexpr std::uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (start + size) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)buffer;
  (void)size;
#endif
}

}  // namespace ncreloc
