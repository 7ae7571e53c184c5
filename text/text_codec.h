// Decoding and encoding of NC program bytes in the four encodings a file may
// carry, block by block, so that a file of hundreds of MB never needs its raw
// bytes, its text and its encoded output in memory at the same time.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace ncreloc {

// The encoding of a program file, told by its mark: none (the ANSI code
// page), UTF-8, or UTF-16 in either byte order.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The encoding chosen by the first bytes of a file and the length of its mark.
// `head` holds the file's first min(3, size) bytes.
struct MarkResult {
  TextEncoding encoding;
  std::size_t mark_size;
};
MarkResult DetectMark(std::string_view head);
// The byte-order mark written before the text of a file in `encoding`.
std::string_view MarkFor(TextEncoding encoding);

// Most units a block of n text bytes decodes to: `out` needs this room.
std::size_t MaxDecodedUnits(TextEncoding encoding, std::size_t n);
// Most bytes one unit encodes to.
std::size_t MaxBytesPerUnit(TextEncoding encoding);

struct DecodeResult {
  std::size_t consumed;  // bytes of the block used up
  std::size_t written;   // units written to out
};
// Decodes the leading part of `bytes` that forms whole characters (UTF-8) or
// whole code units (UTF-16); the rest is to be passed again with the next
// block.  With `last` set nothing may be left over: an incomplete UTF-8
// sequence is an error, and an odd UTF-16 byte is dropped.
// Raises EEncodingError on UTF-8 that is not well-formed.
DecodeResult DecodeBlock(TextEncoding encoding, std::string_view bytes, char16_t* out,
                         bool last);

// A program in this encoding is kept as its own bytes and decoded a line at
// a time: UTF-8, and a file without a mark where the code page gives every
// byte a character of its own.  Otherwise it is decoded whole to UTF-16.
bool KeepsBytes(TextEncoding encoding);

// Whether a line kept as bytes whose first byte is `c` may start with a
// keyword beginning with the ASCII letter `first`, compared ignoring case.
// An ASCII letter or digit is that character in every encoding kept as
// bytes, and matches only the letter itself in either case; any other byte
// (a blank, a byte of a character beyond ASCII) needs the decoded line.
inline bool ByteMayBeginKeyword(unsigned char c, char16_t first) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  const bool digit = c >= '0' && c <= '9';
  return !(letter || digit) || (c | 0x20) == (first | 0x20);
}

// Strict UTF-8 checked block by block as a file is read, without keeping
// the decoded text: a character cut by a block's end is finished with the
// first bytes of the next.
class Utf8Check {
 public:
  // Raises EEncodingError on bytes that are not well-formed UTF-8.
  void Feed(std::string_view bytes);
  // Nothing is left of a character cut short.
  bool Whole() const { return cut_size_ == 0; }
  // Raises EEncodingError when the text ended inside a character.
  void Finish();

 private:
  std::unique_ptr<char16_t[]> room_;  // the decoder's output, thrown away
  std::size_t room_size_ = 0;
  char cut_[4];
  std::size_t cut_size_ = 0;
};

// Encodes `text` into out (room: MaxBytesPerUnit * text.size()) and returns
// the byte count.  Never fails: in UTF-8 a lone surrogate becomes U+FFFD.
// A block boundary must not split a surrogate pair (see SplitPoint).
std::size_t EncodeBlock(TextEncoding encoding, std::u16string_view text, char* out);
// The largest length <= max_units at which `text` may be cut without
// splitting a surrogate pair.
std::size_t SplitPoint(std::u16string_view text, std::size_t max_units);

}  // namespace ncreloc
