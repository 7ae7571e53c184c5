// The NC program file on disk: loaded and saved block by block, so that a
// program of hundreds of MB is never held as raw bytes, text and encoded
// output at the same time.  While the save encodes the next chunk, a second
// thread writes the last one: the two cores share the work of a large save.
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>
#include <string>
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
#include "text/text_codec.h"
#include "base/simd.h"
#include "os/file_map.h"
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

// Keeps the whole encoding, in chunks.
class MemorySink final : public LineList::ByteSink {
 public:
  std::span<char> Buffer() override {
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(LineList::kChunkSize));
    return {chunks_.back().get(), LineList::kChunkSize};
  }
  void Put(std::size_t size) override {
    sizes_.push_back(size);
    total_ += size;
  }
  std::uint64_t Total() const { return total_; }
  void WriteTo(OutputFile& file) const {
    for (std::size_t k = 0; k < sizes_.size(); ++k) file.Write(chunks_[k].get(), sizes_[k]);
  }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::size_t> sizes_;  // of the chunks put
  std::uint64_t total_ = 0;
};

// What was read from a file that changed meanwhile is not its program.
void CheckUnchanged(const FileMap& source) {
  if (source.Changed()) {
    throw EFOpenError(FileOpenErrorText(AbsolutePathText(source.Path()), kFileChangedText));
  }
}

}  // namespace

void LoadFromFile(LineList& list, const NativeString& file_name) {
  try {
    // Read where the system keeps the file, when it can be mapped and its
    // text is kept as it is; otherwise, and on any trouble with the
    // mapping, read into memory.
    if (std::unique_ptr<FileMap> map = FileMap::Open(file_name); map != nullptr && list.Load(std::move(map))) {
      try {
        CheckUnchanged(*list.Mapping());
      } catch (...) {
        list = LineList();
        throw;
      }
      return;
    }
    InputFile file(file_name);
    FileSource source(file);
    list.Load(source, file.Size());
  } catch (const std::length_error&) {
    // More lines than the index holds, or a line of 2 Gi characters.
    throw EFOpenError(FileOpenErrorText(AbsolutePathText(file_name), kFileTooLargeText));
  }
}

bool MayHoldLineStartingWith(const NativeString& file_name, std::u16string_view keyword,
                             bool (*starts)(std::u16string_view line)) noexcept {
  try {
    InputFile file(file_name);
    constexpr std::size_t kBlock = 256u << 10;
    constexpr std::size_t kLongest = 64u << 10;  // a longer candidate line: not certain
    const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
    std::size_t have = 0;
    std::size_t n = 1;
    while (have < 3 && n != 0) {
      n = file.Read(block.get() + have, kBlock - have);
      have += n;
    }
    const MarkResult mark = DetectMark(std::string_view(block.get(), have < 3 ? have : 3));
    const TextEncoding encoding = mark.encoding;
    if (!KeepsBytes(encoding)) return true;
    const char16_t first = keyword.empty() ? u'\0' : keyword.front();
    const auto may_begin = [&](unsigned char c) { return ByteMayBeginKeyword(c, first); };
    std::string candidate;  // the line being gathered, when it might start with the keyword
    std::u16string decoded;
    Utf8Check utf8;  // well-formed, as the load will want it
    bool in_candidate = false;     // a candidate line goes on in the next block
    bool after_break = true;       // the last byte read ended a line (or nothing was read yet)
    std::uint64_t breaks = 0;      // every line but the last ends in one
    const auto test = [&] {
      decoded.resize(candidate.size());
      const DecodeResult r = DecodeBlock(encoding, candidate, decoded.data(), true);
      return starts(std::u16string_view(decoded.data(), r.written));
    };
    std::size_t from = mark.mark_size;
    for (;;) {
      const char* p = block.get() + from;
      const char* const end = block.get() + have;
      if (encoding == TextEncoding::Utf8) utf8.Feed(std::string_view(p, static_cast<std::size_t>(end - p)));
      if (in_candidate) {
        // The rest of a candidate line from the last block.
        const char* const q = FindLineBreak(p, end);
        candidate.append(p, static_cast<std::size_t>(q - p));
        if (candidate.size() > kLongest) return true;
        p = q;
        if (q < end) {
          if (test()) return true;
          candidate.clear();
          in_candidate = false;
          after_break = false;
        }
      }
      // A line starts after a CR or LF at a byte that is neither.  Only the
      // starts whose first byte could begin the keyword need a closer look.
      const auto candidate_at = [&](const char* start) {
        const char* const q = FindLineBreak(start, end);
        candidate.assign(start, static_cast<std::size_t>(q - start));
        in_candidate = q == end;
        if (in_candidate && candidate.size() > kLongest) return std::pair{true, q};
        if (!in_candidate && test()) return std::pair{true, q};
        return std::pair{false, q};
      };
      const auto is_break = [](char c) { return c == '\r' || c == '\n'; };
      // Sixteen bytes at a time while no line in them may start with the keyword.
      const char keyword_first = static_cast<char>(first | 0x20);
      while (!in_candidate && end - p >= 16) {
        const unsigned brk = LineBreakBits(p);
        const unsigned starts = ((brk << 1) | (after_break ? 1u : 0u)) & ~brk & 0xFFFFu;
        const unsigned candidates = starts & ~LetterOrDigitBits(p, keyword_first);
        if (candidates == 0) {
          breaks += static_cast<unsigned>(std::popcount(brk));
          after_break = (brk >> 15) != 0;
          p += 16;
          continue;
        }
        const unsigned at = CountTrailingZeros(candidates);
        breaks += static_cast<unsigned>(std::popcount(brk & ((1u << at) - 1)));
        const auto [may, q] = candidate_at(p + at);
        if (may) return true;
        p = q;
        after_break = false;
      }
      while (!in_candidate && p < end) {
        const char c = *p;
        if (is_break(c)) {
          ++breaks;
          after_break = true;
          ++p;
          continue;
        }
        if (after_break && may_begin(static_cast<unsigned char>(c))) {
          const auto [may, q] = candidate_at(p);
          if (may) return true;
          p = q;
        } else {
          ++p;
        }
        after_break = false;
      }
      if (breaks >= static_cast<std::uint64_t>(std::numeric_limits<int>::max()) - 1) return true;
      have = file.Read(block.get(), kBlock);
      from = 0;
      if (have == 0) break;
    }
    if (!utf8.Whole()) return true;  // UTF-8 cut short at the end of the file
    return in_candidate && test();
  } catch (...) {
    return true;
  }
}

void SaveToFile(const LineList& list, const NativeString& file_name, LineEdits* edits) {
  OutputFile file(file_name);
  const FileMap* const source = list.Mapping();
  if (file.InPlace() && source != nullptr) {
    // The target may be the very file the text is read from: the whole new
    // text is made before its first byte is overwritten.
    MemorySink memory;
    list.Save(memory, edits);
    CheckUnchanged(*source);
    file.Reserve(memory.Total());
    memory.WriteTo(file);
    file.Commit();
    return;
  }
  if (file.InPlace()) {
    // Rewritten in place, the old bytes are gone once the first chunk lands:
    // the room for the whole new text is taken before that.  Encoding twice
    // is the price of this rare path.
    CountingSink counter;
    list.Save(counter, edits);
    file.Reserve(counter.Total());
  }
  {
    FileSink sink(file);
    list.Save(sink, edits);
    sink.Finish();
  }
  if (source != nullptr) CheckUnchanged(*source);
  file.Commit();
}

}  // namespace ncreloc
