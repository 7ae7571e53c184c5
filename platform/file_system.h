// File access as the run needs it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/native_path.h"

// The existence rule: a regular file (links followed) exists; a directory, a
// link to a directory, a dangling link and a path in a missing folder do not.
bool FileExists(const NativeString& path);

// The executable's own full path.
NativeString ExecutablePath();

// The path made absolute against the current directory, as text for messages.
std::u16string AbsolutePathText(const NativeString& path);

// Reads the whole file.  Raises EFOpenError with the open message when it
// cannot be opened for reading.
std::string ReadWholeFile(const NativeString& path);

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

  void Write(const void* data, std::size_t size);
  void Commit();

 private:
  struct State;
  State* state_;
};
