// A copy of a file that keeps the original's bytes, mode and times: the
// backup of a program before it is replaced.
#pragma once

#include "base/native_path.h"

namespace ncreloc {

// Copies `from` to `to`, replacing an older `to` the way a save replaces its
// target (a temporary file beside it, renamed over it when complete), then
// gives it the original's mode (or attributes) and times.  Raises
// EFOpenError for `from`, EFCreateError or EWriteError for `to`.
void CopyKeepingTimes(const NativeString& from, const NativeString& to);

// Gives `to` the mode (or attributes) and the access and modification times
// of `from`.  Raises EFCreateError.
void CopyModeAndTimes(const NativeString& from, const NativeString& to);

}  // namespace ncreloc
