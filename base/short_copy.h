// A copy of a few dozen UTF-16 units without a library call: the pieces of
// an NC line (between its words, or a whole line) are short, and a call to
// memcpy costs more to start than such a copy takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ncreloc {

inline void CopyUnits(char16_t* to, const char16_t* from, std::size_t count) {
  for (; count >= 4; count -= 4, to += 4, from += 4) {
    std::uint64_t block;
    std::memcpy(&block, from, sizeof block);
    std::memcpy(to, &block, sizeof block);
  }
  if (count & 2) {
    std::uint32_t pair;
    std::memcpy(&pair, from, sizeof pair);
    std::memcpy(to, &pair, sizeof pair);
    to += 2;
    from += 2;
  }
  if (count & 1) *to = *from;
}

}  // namespace ncreloc
