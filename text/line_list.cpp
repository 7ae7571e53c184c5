#include "text/line_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "base/errors.h"
#include "base/texts.h"
#include "base/simd.h"
#include "text/line_edits.h"
#include "text/text_codec.h"
#include "os/code_page.h"
#include "os/file_map.h"
#include "os/memory.h"

namespace ncreloc {

namespace {

constexpr std::size_t kReadBlock = 1u << 20;   // raw bytes read at a time
// Bytes kept as they are read in smaller blocks, so that the block is still
// in the cache when it is split into lines.
constexpr std::size_t kByteReadBlock = 256u << 10;
constexpr std::size_t kSlice = 16u << 10;      // raw bytes decoded and split at a time
// Set in a slot's length when the line lives in the side buffer.
constexpr std::uint32_t kSide = 0x80000000u;
constexpr std::size_t kMaxLength = kSide - 1;  // units of one line
constexpr int kPageShift = 16;                 // index pages of 65536 lines
constexpr std::size_t kPageSize = std::size_t{1} << kPageShift;
constexpr std::size_t kPageMask = kPageSize - 1;
constexpr std::uint32_t kWindowShift = 16;     // side-buffer windows of 64 Ki units
constexpr std::size_t kLineScratch = 64;       // the first room for decoding a line
// The untouched lines a save writes in one go at most: a mapped text is
// then read a little at a time, as the windows below want it.
constexpr std::uint64_t kSaveRun = std::uint64_t{1} << 20;

// In front of every line in the side buffer: how many units its side slot
// holds.  Side lines start on whole granules of the header's size.
struct SideHeader {
  std::uint64_t capacity;
};
template <class Unit>
constexpr std::size_t kGranule = sizeof(SideHeader) / sizeof(Unit);

// The length of the line that starts at `start` and whose room ends where
// the next line starts: the room less the CR, LF or CR LF that ended it (none
// for a last line without a break).  Every CR ends a line, so an LF after a
// CR in the same room is the CR's.
template <class Unit>
inline std::uint64_t LengthBefore(const Unit* t, std::uint64_t start, std::uint64_t next) {
  if (next == start) return 0;
  const Unit last = t[next - 1];
  if (last == '\r') return next - start - 1;
  if (last != '\n') return next - start;
  return next - start >= 2 && t[next - 2] == '\r' ? next - start - 2 : next - start - 1;
}

// The windows of a mapped text that stay in memory: those read last.  The
// lines are mostly read in order, by the load, the relocation, the tool-path
// check (which jumps to a subroutine's body and back) and the save, so that
// a window is rarely needed again soon once the reading has left it.  When a
// window is entered that is not kept, the one read longest ago is given
// back.  Two threads may read at once: a window that one of them still reads
// may be given back, and is then read again from the file.
class ResidentWindows {
 public:
  explicit ResidentWindows(const FileMap& map)
      : map_(map), used_(std::make_unique<std::atomic<std::uint64_t>[]>((map.Size() >> kShift) + 1)) {
    for (std::uint64_t w = 0; w <= map.Size() >> kShift; ++w) used_[w].store(0, std::memory_order_relaxed);
  }

  // The bytes [from, to) of the file are about to be read.
  void Touch(std::uint64_t from, std::uint64_t to) {
    const std::uint64_t first = from >> kShift;
    const std::uint64_t last = (to > from ? to - 1 : from) >> kShift;
    if (last - first <= 1 && Kept(first) && Kept(last)) return;
    TouchSlowly(first, last);
  }

 private:
  static constexpr int kShift = 21;  // windows of 2 MiB
  static constexpr std::size_t kKept = 12;

  // Marks a kept window as read now; never one that another thread has
  // just given back, which would then be kept without being counted.
  bool Kept(std::uint64_t window) {
    std::atomic<std::uint64_t>& used = used_[window];
    std::uint64_t when = used.load(std::memory_order_relaxed);
    const std::uint64_t now = clock_.load(std::memory_order_relaxed);
    for (;;) {
      if (when == 0) return false;
      if (when >= now || used.compare_exchange_weak(when, now, std::memory_order_relaxed)) return true;
    }
  }

  void TouchSlowly(std::uint64_t first, std::uint64_t last) {
    std::lock_guard lock(mutex_);
    std::size_t entering = 0;
    for (std::uint64_t w = first; w <= last; ++w) entering += used_[w].load(std::memory_order_relaxed) == 0 ? 1 : 0;
    // Room for the range, by giving back the windows read longest ago
    // outside it; a range longer than all the kept windows stays whole
    // until the next one is entered, so that its pages, read after this,
    // are given back then.
    while (resident_.size() + entering > kKept) {
      auto oldest = resident_.end();
      for (auto it = resident_.begin(); it != resident_.end(); ++it) {
        if (*it >= first && *it <= last) continue;
        if (oldest == resident_.end() ||
            used_[*it].load(std::memory_order_relaxed) < used_[*oldest].load(std::memory_order_relaxed)) {
          oldest = it;
        }
      }
      if (oldest == resident_.end()) break;
      used_[*oldest].store(0, std::memory_order_relaxed);
      map_.Release(*oldest << kShift, std::uint64_t{1} << kShift);
      resident_.erase(oldest);
    }
    for (std::uint64_t w = first; w <= last; ++w) {
      if (used_[w].load(std::memory_order_relaxed) == 0) resident_.push_back(w);
      used_[w].store(clock_.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
  }

  const FileMap& map_;
  // Per window, the clock when it was last read; 0 while it is not kept.
  std::unique_ptr<std::atomic<std::uint64_t>[]> used_;
  std::atomic<std::uint64_t> clock_{0};
  std::mutex mutex_;
  std::vector<std::uint64_t> resident_;  // the kept windows
};

class BytesSource final : public LineList::ByteSource {
 public:
  explicit BytesSource(std::string_view bytes) : rest_(bytes) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = rest_.size() < size ? rest_.size() : size;
    std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
};

// Encodes straight into the output string.  The first chunk is as long as
// the caller expects the output to be, later ones grow with the output up
// to kChunkSize, so that a small program costs no more than its own size
// and a large one no copy from a chunk buffer.
class StringSink final : public LineList::ByteSink {
 public:
  StringSink(std::string& out, std::uint64_t expected)
      : out_(out),
        first_(expected < kLeast             ? kLeast
               : expected < LineList::kChunkSize ? static_cast<std::size_t>(expected)
                                                 : LineList::kChunkSize) {}
  std::span<char> Buffer() override {
    const std::size_t n = end_ < first_ ? first_ : end_ < LineList::kChunkSize ? end_ : LineList::kChunkSize;
    out_.resize(end_ + n);
    return {out_.data() + end_, n};
  }
  void Put(std::size_t size) override { end_ += size; }
  // Drops the room of the last chunk that was not used.
  void Finish() { out_.resize(end_); }

 private:
  static constexpr std::size_t kLeast = 64;
  std::string& out_;
  std::size_t first_;
  std::size_t end_ = 0;  // bytes put
};

}  // namespace

// Where a replaced line is: its start in the text, counted from the start
// of its page's first line, or its side-buffer granule when kSide is set in
// the length.  Both fields all ones: not set.
struct LineList::Slot {
  std::uint32_t offset;
  std::uint32_t length;
  bool IsSet() const { return offset != 0xFFFFFFFFu || length != 0xFFFFFFFFu; }
};

struct LineList::Mapped {
  explicit Mapped(std::unique_ptr<FileMap> file) : map(std::move(file)), windows(*map) {}
  std::unique_ptr<FileMap> map;
  ResidentWindows windows;
};

struct LineList::Window {
  std::uint32_t block;   // into blocks
  std::uint32_t offset;  // of the window's first unit in the block
};

LineList::LineList() = default;
LineList::~LineList() = default;
LineList::LineList(const LineList&) = default;
LineList::LineList(LineList&&) noexcept = default;
LineList& LineList::operator=(const LineList&) = default;
LineList& LineList::operator=(LineList&&) noexcept = default;

LineList::ReplacedSlots::~ReplacedSlots() {
  for (std::size_t p = 0; p < count_; ++p) delete[] pages_[p].load(std::memory_order_relaxed);
}

LineList::ReplacedSlots::ReplacedSlots(const ReplacedSlots& other) { *this = other; }

LineList::ReplacedSlots::ReplacedSlots(ReplacedSlots&& other) noexcept
    : pages_(std::move(other.pages_)), count_(other.count_) {
  other.count_ = 0;
}

LineList::ReplacedSlots& LineList::ReplacedSlots::operator=(const ReplacedSlots& other) {
  if (this == &other) return *this;
  Reset(other.count_);
  for (std::size_t p = 0; p < count_; ++p) {
    const Slot* from = other.pages_[p].load(std::memory_order_acquire);
    if (from == nullptr) continue;
    auto page = std::make_unique_for_overwrite<Slot[]>(kPageSize);
    std::copy(from, from + kPageSize, page.get());
    pages_[p].store(page.release(), std::memory_order_release);
  }
  return *this;
}

LineList::ReplacedSlots& LineList::ReplacedSlots::operator=(ReplacedSlots&& other) noexcept {
  if (this == &other) return *this;
  Reset(0);
  pages_ = std::move(other.pages_);
  count_ = other.count_;
  other.count_ = 0;
  return *this;
}

void LineList::ReplacedSlots::Reset(std::size_t pages) {
  for (std::size_t p = 0; p < count_; ++p) delete[] pages_[p].load(std::memory_order_relaxed);
  pages_.reset();
  count_ = 0;
  if (pages == 0) return;
  pages_ = std::make_unique<std::atomic<Slot*>[]>(pages);
  for (std::size_t p = 0; p < pages; ++p) pages_[p].store(nullptr, std::memory_order_relaxed);
  count_ = pages;
}

inline const LineList::Slot* LineList::ReplacedSlots::Find(std::size_t i) const {
  const Slot* page = pages_[i >> kPageShift].load(std::memory_order_acquire);
  if (page == nullptr) return nullptr;
  const Slot& s = page[i & kPageMask];
  return s.IsSet() ? &s : nullptr;
}

LineList::Slot& LineList::ReplacedSlots::Take(std::size_t i) {
  std::atomic<Slot*>& at = pages_[i >> kPageShift];
  Slot* page = at.load(std::memory_order_acquire);
  if (page == nullptr) {
    auto made = std::make_unique_for_overwrite<Slot[]>(kPageSize);
    std::fill(made.get(), made.get() + kPageSize, Slot{0xFFFFFFFFu, 0xFFFFFFFFu});
    page = made.release();
    at.store(page, std::memory_order_release);
  }
  return page[i & kPageMask];
}

const FileMap* LineList::Mapping() const { return mapped_ != nullptr ? mapped_->map.get() : nullptr; }

inline void LineList::Touch(const void* from, const void* to) const {
  const char* const base = mapped_->map->Data();
  mapped_->windows.Touch(static_cast<std::uint64_t>(static_cast<const char*>(from) - base),
                         static_cast<std::uint64_t>(static_cast<const char*>(to) - base));
}

void LineList::CheckIndex(int i) const {
  if (i < 0 || i >= count_) {
    throw EStringListError(ListIndexErrorText(i, static_cast<long long>(count_) - 1));
  }
}

inline std::uint64_t LineList::TextStart(std::size_t i) const {
  return bases_[i >> kPageShift] + pages_[i >> kPageShift][i & kPageMask];
}

template <class Unit>
Unit* LineList::SideUnits(const Store<Unit>& store, std::uint32_t granule) {
  const std::uint64_t unit = std::uint64_t{granule} * kGranule<Unit>;
  const Window& w = store.windows[static_cast<std::size_t>(unit >> kWindowShift)];
  return const_cast<Unit*>(store.blocks[w.block].data()) + w.offset +
         (unit & ((1u << kWindowShift) - 1));
}

template <class Unit>
inline std::basic_string_view<Unit> LineList::Line(const Store<Unit>& store, std::size_t i) const {
  if (const Slot* s = replaced_.Find(i)) {
    if (s->length & kSide) {
      return {SideUnits(store, s->offset) + kGranule<Unit>, s->length & ~kSide};
    }
    return {store.text.data() + bases_[i >> kPageShift] + s->offset, s->length};
  }
  const Unit* const t = store.Data();
  const std::uint64_t start = TextStart(i);
  const std::uint64_t next = i + 1 < static_cast<std::size_t>(count_) ? TextStart(i + 1) : store.Size();
  if (store.mapped != nullptr) Touch(t + start, t + next);
  return {t + start, static_cast<std::size_t>(LengthBefore(t, start, next))};
}

// A new block of whole windows when the last has no room: a line never
// spans two blocks, and blocks never move.  The first blocks are smaller
// than a window and double from one to the next, so that a small program
// with a few longer lines costs kilobytes; each still takes a window of its
// own, and only its first units are in use.
template <class Unit>
std::uint32_t LineList::SideAllocate(Store<Unit>& store, std::size_t units) {
  constexpr std::uint64_t granule = kGranule<Unit>;
  constexpr std::uint64_t kFirstBlock = 256;  // units: 256, 512, ... 32 Ki
  constexpr std::size_t kSmallBlocks = 8;
  units = (units + granule - 1) / granule * granule;
  const std::uint64_t window = 1u << kWindowShift;
  const std::uint64_t block_end = static_cast<std::uint64_t>(store.windows.size()) * window;
  if (store.side_end + units > store.side_limit) {
    const std::uint64_t count = (units + window - 1) / window;
    if ((block_end + count * window) / granule > 0xFFFFFFFFu) {
      throw EOutOfMemory(kOutOfMemoryText);
    }
    std::uint64_t size = count * window;
    if (count == 1 && store.blocks.size() < kSmallBlocks) {
      const std::uint64_t small = kFirstBlock << store.blocks.size();
      size = small < units ? units : small;
    }
    store.blocks.emplace_back(static_cast<std::size_t>(size));
    for (std::uint64_t k = 0; k < count; ++k) {
      store.windows.push_back({static_cast<std::uint32_t>(store.blocks.size() - 1),
                               static_cast<std::uint32_t>(k * window)});
    }
    store.side_end = block_end;
    store.side_limit = block_end + size;
  }
  const auto address = static_cast<std::uint32_t>(store.side_end / granule);
  store.side_end += units;
  return address;
}

template <class Unit>
void LineList::Place(Store<Unit>& store, std::size_t k, const Unit* units, std::size_t n) {
  if (n > kMaxLength) throw EOutOfMemory(kOutOfMemoryText);
  const std::uint64_t start = TextStart(k);
  const std::uint64_t end = k + 1 < static_cast<std::size_t>(count_) ? TextStart(k + 1) : store.Size();
  Slot& s = replaced_.Take(k);
  // `units` may be this very line, so copy with move semantics (overlap
  // allowed).  A mapped text is read-only.
  if (store.mapped == nullptr && n <= end - start) {
    std::char_traits<Unit>::move(store.text.data() + start, units, n);
    s = {static_cast<std::uint32_t>(start - bases_[k >> kPageShift]), static_cast<std::uint32_t>(n)};
    return;
  }
  if (s.IsSet() && (s.length & kSide)) {
    Unit* side = SideUnits(store, s.offset);
    SideHeader header;
    std::memcpy(&header, side, sizeof header);
    if (n <= header.capacity) {
      std::char_traits<Unit>::move(side + kGranule<Unit>, units, n);
      s.length = static_cast<std::uint32_t>(n) | kSide;
      return;
    }
  }
  const std::uint32_t address = SideAllocate(store, kGranule<Unit> + n);
  Unit* side = SideUnits(store, address);
  const SideHeader header{n};
  std::memcpy(side, &header, sizeof header);
  std::char_traits<Unit>::copy(side + kGranule<Unit>, units, n);
  s = {address, static_cast<std::uint32_t>(n) | kSide};
}

std::u16string_view LineList::Get(int i, std::u16string& scratch) const {
  CheckIndex(i);
  const auto k = static_cast<std::size_t>(i);
  if (wide_units_) return Line(wide_, k);
  const std::string_view bytes = Line(bytes_, k);
  const std::size_t n = bytes.size();
  // A byte never gives more than one unit.  Room for a usual NC line at
  // once, so that a scratch string grows once rather than with every longer
  // line.
  if (scratch.size() < n) scratch.resize(n < kLineScratch ? kLineScratch : n);
  // The usual NC line is plain ASCII, widened as it is.
  if (WidenAsciiLine(bytes.data(), n, scratch.data())) return {scratch.data(), n};
  return {scratch.data(), DecodeBlock(encoding_, bytes, scratch.data(), true).written};
}

std::string_view LineList::Bytes(int i) const {
  CheckIndex(i);
  return Line(bytes_, static_cast<std::size_t>(i));
}

std::u16string LineList::Text(int i) const {
  // A decoded line is already in `text`: cut to its length, it is the copy.
  std::u16string text;
  const std::u16string_view line = Get(i, text);
  if (line.data() != text.data()) return std::u16string(line);
  text.resize(line.size());
  return text;
}

void LineList::Put(int i, std::u16string_view text) {
  CheckIndex(i);
  const auto k = static_cast<std::size_t>(i);
  if (wide_units_) {
    Place(wide_, k, text.data(), text.size());
    return;
  }
  const std::size_t room = text.size() * MaxBytesPerUnit(encoding_);
  if (encoded_.size() < room) encoded_.resize(room);
  Place(bytes_, k, encoded_.data(), EncodeLine(text, encoded_.data()));
}

std::size_t LineList::EncodeLine(std::u16string_view text, char* out) const {
  // A plain ASCII line, the usual shifted NC line, is one byte a unit in
  // both byte encodings.
  const std::size_t n = text.size();
  char16_t high = 0;
  for (std::size_t u = 0; u < n; ++u) {
    high |= text[u];
    out[u] = static_cast<char>(text[u]);
  }
  return high < 0x80 ? n : EncodeBlock(encoding_, text, out);
}

void LineList::Clear() {
  bytes_ = Store<char>();
  wide_ = Store<char16_t>();
  pages_.clear();
  bases_.clear();
  replaced_.Reset(0);
  mapped_.reset();
  count_ = 0;
}

inline void LineList::AppendLine(std::uint64_t start, std::uint64_t length) {
  if ((static_cast<std::size_t>(count_) & kPageMask) != 0) {
    const std::uint64_t offset = start - bases_.back();
    if (offset <= 0xFFFFFFFFu && length <= kMaxLength) {
      pages_.back().push_back(static_cast<std::uint32_t>(offset));
      ++count_;
      return;
    }
  }
  AppendLineSlowly(start, length);
}

void LineList::AppendLineSlowly(std::uint64_t start, std::uint64_t length) {
  if ((static_cast<std::size_t>(count_) & kPageMask) == 0) {
    if (count_ == std::numeric_limits<int>::max()) throw std::length_error("too many lines");
    pages_.emplace_back();
    bases_.push_back(start);
    // The first page is taken as large as the file's size suggests and grows
    // with the program beyond that; later ones are taken whole.
    pages_.back().reserve(pages_.size() > 1 ? std::size_t{1} << kPageShift : first_page_);
    if (pages_.size() > 1) {
      PrepareForWriting(pages_.back().data(), pages_.back().capacity() * sizeof(std::uint32_t));
    }
  }
  const std::uint64_t offset = start - bases_.back();
  // A page of 65536 lines spans at most 4 GiB of text, a line at most 2 Gi units.
  if (offset > 0xFFFFFFFFu || length > kMaxLength) throw std::length_error("file too large");
  pages_.back().push_back(static_cast<std::uint32_t>(offset));
  ++count_;
}

// CR LF, a lone LF and a lone CR each end one line.  Every CR ends a line, so
// an LF right after a CR only moves the start of the next line.
template <class Unit>
inline void LineList::Split(const Unit* t, std::uint64_t from, std::uint64_t to,
                            std::uint64_t& line_start) {
  const auto at = [&](std::uint64_t p) {
    const Unit c = t[p];
    if (c == '\r' || (c == '\n' && (p == 0 || t[p - 1] != '\r'))) {
      AppendLine(line_start, p - line_start);
    }
    if (c == '\r' || c == '\n') line_start = p + 1;
  };
  std::uint64_t p = from;
  if constexpr (sizeof(Unit) == 1) {
    // Sixteen bytes at a time: only CR and LF need a closer look.
    for (; p + 16 <= to; p += 16) {
      unsigned mask = LineBreakBits(t + p);
      while (mask != 0) {
        at(p + CountTrailingZeros(mask));
        mask &= mask - 1;
      }
    }
  } else {
    // Sixteen units at a time: only units up to CR (13) need a closer look.
    for (; p + 16 <= to; p += 16) {
      unsigned mask = LineBreakCandidateBits(t + p);
      while (mask != 0) {
        const std::uint64_t q = p + CountTrailingZeros(mask);
        if (t[q] == u'\r' || t[q] == u'\n') at(q);
        mask &= mask - 1;
      }
    }
  }
  for (; p < to; ++p) {
    if (t[p] == '\r' || t[p] == '\n') at(p);
  }
}

void LineList::Load(ByteSource& source, std::uint64_t size_hint) {
  Clear();
  // Room for lines of some thirty bytes with their breaks; a program of
  // shorter lines grows the page as it goes.
  constexpr std::uint64_t kPage = std::uint64_t{1} << kPageShift;
  first_page_ = static_cast<std::size_t>(size_hint / 32 < kPage - 16 ? size_hint / 32 + 16 : kPage);
  try {
    // The mark needs the first three bytes, or all of a shorter file.
    char head[3];
    std::size_t have = 0;
    bool eof = false;
    while (have < 3 && !eof) {
      const std::size_t n = source.Read(head + have, 3 - have);
      eof = n == 0;
      have += n;
    }
    const MarkResult mark = DetectMark(std::string_view(head, have));
    encoding_ = mark.encoding;
    wide_units_ = !KeepsBytes(encoding_);
    if (wide_units_) {
      LoadWide(source, size_hint, std::string_view(head, have), eof, mark.mark_size);
    } else {
      LoadBytes(source, size_hint, std::string_view(head, have), eof, mark.mark_size);
    }
    replaced_.Reset(pages_.size());
  } catch (...) {
    Clear();
    throw;
  }
}

bool LineList::Load(std::unique_ptr<FileMap> map) {
  Clear();
  if (map == nullptr) return false;
  const std::string_view file(map->Data(), static_cast<std::size_t>(map->Size()));
  const MarkResult mark = DetectMark(file.substr(0, 3));
  // UTF-16 LE is read as it is where the machine's own units are little-endian.
  const bool units = mark.encoding == TextEncoding::Utf16LE && std::endian::native == std::endian::little;
  if (!KeepsBytes(mark.encoding) && !units) return false;
  constexpr std::uint64_t kPage = std::uint64_t{1} << kPageShift;
  first_page_ = static_cast<std::size_t>(map->Size() / 32 < kPage - 16 ? map->Size() / 32 + 16 : kPage);
  try {
    encoding_ = mark.encoding;
    wide_units_ = units;
    mapped_ = std::make_shared<Mapped>(std::move(map));
    const std::uint64_t text_bytes = file.size() - mark.mark_size;
    if (units) {
      // One single byte behind the mark is no text; an odd last byte of a
      // longer file is dropped, as the decoder does.
      if (text_bytes == 1) throw EEncodingError(kEncodingErrorText);
      wide_.mapped = reinterpret_cast<const char16_t*>(file.data() + mark.mark_size);
      wide_.mapped_size = text_bytes / 2;
      SplitMapped(wide_, 0);
    } else {
      bytes_.mapped = file.data();
      bytes_.mapped_size = file.size();
      SplitMapped(bytes_, mark.mark_size);
    }
    replaced_.Reset(pages_.size());
  } catch (...) {
    Clear();
    throw;
  }
  return true;
}

// The mapped text is split in slices small enough to stay in the cache while
// they are split and checked, and as it goes, the windows read are given
// back behind it.
template <class Unit>
void LineList::SplitMapped(const Store<Unit>& store, std::uint64_t from) {
  constexpr std::uint64_t kSliceUnits = kByteReadBlock / sizeof(Unit);
  const Unit* const t = store.mapped;
  const std::uint64_t size = store.mapped_size;
  std::uint64_t line_start = from;
  Utf8Check utf8;
  for (std::uint64_t at = from; at < size;) {
    const std::uint64_t to = size - at > kSliceUnits ? at + kSliceUnits : size;
    Touch(t + at, t + to);
    Split(t, at, to, line_start);
    if constexpr (sizeof(Unit) == 1) {
      if (encoding_ == TextEncoding::Utf8) utf8.Feed(std::string_view(t + at, static_cast<std::size_t>(to - at)));
    }
    at = to;
  }
  utf8.Finish();
  if (line_start < size) AppendLine(line_start, size - line_start);
}

// The file's bytes go straight into the text, and each block read is split
// into lines (and checked to be UTF-8) while it is still in the cache.
void LineList::LoadBytes(ByteSource& source, std::uint64_t size_hint, std::string_view head,
                         bool eof, std::size_t mark_size) {
  auto& text = bytes_.text;
  // One byte more than the hint, so that the read that finds the end of a
  // file of the hinted size needs no larger buffer.
  text.reserve(static_cast<std::size_t>(size_hint > head.size() ? size_hint : head.size()) + 1);
  text.assign(head.begin(), head.end());
  PreferLargePages(text.data(), text.capacity());
  std::uint64_t line_start = mark_size;
  std::uint64_t split = mark_size;
  Utf8Check utf8;
  for (;;) {
    const std::uint64_t end = text.size();
    Split(text.data(), split, end, line_start);
    if (encoding_ == TextEncoding::Utf8) {
      utf8.Feed(std::string_view(text.data() + split, static_cast<std::size_t>(end - split)));
    }
    split = end;
    if (eof) {
      utf8.Finish();
      break;
    }
    std::size_t room = text.capacity() - text.size();
    if (room == 0) {
      text.reserve(text.capacity() * 2);  // the file grew beyond its size
      room = text.capacity() - text.size();
    }
    if (room > kByteReadBlock) room = kByteReadBlock;
    const std::size_t used = text.size();
    text.resize(used + room);
    const std::size_t n = source.Read(text.data() + used, room);
    text.resize(used + n);
    eof = n == 0;
  }
  if (line_start < text.size()) AppendLine(line_start, text.size() - line_start);
}

// Text that is not kept as bytes is decoded into 16-bit units in slices
// small enough to stay in the cache from one step to the next.
void LineList::LoadWide(ByteSource& source, std::uint64_t size_hint, std::string_view head,
                        bool eof, std::size_t mark_size) {
  // A small program costs kilobytes, not the megabyte a large one reads at
  // a time: the block is sized by the hint, and doubles from read to read
  // once the file has turned out longer than that.
  constexpr std::size_t kSmallReadBlock = 256;
  std::size_t read_block = size_hint < kSmallReadBlock ? kSmallReadBlock
                           : size_hint < kReadBlock   ? static_cast<std::size_t>(size_hint) + 16
                                                      : kReadBlock;
  auto raw = std::make_unique_for_overwrite<char[]>(read_block);
  std::memcpy(raw.get(), head.data(), head.size());
  std::size_t have = head.size();
  std::size_t pos = mark_size;
  std::uint64_t text_bytes = have - pos;
  auto& text = wide_.text;
  if (size_hint > pos) {
    text.reserve(MaxDecodedUnits(encoding_, static_cast<std::size_t>(size_hint - pos)));
    PreferLargePages(text.data(), text.capacity() * sizeof(char16_t));
  }
  std::uint64_t line_start = 0;
  for (;;) {
    // A character cut by a slice's end starts the next.
    for (;;) {
      const std::size_t rest = have - pos;
      const bool whole = rest <= kSlice;
      const std::string_view slice(raw.get() + pos, whole ? rest : kSlice);
      const std::size_t used = text.size();
      text.resize(used + MaxDecodedUnits(encoding_, slice.size()));
      const DecodeResult r = DecodeBlock(encoding_, slice, text.data() + used, eof && whole);
      text.resize(used + r.written);
      Split(text.data(), used, used + r.written, line_start);
      pos += r.consumed;
      if (whole) break;
    }
    if (eof) break;
    // Keep the unfinished character and read the next block behind it.
    std::memmove(raw.get(), raw.get() + pos, have - pos);
    have -= pos;
    pos = 0;
    if (read_block < kReadBlock && mark_size + text_bytes > size_hint) {
      const std::size_t larger = 2 * read_block < kReadBlock ? 2 * read_block : kReadBlock;
      auto more = std::make_unique_for_overwrite<char[]>(larger);
      std::memcpy(more.get(), raw.get(), have);
      raw = std::move(more);
      read_block = larger;
    }
    const std::size_t n = source.Read(raw.get() + have, read_block - have);
    eof = n == 0;
    have += n;
    text_bytes += n;
  }
  if (text_bytes == 1 &&
      (encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf16BE)) {
    throw EEncodingError(kEncodingErrorText);
  }
  if (line_start < text.size()) AppendLine(line_start, text.size() - line_start);
}

namespace {

// Fills the sink's chunks to the byte, so that the file layer can hand
// whole, aligned chunks to the disk.
class ChunkWriter {
 public:
  explicit ChunkWriter(LineList::ByteSink& sink) : sink_(sink), chunk_(sink.Buffer()) {}
  void Write(const char* data, std::size_t size) {
    while (size > 0) {
      const std::size_t n = size < Room() ? size : Room();
      std::memcpy(chunk_.data() + used_, data, n);
      used_ += n;
      data += n;
      size -= n;
      if (used_ == chunk_.size()) Next();
    }
  }
  std::size_t Room() const { return chunk_.size() - used_; }
  // Room() bytes to write into directly; Advance tells how many were.
  char* At() { return chunk_.data() + used_; }
  void Advance(std::size_t n) {
    used_ += n;
    if (used_ == chunk_.size()) Next();
  }
  void Finish() {
    if (used_ > 0) sink_.Put(used_);
  }

 private:
  void Next() {
    sink_.Put(used_);
    chunk_ = sink_.Buffer();
    used_ = 0;
  }
  LineList::ByteSink& sink_;
  std::span<char> chunk_;
  std::size_t used_ = 0;
};

}  // namespace

void LineList::Save(ByteSink& sink, LineEdits* edits) const {
  if (wide_units_) {
    SaveWide(sink, edits);
  } else {
    SaveBytes(sink, edits);
  }
}

std::size_t LineList::NextEdit(LineEdits* edits, std::size_t from) const {
  const auto count = static_cast<std::size_t>(count_);
  if (edits == nullptr || from >= count) return count;
  const int next = edits->NextEdited(static_cast<int>(from));
  return next < static_cast<int>(from) ? from : static_cast<std::size_t>(next) < count ? static_cast<std::size_t>(next) : count;
}

// Lines that still stand in the text one after another, each followed by
// CR LF, go out as one run of the file's own bytes; a replaced line is
// encoded on its own.
void LineList::SaveBytes(ByteSink& sink, LineEdits* edits) const {
  ChunkWriter out(sink);
  const std::string_view mark = MarkFor(encoding_);
  out.Write(mark.data(), mark.size());
  const char* t = bytes_.Data();
  const std::uint64_t size = bytes_.Size();
  const auto count = static_cast<std::size_t>(count_);
  const auto in_side = [&](std::size_t i) {
    const Slot* s = replaced_.Find(i);
    return s != nullptr && (s->length & kSide) != 0;
  };
  std::size_t next_edit = NextEdit(edits, 0);
  std::u16string scratch;
  std::string encoded;
  for (std::size_t i = 0; i < count;) {
    if (i == next_edit) {
      std::u16string_view text;
      const bool replaced = edits->Replacement(static_cast<int>(i), Get(static_cast<int>(i), scratch), text);
      next_edit = NextEdit(edits, i + 1);
      if (replaced) {
        const std::size_t room = text.size() * MaxBytesPerUnit(encoding_);
        if (encoded.size() < room) encoded.resize(room);
        const std::size_t n = EncodeLine(text, encoded.data());
        out.Write(encoded.data(), n);
        out.Write("\r\n", 2);
        ++i;
        continue;
      }
    }
    if (in_side(i)) {
      const std::string_view line = Line(bytes_, i);
      out.Write(line.data(), line.size());
      out.Write("\r\n", 2);
      ++i;
      continue;
    }
    const std::uint64_t begin = TextStart(i);
    std::uint64_t end = begin + Line(bytes_, i).size();
    for (++i; i < next_edit && end - begin < kSaveRun && end + 2 <= size && t[end] == '\r' &&
              t[end + 1] == '\n';
         ++i) {
      if (in_side(i) || TextStart(i) != end + 2) break;
      end += 2 + Line(bytes_, i).size();
    }
    out.Write(t + begin, static_cast<std::size_t>(end - begin));
    out.Write("\r\n", 2);
  }
  out.Finish();
}

void LineList::SaveWide(ByteSink& sink, LineEdits* edits) const {
  ChunkWriter out(sink);
  const std::size_t per_unit = MaxBytesPerUnit(encoding_);
  char line_break[8];
  const std::size_t break_size = EncodeBlock(encoding_, u"\r\n", line_break);
  const std::string_view mark = MarkFor(encoding_);
  out.Write(mark.data(), mark.size());
  constexpr std::size_t kScratchUnits = 1u << 16;
  // Sized for the longest line that needed it so far, up to kScratchUnits.
  std::unique_ptr<char[]> scratch;
  std::size_t scratch_units = 0;
  std::size_t next_edit = NextEdit(edits, 0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
    std::u16string_view line = Line(wide_, i);
    if (i == next_edit) {
      std::u16string_view text;
      if (edits->Replacement(static_cast<int>(i), line, text)) line = text;
      next_edit = NextEdit(edits, i + 1);
    }
    if ((line.size() + 2) * per_unit <= out.Room()) {
      std::size_t n = EncodeBlock(encoding_, line, out.At());
      std::memcpy(out.At() + n, line_break, break_size);
      out.Advance(n + break_size);
      continue;
    }
    // A line at the end of a chunk goes through a small buffer, in pieces
    // that never split a surrogate pair.
    if (scratch_units < kScratchUnits && scratch_units < line.size()) {
      scratch_units = line.size() < kScratchUnits ? line.size() : kScratchUnits;
      scratch = std::make_unique_for_overwrite<char[]>(scratch_units * per_unit);
    }
    while (!line.empty()) {
      const std::size_t cut = SplitPoint(line, scratch_units);
      out.Write(scratch.get(), EncodeBlock(encoding_, line.substr(0, cut), scratch.get()));
      line.remove_prefix(cut);
    }
    out.Write(line_break, break_size);
  }
  out.Finish();
}

void LineList::LoadFromBytes(std::string_view bytes) {
  BytesSource source(bytes);
  Load(source, bytes.size());
}

std::string LineList::SaveToBytes(LineEdits* edits) const {
  // At most: the mark, every unit of the text and of the side buffer's
  // blocks, and a line break for every line, at the most bytes a unit can
  // take.
  const auto units = [](const auto& store) {
    std::uint64_t n = store.Size();
    for (const auto& block : store.blocks) n += block.size();
    return n;
  };
  const std::uint64_t per_unit = wide_units_ ? MaxBytesPerUnit(encoding_) : 1;
  std::string out;
  StringSink sink(out, MarkFor(encoding_).size() +
                           ((wide_units_ ? units(wide_) : units(bytes_)) +
                            2 * static_cast<std::uint64_t>(count_)) * per_unit);
  Save(sink, edits);
  sink.Finish();
  return out;
}

void ApplyEdits(LineList& lines, LineEdits& edits) {
  std::u16string scratch;
  for (int i = edits.NextEdited(0); i < lines.Count(); i = edits.NextEdited(i + 1)) {
    std::u16string_view text;
    if (edits.Replacement(i, lines.Get(i, scratch), text)) lines.Put(i, text);
  }
}

}  // namespace ncreloc
