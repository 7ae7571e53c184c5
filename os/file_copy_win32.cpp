/*
 * Copies creation, access and write times through attribute-only handles, then the file
 * attributes, onto another file; any failing step raises one EFCreateError with a fixed text.
 */
#include <windows.h>

#include "base/errors.h"
#include "base/texts.h"
#include "os/file_copy.h"
#include "os/file_system.h"

namespace ncreloc {

namespace {

// Closes the handle it owns when destroyed unless it is INVALID_HANDLE_VALUE; it cannot be copied,
// so each handle is closed once.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

void CopyModeAndTimes(const NativeString& from, const NativeString& to) {
  FILETIME created{}, accessed{}, written{};
  bool done = false;
  {
    // The share flags let either file be opened while others hold it open for reading, writing or
    // deletion.
    Handle source(CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
    Handle target(CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
    done = source.get() != INVALID_HANDLE_VALUE && target.get() != INVALID_HANDLE_VALUE &&
           GetFileTime(source.get(), &created, &accessed, &written) &&
           SetFileTime(target.get(), &created, &accessed, &written);
  }
  const DWORD attributes = GetFileAttributesW(from.c_str());
  done = done && attributes != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(to.c_str(), attributes);
  if (!done) {
    throw EFCreateError(FileCreateErrorText(AbsolutePathText(to), kAttributesNotCopiedText));
  }
}

}  // namespace ncreloc
