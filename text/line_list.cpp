#include "text/line_list.h"

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "base/errors.h"
#include "base/texts.h"
#include "base/simd.h"
#include "text/line_edits.h"
#include "text/text_codec.h"
#include "os/code_page.h"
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
constexpr int kPageShift = 16;                 // index pages of 65536 slots
constexpr std::size_t kPageMask = (std::size_t{1} << kPageShift) - 1;
constexpr std::uint32_t kWindowShift = 16;     // side-buffer windows of 64 Ki units
constexpr std::size_t kLineScratch = 64;       // the first room for decoding a line

// In front of every line in the side buffer: where the line's room in the
// text starts, and how many units its side slot holds.  Side lines start on
// whole granules of the header's size.
struct SideHeader {
  std::uint64_t start;
  std::uint64_t capacity;
};
template <class Unit>
constexpr std::size_t kGranule = sizeof(SideHeader) / sizeof(Unit);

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

// The index entry of a line: its start in the text, counted from the start
// of its page's first line, or its side-buffer granule when kSide is set in
// the length.
struct LineList::Slot {
  std::uint32_t offset;
  std::uint32_t length;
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

inline const LineList::Slot& LineList::SlotAt(std::size_t i) const {
  return pages_[i >> kPageShift][i & kPageMask];
}

inline LineList::Slot& LineList::SlotAt(std::size_t i) {
  return pages_[i >> kPageShift][i & kPageMask];
}

void LineList::CheckIndex(int i) const {
  if (i < 0 || i >= count_) {
    throw EStringListError(ListIndexErrorText(i, static_cast<long long>(count_) - 1));
  }
}

inline std::uint64_t LineList::TextStart(std::size_t i) const {
  return bases_[i >> kPageShift] + SlotAt(i).offset;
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
  const Slot& s = SlotAt(i);
  if (s.length & kSide) {
    return {SideUnits(store, s.offset) + kGranule<Unit>, s.length & ~kSide};
  }
  return {store.text.data() + bases_[i >> kPageShift] + s.offset, s.length};
}

template <class Unit>
std::uint64_t LineList::RoomStart(const Store<Unit>& store, std::size_t i) const {
  const Slot& s = SlotAt(i);
  if (!(s.length & kSide)) return TextStart(i);
  SideHeader header;
  std::memcpy(&header, SideUnits(store, s.offset), sizeof header);
  return header.start;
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
  const std::uint64_t start = RoomStart(store, k);
  const std::uint64_t end =
      k + 1 < static_cast<std::size_t>(count_) ? RoomStart(store, k + 1) : store.text.size();
  Slot& s = SlotAt(k);
  // `units` may be this very line, so copy with move semantics (overlap allowed).
  if (n <= end - start) {
    std::char_traits<Unit>::move(store.text.data() + start, units, n);
    s = {static_cast<std::uint32_t>(start - bases_[k >> kPageShift]), static_cast<std::uint32_t>(n)};
    return;
  }
  if (s.length & kSide) {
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
  const SideHeader header{start, n};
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
  count_ = 0;
}

inline void LineList::AppendLine(std::uint64_t start, std::uint64_t length) {
  if ((static_cast<std::size_t>(count_) & kPageMask) != 0) {
    const std::uint64_t offset = start - bases_.back();
    if (offset <= 0xFFFFFFFFu && length <= kMaxLength) {
      pages_.back().push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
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
      PrepareForWriting(pages_.back().data(), pages_.back().capacity() * sizeof(Slot));
    }
  }
  const std::uint64_t offset = start - bases_.back();
  // A page of 65536 lines spans at most 4 GiB of text, a line at most 2 Gi units.
  if (offset > 0xFFFFFFFFu || length > kMaxLength) throw std::length_error("file too large");
  pages_.back().push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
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
  } catch (...) {
    Clear();
    throw;
  }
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
  const char* t = bytes_.text.data();
  const std::uint64_t size = bytes_.text.size();
  const auto count = static_cast<std::size_t>(count_);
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
    const Slot& s = SlotAt(i);
    if (s.length & kSide) {
      const std::string_view line = Line(bytes_, i);
      out.Write(line.data(), line.size());
      out.Write("\r\n", 2);
      ++i;
      continue;
    }
    const std::uint64_t begin = TextStart(i);
    std::uint64_t end = begin + s.length;
    for (++i; i < next_edit && end + 2 <= size && t[end] == '\r' && t[end + 1] == '\n'; ++i) {
      const Slot& next = SlotAt(i);
      if ((next.length & kSide) || TextStart(i) != end + 2) break;
      end += 2 + next.length;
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
    std::uint64_t n = store.text.size();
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
