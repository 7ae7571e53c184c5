// File access as the run needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/native_path.h"

namespace ncreloc {

// The existence rule: a regular file (links followed) exists; a directory, a
// link to a directory, a dangling link and a path in a missing folder do not.
bool FileExists(const NativeString& path);

// The executable's own full path.
NativeString ExecutablePath();

// The path made absolute against the current directory, as text for messages.
std::u16string AbsolutePathText(const NativeString& path);

// A file opened for reading block by block, for files too large to hold
// twice.  The constructor raises EFOpenError with the open message when the
// file cannot be opened for reading; Read raises it too when the operating
// system reports a read error.
class InputFile {
 public:
  explicit InputFile(const NativeString& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The size at the time of opening (a hint: the file may still change).
  std::uint64_t Size() const { return size_; }
  // Up to `size` bytes; 0 at the end of the file.
  std::size_t Read(void* buffer, std::size_t size);

 private:
  NativeString path_;
  std::uint64_t size_ = 0;
  std::intptr_t handle_ = -1;  // a file descriptor, or a HANDLE on Windows
};

// A save that never destroys the file it replaces: the new content goes to a
// temporary file beside the target and takes the target's place only when it
// is complete and on disk (or, where no new file can be made beside it, the
// target is rewritten in place).  Open raises EFCreateError; Write and Commit
// raise EWriteError or EFCreateError.  Destroying an uncommitted file removes
// the temporary file and leaves the target as it was.
class OutputFile {
 public:
  explicit OutputFile(const NativeString& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Whole blocks of 4096 bytes at a 4096-byte aligned address may go to the
  // disk directly, past the page cache.
  void Write(const void* data, std::size_t size);
  void Commit();

  // True when the target is rewritten in place (it has other hard links, or
  // its folder takes no new file): its old bytes go as the new ones arrive.
  bool InPlace() const;
  // Makes room for `size` bytes before the first one is written, so that a
  // full disk or a file-size limit stops an in-place rewrite while the old
  // content is still whole.  Raises EWriteError, leaving the file as it was.
  void Reserve(std::uint64_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ncreloc
