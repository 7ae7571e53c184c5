// An NC program file mapped read-only into memory, so that a program of
// hundreds of MB is read where the system already keeps it instead of being
// copied into the tool's own memory.
//
// The pages of a mapping count as the tool's memory once touched; Release
// gives them back behind the reader, and they are read again from the file
// when touched once more.  Another program may shorten the file while it is
// mapped: a read past its new end then finds zeros instead of ending the
// tool, and Changed() tells from then on that the text read is not the
// file's.  A result read from a changed file must never be written.
//
// Only where the file can be replaced while it is mapped: on Windows a mapped
// file cannot be renamed over, and Open maps nothing there.
#pragma once

#include <cstdint>
#include <memory>

#include "base/native_path.h"

namespace ncreloc {

class FileMap {
 public:
  // The whole file, mapped read-only; null where it is not mapped (not a
  // regular file, an empty file, a platform or a file system that maps
  // nothing, too many mappings at once).  The caller then reads the file the
  // usual way, which reports whatever keeps it from being read.
  static std::unique_ptr<FileMap> Open(const NativeString& path);
  ~FileMap();
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  const char* Data() const { return data_; }
  // The size at the time of mapping: the bytes Data() holds.
  std::uint64_t Size() const { return size_; }
  const NativeString& Path() const { return path_; }

  // Gives back the memory of the pages in [offset, offset + size); a range
  // that reaches the end of the file includes its last, partial page.  The
  // bytes stay readable.
  void Release(std::uint64_t offset, std::uint64_t size) const;
  // Whether the file is no longer what was mapped: shortened under the
  // mapping (a read found zeros past its new end), or its size or time of
  // last change differ from those at mapping.
  bool Changed() const;

 private:
  FileMap() = default;

  NativeString path_;
  const char* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::intptr_t handle_ = -1;  // the open file
  int guard_ = -1;             // the mapping's entry in the guard against a shortened file
  std::int64_t changed_seconds_ = 0;      // the file's time of last change at mapping
  std::int64_t changed_nanoseconds_ = 0;
};

}  // namespace ncreloc
