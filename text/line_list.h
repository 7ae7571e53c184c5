// The NC program as an ordered list of UTF-16 lines, and its encoding.
//
// NC programs reach hundreds of MB with tens of millions of lines, so the
// list keeps the decoded text, line breaks included, in one buffer with an
// 8-byte index entry per line instead of one heap string per line.  A
// replaced line that fits the room of its old slot (its old text plus the
// line break that followed it) is written over it; a longer one goes to a
// side buffer of large blocks that never move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/native_path.h"

namespace ncreloc {

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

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
  // Raises EStringListError for an index outside 0 .. Count() - 1.
  // The view stays valid until the line is replaced or the list is reloaded.
  std::u16string_view Get(int i) const;
  // Raises EStringListError like Get.  `text` may be a view of any line.
  void Put(int i, std::u16string_view text);

  TextEncoding Encoding() const { return encoding_; }

  // Replaces the lines by those of the file's bytes and sets the encoding
  // from its byte-order mark.  Raises EEncodingError; the list is then empty.
  void LoadFromBytes(std::string_view bytes);
  // The file's bytes: mark as loaded, every line followed by CR LF.
  std::string SaveToBytes() const;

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
    // A buffer to encode the next bytes into, kChunkSize long.
    virtual char* Buffer() = 0;
    // The first `size` bytes of the buffer last given are done.  Every
    // chunk but the last is full.
    virtual void Put(std::size_t size) = 0;

   protected:
    ~ByteSink() = default;
  };
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
  // `size_hint`: the expected byte count, to size the text buffer once.
  void Load(ByteSource& source, std::uint64_t size_hint);
  void Save(ByteSink& sink) const;

 private:
  // The index entry of a line and a window of the side buffer; their layout
  // and the paging of the index are the business of line_list.cpp.
  struct Slot;
  struct Window;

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

  void CheckIndex(int i) const;
  const Slot& SlotAt(std::size_t i) const;
  Slot& SlotAt(std::size_t i);
  std::u16string_view Line(std::size_t i) const;  // no index check
  void AppendLine(std::uint32_t offset, std::uint32_t length);
  void Split(std::size_t from, std::size_t to, std::size_t& line_start);
  void SplitAt(std::size_t p, std::size_t& line_start);
  std::uint32_t SlotStart(std::size_t i) const;  // where the line's room in the text begins
  const char16_t* SideUnits(std::uint32_t granule) const;
  char16_t* SideUnits(std::uint32_t granule);
  std::uint32_t SideAllocate(std::size_t units);
  void Clear();

  using Units = std::vector<char16_t, UninitAllocator<char16_t>>;
  Units text_;                                // the decoded file, line breaks included
  std::vector<std::vector<Slot>> pages_;      // the line index
  int count_ = 0;
  // The side buffer: an address is a window number and a position in it.
  std::vector<Units> blocks_;
  std::vector<Window> windows_;
  std::uint64_t side_end_ = 0;  // the side buffer's units in use
  TextEncoding encoding_ = TextEncoding::Ansi;
};

}  // namespace ncreloc
