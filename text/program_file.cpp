// The NC program file on disk: loaded and saved block by block, so that a
// program of hundreds of MB is never held as raw bytes, text and encoded
// output at the same time.  While the save encodes the next chunk, a second
// thread writes the last one: the two cores share the work of a large save.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/texts.h"
#include "text/line_list.h"
#include "text/program_file.h"
#include "os/file_system.h"

namespace ncreloc {

namespace {

class FileSource final : public LineList::ByteSource {
 public:
  explicit FileSource(InputFile& file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }

 private:
  InputFile& file_;
};

// Chunks go to a writer thread through a small ring of buffers.  A write
// error ends the writer; the encoder meets it at its next call and raises it.
class FileSink final : public LineList::ByteSink {
 public:
  explicit FileSink(OutputFile& file) : file_(file) {
    for (auto& b : buffers_) {
      b.reset(static_cast<char*>(::operator new(LineList::kChunkSize, std::align_val_t{kAlign})));
    }
    for (int k = 0; k < kBuffers; ++k) free_.push_back(k);
  }
  ~FileSink() { Stop(); }

  std::span<char> Buffer() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty() || error_; });
    if (error_) std::rethrow_exception(error_);
    current_ = free_.back();
    free_.pop_back();
    return {buffers_[static_cast<std::size_t>(current_)].get(), LineList::kChunkSize};
  }

  void Put(std::size_t size) override {
    {
      std::lock_guard lock(mutex_);
      if (error_) std::rethrow_exception(error_);
      queued_.push_back({current_, size});
    }
    changed_.notify_all();
    if (!writer_.joinable()) writer_ = std::thread([this] { WriteQueued(); });
  }

  // Waits until every chunk is written; raises the writer's error.
  void Finish() {
    Stop();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  static constexpr int kBuffers = 3;
  // Aligned for the disk, so that full chunks may bypass the page cache.
  static constexpr std::size_t kAlign = 4096;
  struct AlignedDelete {
    void operator()(char* p) const { ::operator delete(p, std::align_val_t{kAlign}); }
  };
  struct Chunk {
    int buffer;
    std::size_t size;
  };

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
  }

  void WriteQueued() {
    for (;;) {
      Chunk chunk;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queued_.empty() || done_; });
        if (queued_.empty()) return;
        chunk = queued_.front();
        queued_.erase(queued_.begin());
      }
      try {
        file_.Write(buffers_[static_cast<std::size_t>(chunk.buffer)].get(), chunk.size);
      } catch (...) {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception();
        changed_.notify_all();
        return;
      }
      {
        std::lock_guard lock(mutex_);
        free_.push_back(chunk.buffer);
      }
      changed_.notify_all();
    }
  }

  OutputFile& file_;
  std::unique_ptr<char, AlignedDelete> buffers_[kBuffers];
  std::vector<int> free_;
  std::vector<Chunk> queued_;
  int current_ = -1;
  bool done_ = false;
  std::exception_ptr error_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread writer_;
};

// Counts the bytes of an encoding without keeping them.
class CountingSink final : public LineList::ByteSink {
 public:
  CountingSink() : scratch_(std::make_unique_for_overwrite<char[]>(LineList::kChunkSize)) {}
  std::span<char> Buffer() override { return {scratch_.get(), LineList::kChunkSize}; }
  void Put(std::size_t size) override { total_ += size; }
  std::uint64_t Total() const { return total_; }

 private:
  std::unique_ptr<char[]> scratch_;
  std::uint64_t total_ = 0;
};

}  // namespace

void LoadFromFile(LineList& list, const NativeString& file_name) {
  InputFile file(file_name);
  FileSource source(file);
  try {
    list.Load(source, file.Size());
  } catch (const std::length_error&) {
    // More lines than the index holds, or a line of 2 Gi characters.
    throw EFOpenError(FileOpenErrorText(AbsolutePathText(file_name), kFileTooLargeText));
  }
}

void SaveToFile(const LineList& list, const NativeString& file_name) {
  OutputFile file(file_name);
  if (file.InPlace()) {
    // Rewritten in place, the old bytes are gone once the first chunk lands:
    // the room for the whole new text is taken before that.  Encoding twice
    // is the price of this rare path.
    CountingSink counter;
    list.Save(counter);
    file.Reserve(counter.Total());
  }
  {
    FileSink sink(file);
    list.Save(sink);
    sink.Finish();
  }
  file.Commit();
}

}  // namespace ncreloc
