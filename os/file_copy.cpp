/*
 * Copies a file block by block from InputFile to OutputFile, and only after Commit copies its mode
 * and times onto the finished target.
 */
#include "os/file_copy.h"

#include <memory>

#include "os/file_system.h"

namespace ncreloc {

void CopyKeepingTimes(const NativeString& from, const NativeString& to) {
  InputFile in(from);
  OutputFile out(to);
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kBlock]);
  for (;;) {
    const std::size_t n = in.Read(buffer.get(), kBlock);
    if (n == 0) break;
    out.Write(buffer.get(), n);
  }
  out.Commit();
  CopyModeAndTimes(from, to);
}

}  // namespace ncreloc
