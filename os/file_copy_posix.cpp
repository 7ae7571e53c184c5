/*
 * Copies permission bits and access and modification times with stat, chmod and utimensat; the
 * first failing call stops the chain, and its errno becomes the EFCreateError text.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/errors.h"
#include "base/utf8.h"
#include "os/file_copy.h"
#include "os/file_system.h"

namespace ncreloc {

void CopyModeAndTimes(const NativeString& from, const NativeString& to) {
  struct stat original {};
  const bool done = stat(from.c_str(), &original) == 0 &&
                    chmod(to.c_str(), original.st_mode & 07777) == 0 &&
                    [&] {
                      const struct timespec times[2] = {original.st_atim, original.st_mtim};
                      // Flag 0 follows a symbolic link at `to`, and both times keep their
                      // nanoseconds.
                      return utimensat(AT_FDCWD, to.c_str(), times, 0) == 0;
                    }();
  if (!done) {
    throw EFCreateError(FileCreateErrorText(AbsolutePathText(to), Utf8ToUtf16Lossy(std::strerror(errno))));
  }
}

}  // namespace ncreloc
