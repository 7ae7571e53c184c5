#include "text/line_list.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/errors.h"
#include "base/texts.h"
#include "base/simd.h"
#include "text/text_codec.h"

namespace ncreloc {

namespace {

constexpr std::size_t kReadBlock = 1u << 20;   // raw bytes read at a time
constexpr std::size_t kSlice = 16u << 10;      // raw bytes decoded and split at a time
constexpr std::size_t kSideHeader = 4;         // units before a side-buffer line
// Set in a slot's offset when the line lives in the side buffer.
constexpr std::uint32_t kOverflow = 0x80000000u;
constexpr std::size_t kMaxUnits = kOverflow - 1;
constexpr int kPageShift = 16;                 // index pages of 65536 slots
constexpr std::uint32_t kWindowShift = 16;     // side-buffer windows of 64 Ki units
constexpr std::uint32_t kSideGranule = 4;      // units per side-buffer address step

void PutWord(char16_t* at, std::uint32_t value) {
  at[0] = static_cast<char16_t>(value & 0xFFFF);
  at[1] = static_cast<char16_t>(value >> 16);
}
std::uint32_t GetWord(const char16_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 16);
}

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

class StringSink final : public LineList::ByteSink {
 public:
  explicit StringSink(std::string& out)
      : out_(out), chunk_(std::make_unique_for_overwrite<char[]>(LineList::kChunkSize)) {}
  char* Buffer() override { return chunk_.get(); }
  void Put(std::size_t size) override { out_.append(chunk_.get(), size); }

 private:
  std::string& out_;
  std::unique_ptr<char[]> chunk_;
};

}  // namespace

// The index entry of a line.
struct LineList::Slot {
  std::uint32_t offset;  // into the text, or a side-buffer granule when kOverflow is set
  std::uint32_t length;
};

struct LineList::Window {
  std::uint32_t block;   // into blocks_
  std::uint32_t offset;  // of the window's first unit in the block
};

LineList::LineList() = default;
LineList::~LineList() = default;
LineList::LineList(const LineList&) = default;
LineList::LineList(LineList&&) noexcept = default;
LineList& LineList::operator=(const LineList&) = default;
LineList& LineList::operator=(LineList&&) noexcept = default;

inline const LineList::Slot& LineList::SlotAt(std::size_t i) const {
  return pages_[i >> kPageShift][i & ((1u << kPageShift) - 1)];
}

inline LineList::Slot& LineList::SlotAt(std::size_t i) {
  return pages_[i >> kPageShift][i & ((1u << kPageShift) - 1)];
}

void LineList::CheckIndex(int i) const {
  if (i < 0 || i >= count_) {
    throw EStringListError(ListIndexErrorText(i, static_cast<long long>(count_) - 1));
  }
}

std::u16string_view LineList::Line(std::size_t i) const {
  const Slot& s = SlotAt(i);
  if (s.offset & kOverflow) return {SideUnits(s.offset & ~kOverflow) + kSideHeader, s.length};
  return {text_.data() + s.offset, s.length};
}

std::u16string_view LineList::Get(int i) const {
  CheckIndex(i);
  return Line(static_cast<std::size_t>(i));
}

std::uint32_t LineList::SlotStart(std::size_t i) const {
  const Slot& s = SlotAt(i);
  if (s.offset & kOverflow) return GetWord(SideUnits(s.offset & ~kOverflow));
  return s.offset;
}

const char16_t* LineList::SideUnits(std::uint32_t granule) const {
  const std::uint64_t unit = std::uint64_t{granule} * kSideGranule;
  const Window& w = windows_[static_cast<std::size_t>(unit >> kWindowShift)];
  return blocks_[w.block].data() + w.offset + (unit & ((1u << kWindowShift) - 1));
}

char16_t* LineList::SideUnits(std::uint32_t granule) {
  return const_cast<char16_t*>(static_cast<const LineList*>(this)->SideUnits(granule));
}

// Lines start on whole granules, so that 31 bits address 8 Gi units: room
// for every line of the largest file to grow once.
std::uint32_t LineList::SideAllocate(std::size_t units) {
  units = (units + kSideGranule - 1) / kSideGranule * kSideGranule;
  const std::uint64_t window = 1u << kWindowShift;
  const std::uint64_t block_end = static_cast<std::uint64_t>(windows_.size()) * window;
  if (side_end_ + units > block_end || windows_.empty()) {
    // A new block of whole windows; a line never spans two blocks.
    const std::uint64_t count = (units + window - 1) / window;
    if ((block_end + count * window) / kSideGranule > kOverflow) throw std::length_error("side buffer full");
    blocks_.emplace_back(count * window);
    for (std::uint64_t k = 0; k < count; ++k) {
      windows_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1),
                          static_cast<std::uint32_t>(k * window)});
    }
    side_end_ = block_end;
  }
  const auto granule = static_cast<std::uint32_t>(side_end_ / kSideGranule);
  side_end_ += units;
  return granule;
}

void LineList::Put(int i, std::u16string_view text) {
  CheckIndex(i);
  if (text.size() > kMaxUnits) throw std::length_error("line too long");
  const auto n = static_cast<std::uint32_t>(text.size());
  const auto k = static_cast<std::size_t>(i);
  const std::uint32_t start = SlotStart(k);
  const std::uint32_t end =
      k + 1 < static_cast<std::size_t>(count_) ? SlotStart(k + 1) : static_cast<std::uint32_t>(text_.size());
  Slot& s = SlotAt(k);
  // `text` may be this very line, so copy with move semantics (overlap allowed).
  if (n <= end - start) {
    std::char_traits<char16_t>::move(text_.data() + start, text.data(), n);
    s = {start, n};
    return;
  }
  if (s.offset & kOverflow) {
    char16_t* side = SideUnits(s.offset & ~kOverflow);
    if (n <= GetWord(side + 2)) {
      std::char_traits<char16_t>::move(side + kSideHeader, text.data(), n);
      s.length = n;
      return;
    }
  }
  const std::uint32_t address = SideAllocate(kSideHeader + n);
  char16_t* side = SideUnits(address);
  PutWord(side, start);
  PutWord(side + 2, n);
  std::char_traits<char16_t>::copy(side + kSideHeader, text.data(), n);
  s = {kOverflow | address, n};
}

void LineList::Clear() {
  text_ = Units();
  pages_.clear();
  count_ = 0;
  blocks_.clear();
  windows_.clear();
  side_end_ = 0;
}

void LineList::AppendLine(std::uint32_t offset, std::uint32_t length) {
  const std::size_t in_page = static_cast<std::size_t>(count_) & ((1u << kPageShift) - 1);
  if (in_page == 0) {
    pages_.emplace_back();
    // The first page grows with the program; later ones are taken whole.
    if (pages_.size() > 1) pages_.back().reserve(std::size_t{1} << kPageShift);
  }
  pages_.back().push_back({offset, length});
  ++count_;
}

// CR LF, a lone LF and a lone CR each end one line.  Every CR ends a line, so
// an LF right after a CR only moves the start of the next line.
inline void LineList::SplitAt(std::size_t p, std::size_t& line_start) {
  const char16_t* t = text_.data();
  const char16_t c = t[p];
  if (c == u'\r' || (c == u'\n' && (p == 0 || t[p - 1] != u'\r'))) {
    AppendLine(static_cast<std::uint32_t>(line_start), static_cast<std::uint32_t>(p - line_start));
  }
  if (c == u'\r' || c == u'\n') line_start = p + 1;
}

void LineList::Split(std::size_t from, std::size_t to, std::size_t& line_start) {
  const char16_t* t = text_.data();
  std::size_t p = from;
#if NCRELOC_SSE2
  // Sixteen units at a time: only units up to CR (13) need a closer look.
  const __m128i cr = _mm_set1_epi16(13);
  const __m128i zero = _mm_setzero_si128();
  for (; p + 16 <= to; p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p + 8));
    const unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(a, cr), zero)));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(b, cr), zero)));
    // Two mask bits per unit; keep one.
    unsigned mask = (low | (high << 16)) & 0x55555555u;
    while (mask != 0) {
      SplitAt(p + CountTrailingZeros(mask) / 2, line_start);
      mask &= mask - 1;
    }
  }
#endif
  for (; p < to; ++p) {
    if (t[p] <= u'\r') SplitAt(p, line_start);
  }
}

void LineList::Load(ByteSource& source, std::uint64_t size_hint) {
  Clear();
  try {
    // A small program costs kilobytes, not the megabyte a large one reads at
    // a time (a hint that falls short only means more blocks).
    constexpr std::size_t kSmallReadBlock = 64u << 10;
    const std::size_t read_block = size_hint < kSmallReadBlock ? kSmallReadBlock
                                   : size_hint < kReadBlock   ? static_cast<std::size_t>(size_hint) + 16
                                                              : kReadBlock;
    const auto raw = std::make_unique_for_overwrite<char[]>(read_block);
    std::size_t have = 0;
    bool eof = false;
    // The mark needs the first three bytes, or all of a shorter file.
    while (have < 3 && !eof) {
      const std::size_t n = source.Read(raw.get() + have, read_block - have);
      eof = n == 0;
      have += n;
    }
    const MarkResult mark = DetectMark(std::string_view(raw.get(), have < 3 ? have : 3));
    encoding_ = mark.encoding;
    std::size_t pos = mark.mark_size;
    std::uint64_t text_bytes = have - pos;

    if (size_hint > pos) {
      const std::uint64_t expect = MaxDecodedUnits(encoding_, size_hint - pos);
      text_.reserve(expect < kMaxUnits ? expect : kMaxUnits);
    }
    std::size_t line_start = 0;
    for (;;) {
      // Decode and split in slices small enough to stay in the cache from
      // one step to the next.  A character cut by a slice's end starts the next.
      for (;;) {
        const std::size_t rest = have - pos;
        const bool whole = rest <= kSlice;
        const std::string_view slice(raw.get() + pos, whole ? rest : kSlice);
        const std::size_t used = text_.size();
        const std::size_t room = MaxDecodedUnits(encoding_, slice.size());
        if (used + room > kMaxUnits) throw std::length_error("file too large");
        text_.resize(used + room);
        const DecodeResult r = DecodeBlock(encoding_, slice, text_.data() + used, eof && whole);
        text_.resize(used + r.written);
        Split(used, used + r.written, line_start);
        pos += r.consumed;
        if (whole) break;
      }
      if (eof) break;
      // Keep the unfinished character and read the next block behind it.
      std::memmove(raw.get(), raw.get() + pos, have - pos);
      have -= pos;
      pos = 0;
      const std::size_t n = source.Read(raw.get() + have, read_block - have);
      eof = n == 0;
      have += n;
      text_bytes += n;
    }
    if (text_bytes == 1 &&
        (encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf16BE)) {
      throw EEncodingError(kEncodingErrorText);
    }
    if (line_start < text_.size()) {
      AppendLine(static_cast<std::uint32_t>(line_start),
                 static_cast<std::uint32_t>(text_.size() - line_start));
    }
  } catch (...) {
    Clear();
    throw;
  }
}

// Every chunk but the last is filled to the byte, so that the file layer
// can hand whole, aligned chunks to the disk.
void LineList::Save(ByteSink& sink) const {
  const std::size_t per_unit = MaxBytesPerUnit(encoding_);
  char line_break[8];
  const std::size_t break_size = EncodeBlock(encoding_, u"\r\n", line_break);
  char* chunk = sink.Buffer();
  std::size_t used = 0;
  // Bytes that may cross into the next chunk.
  const auto spill = [&](const char* data, std::size_t size) {
    while (size > 0) {
      const std::size_t n = size < kChunkSize - used ? size : kChunkSize - used;
      std::memcpy(chunk + used, data, n);
      used += n;
      data += n;
      size -= n;
      if (used == kChunkSize) {
        sink.Put(used);
        chunk = sink.Buffer();
        used = 0;
      }
    }
  };
  const std::string_view mark = MarkFor(encoding_);
  spill(mark.data(), mark.size());
  constexpr std::size_t kScratchUnits = 1u << 16;
  std::unique_ptr<char[]> scratch;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
    std::u16string_view line = Line(i);
    if ((line.size() + 2) * per_unit <= kChunkSize - used) {
      used += EncodeBlock(encoding_, line, chunk + used);
      std::memcpy(chunk + used, line_break, break_size);
      used += break_size;
      continue;
    }
    // A line at the end of a chunk goes through a small buffer, in pieces
    // that never split a surrogate pair.
    if (!scratch) scratch = std::make_unique_for_overwrite<char[]>(kScratchUnits * per_unit);
    while (!line.empty()) {
      const std::size_t cut = SplitPoint(line, kScratchUnits);
      spill(scratch.get(), EncodeBlock(encoding_, line.substr(0, cut), scratch.get()));
      line.remove_prefix(cut);
    }
    spill(line_break, break_size);
  }
  if (used > 0) sink.Put(used);
}

void LineList::LoadFromBytes(std::string_view bytes) {
  BytesSource source(bytes);
  Load(source, bytes.size());
}

std::string LineList::SaveToBytes() const {
  std::string out;
  StringSink sink(out);
  Save(sink);
  return out;
}

}  // namespace ncreloc
