// The NC program as an ordered list of UTF-16 lines, and its encoding.
//
// NC programs reach hundreds of MB with tens of millions of lines, so the
// list keeps its text in one buffer with a small index entry per line instead
// of one heap string per line; a replaced line that fits its old slot is
// written over it, a longer one goes to a side buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_path.h"

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

class LineList {
 public:
  LineList() = default;

  int Count() const { return static_cast<int>(index_.size()); }
  // Raises EStringListError for an index outside 0 .. Count() - 1.
  // The view stays valid until the line is replaced or the list is reloaded.
  std::u16string_view Get(int i) const;
  void Put(int i, std::u16string_view text);

  TextEncoding Encoding() const { return encoding_; }

  // Replaces the lines by those of the file's bytes and sets the encoding
  // from its byte-order mark.  Raises EEncodingError.
  void LoadFromBytes(std::string_view bytes);
  // The file's bytes: mark as loaded, every line followed by CR LF.
  std::string SaveToBytes() const;

  // Internal layout, exposed to the file layer for chunked encoding.
  struct Slot {
    std::uint32_t offset;  // into text_, or into overflow_ when kOverflow is set
    std::uint32_t length;
  };
  static constexpr std::uint32_t kOverflow = 0x80000000u;

 private:
  friend class LineListAccess;
  void CheckIndex(int i) const;

  std::u16string text_;
  std::u16string overflow_;
  std::vector<Slot> index_;
  std::vector<std::uint32_t> capacity_;  // room of each slot in text_
  TextEncoding encoding_ = TextEncoding::Ansi;
};

// Loading and saving the NC program file (file errors as EFOpenError,
// EFCreateError and EWriteError; see platform/file_system.h for the save).
void LoadFromFile(LineList& list, const NativeString& file_name);
void SaveToFile(const LineList& list, const NativeString& file_name);
