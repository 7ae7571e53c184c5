// The NC program as an ordered list of lines, and its encoding.
//
// NC programs reach hundreds of MB with tens of millions of lines, so the
// list keeps the file's text, line breaks included, in one piece with a
// 4-byte index entry per line (where the line starts; its length follows
// from where the next one starts and the line break before it) instead of
// one heap string per line.  The text stays in the file's own code units:
// bytes for a file without a mark (when the code page gives every byte a
// character of its own) and for UTF-8, 16-bit units for UTF-16.  A line is
// decoded only when it is read, and only a changed line is encoded, so that
// the untouched lines go back to the file as the bytes they came as.
//
// The text is a buffer of the list's own, or, for a file loaded from a
// mapping (bytes, and UTF-16 LE), the mapping itself: then only the pages
// read last stay in memory, and the rest are given back as the reading moves
// on.  A replaced line that fits the room of its old slot (its old text plus
// the line break that followed it) in a buffer of the list's own is written
// over it; a longer one, and every replaced line of a mapped text, goes to a
// side buffer of large blocks that never move.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/native_path.h"
#include "text/text_codec.h"

namespace ncreloc {

class FileMap;
class LineEdits;

class LineList {
 public:
  // Defined where the index entries are, in line_list.cpp.
  LineList();
  ~LineList();
  LineList(const LineList&);
  LineList(LineList&&) noexcept;
  LineList& operator=(const LineList&);
  LineList& operator=(LineList&&) noexcept;

  int Count() const { return count_; }
  // Line i as UTF-16 text, the units in which the relocation counts: a view
  // into the list for a UTF-16 program, otherwise the line decoded into
  // `scratch`, which is reused from call to call so that reading a line
  // costs no allocation.  Raises EStringListError for an index outside
  // 0 .. Count() - 1.  The view stays valid until the line is replaced, the
  // list is reloaded or `scratch` is used again.
  std::u16string_view Get(int i, std::u16string& scratch) const;
  // A copy of line i, for the few places that keep a line.
  std::u16string Text(int i) const;
  // Raises EStringListError like Get.  `text` may be a view of any line.
  void Put(int i, std::u16string_view text);
  TextEncoding Encoding() const { return encoding_; }
  // Whether the text is kept as the file's bytes (see KeepsBytes): then a
  // line's ASCII characters are bytes of their own, which Bytes() shows
  // without decoding the line.
  bool HoldsBytes() const { return !wide_units_; }
  // Line i as kept, without its line break; only where HoldsBytes().
  // Raises EStringListError like Get.
  std::string_view Bytes(int i) const;

  // Replaces the lines by those of the file's bytes and sets the encoding
  // from its byte-order mark.  Raises EEncodingError; the list is then empty.
  void LoadFromBytes(std::string_view bytes);
  // The file's bytes: mark as loaded, every line followed by CR LF; with
  // `edits`, their replacements in place of the lines they change.
  std::string SaveToBytes(LineEdits* edits = nullptr) const;

  // Block-wise streams, so that the file layer never holds a large file's
  // raw bytes, its text and its encoded output at once.
  class ByteSource {
   public:
    // Fills up to `size` bytes; 0 only at the end of the file.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;

   protected:
    ~ByteSource() = default;
  };
  class ByteSink {
   public:
    // A buffer to encode the next bytes into, as long as the sink chooses:
    // the file layer takes kChunkSize, so that chunks stay aligned for the
    // disk, while a program saved to memory starts small and grows with it.
    virtual std::span<char> Buffer() = 0;
    // The first `size` bytes of the buffer last given are done.  Every
    // chunk but the last is full.
    virtual void Put(std::size_t size) = 0;

   protected:
    ~ByteSink() = default;
  };
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
  // `size_hint`: the expected byte count, to size the text buffer once.
  void Load(ByteSource& source, std::uint64_t size_hint);
  void Save(ByteSink& sink, LineEdits* edits = nullptr) const;

  // Replaces the lines by those of a mapped file, which the list then reads
  // its text from, and sets the encoding from its byte-order mark.  Returns
  // false, the list empty, for an encoding whose text is decoded whole (the
  // file is then to be read through a ByteSource).  Raises EEncodingError;
  // the list is then empty.  A list read from a mapping tells nothing of a
  // file that changed meanwhile: ask Mapping()->Changed() before a result
  // is written.  Copies share the mapping.
  bool Load(std::unique_ptr<FileMap> map);
  // The mapping the text is read from, or null for a text of the list's own.
  const FileMap* Mapping() const;

 private:
  // The place of a replaced line and a window of the side buffer; their
  // layout and the paging of the index are the business of line_list.cpp.
  struct Slot;
  struct Window;
  // The file mapping and which of its pages are kept in memory.
  struct Mapped;

  // The slots of the replaced lines, a page of the index at a time, each page
  // made when a first line of it is replaced: one thread may replace lines
  // while another reads other lines of the same page.
  class ReplacedSlots {
   public:
    ReplacedSlots() = default;
    ~ReplacedSlots();
    ReplacedSlots(const ReplacedSlots&);
    ReplacedSlots(ReplacedSlots&&) noexcept;
    ReplacedSlots& operator=(const ReplacedSlots&);
    ReplacedSlots& operator=(ReplacedSlots&&) noexcept;
    // Room for `pages` pages of the index, none replaced.
    void Reset(std::size_t pages);
    // Line i's slot, or null while the line is as loaded.
    const Slot* Find(std::size_t i) const;
    // Line i's slot, made when needed (then not yet set).
    Slot& Take(std::size_t i);

   private:
    std::unique_ptr<std::atomic<Slot*>[]> pages_;
    std::size_t count_ = 0;
  };

  // An allocator that leaves new elements uninitialised, so that sizing a
  // buffer of hundreds of MB does not first fill it with zeros.
  template <class T>
  struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };

  // The text in one kind of unit and its side buffer: an address in the side
  // buffer is a window number and a position in it.
  template <class Unit>
  struct Store {
    using Units = std::vector<Unit, UninitAllocator<Unit>>;
    Units text;  // the file as read, line breaks included
    const Unit* mapped = nullptr;  // or the text in the file mapping
    std::uint64_t mapped_size = 0;
    std::vector<Units> blocks;
    std::vector<Window> windows;
    std::uint64_t side_end = 0;    // the side buffer's units in use
    std::uint64_t side_limit = 0;  // where the last block ends

    const Unit* Data() const { return mapped != nullptr ? mapped : text.data(); }
    std::uint64_t Size() const { return mapped != nullptr ? mapped_size : text.size(); }
  };

  void CheckIndex(int i) const;
  std::uint64_t TextStart(std::size_t i) const;  // of a line in the text, as loaded
  template <class Unit>
  std::basic_string_view<Unit> Line(const Store<Unit>& store, std::size_t i) const;
  // The mapped text in [from, to) is about to be read.
  void Touch(const void* from, const void* to) const;
  template <class Unit>
  void Place(Store<Unit>& store, std::size_t i, const Unit* units, std::size_t n);
  template <class Unit>
  static Unit* SideUnits(const Store<Unit>& store, std::uint32_t granule);
  template <class Unit>
  static std::uint32_t SideAllocate(Store<Unit>& store, std::size_t units);
  template <class Unit>
  void Split(const Unit* text, std::uint64_t from, std::uint64_t to, std::uint64_t& line_start);
  void AppendLine(std::uint64_t start, std::uint64_t length);
  void AppendLineSlowly(std::uint64_t start, std::uint64_t length);
  void LoadBytes(ByteSource& source, std::uint64_t size_hint, std::string_view head, bool eof,
                 std::size_t mark_size);
  void LoadWide(ByteSource& source, std::uint64_t size_hint, std::string_view head, bool eof,
                std::size_t mark_size);
  template <class Unit>
  void SplitMapped(const Store<Unit>& store, std::uint64_t from);
  void SaveBytes(ByteSink& sink, LineEdits* edits) const;
  void SaveWide(ByteSink& sink, LineEdits* edits) const;
  // The next line from `from` on that `edits` may replace; Count() for none.
  std::size_t NextEdit(LineEdits* edits, std::size_t from) const;
  // `text` in the file's bytes (a byte encoding); returns the bytes written.
  std::size_t EncodeLine(std::u16string_view text, char* out) const;
  void Clear();

  Store<char> bytes_;       // ANSI and UTF-8 programs
  Store<char16_t> wide_;    // UTF-16 programs, and ANSI when the code page needs decoding whole
  bool wide_units_ = false;
  // The line index: where each line starts in the text, counted from where
  // its page's first line starts.
  std::vector<std::vector<std::uint32_t>> pages_;
  std::vector<std::uint64_t> bases_;  // where each page's first line starts in the text
  std::size_t first_page_ = 0;        // entries the first page takes at once
  ReplacedSlots replaced_;
  std::shared_ptr<Mapped> mapped_;  // when the text is read from a file mapping
  int count_ = 0;
  std::string encoded_;  // a replaced line in the file's bytes, reused
  TextEncoding encoding_ = TextEncoding::Ansi;
};

}  // namespace ncreloc
