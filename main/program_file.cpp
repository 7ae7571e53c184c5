// The NC program file on disk: loaded and saved block by block, so that a
// program of hundreds of MB is never held as raw bytes, text and encoded
// output at the same time.
#include <stdexcept>

#include "main/exceptions.h"
#include "main/line_list.h"
#include "platform/file_system.h"

namespace {

class FileSource final : public LineList::ByteSource {
 public:
  explicit FileSource(InputFile& file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }

 private:
  InputFile& file_;
};

class FileSink final : public LineList::ByteSink {
 public:
  explicit FileSink(OutputFile& file) : file_(file) {}
  void Write(const char* data, std::size_t size) override { file_.Write(data, size); }

 private:
  OutputFile& file_;
};

// The text of a file is addressed with 31-bit offsets.
constexpr std::uint64_t kFileLimit = 0x80000000u;

}  // namespace

void LoadFromFile(LineList& list, const NativeString& file_name) {
  InputFile file(file_name);
  const auto too_large = [&] {
    return EFOpenError(FileOpenErrorText(AbsolutePathText(file_name), u"File too large"));
  };
  if (file.Size() >= kFileLimit) throw too_large();
  FileSource source(file);
  try {
    list.Load(source, file.Size());
  } catch (const std::length_error&) {
    throw too_large();  // it grew past the limit while being read
  }
}

void SaveToFile(const LineList& list, const NativeString& file_name) {
  OutputFile file(file_name);
  FileSink sink(file);
  list.Save(sink);
  file.Commit();
}
