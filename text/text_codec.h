// Decoding and encoding of NC program bytes in the four encodings a file may
// carry, block by block, so that a file of hundreds of MB never needs its raw
// bytes, its text and its encoded output in memory at the same time.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/line_list.h"

namespace ncreloc {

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

// Encodes `text` into out (room: MaxBytesPerUnit * text.size()) and returns
// the byte count.  Never fails: in UTF-8 a lone surrogate becomes U+FFFD.
// A block boundary must not split a surrogate pair (see SplitPoint).
std::size_t EncodeBlock(TextEncoding encoding, std::u16string_view text, char* out);
// The largest length <= max_units at which `text` may be cut without
// splitting a surrogate pair.
std::size_t SplitPoint(std::u16string_view text, std::size_t max_units);

}  // namespace ncreloc
