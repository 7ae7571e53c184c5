// UTF-8 beside the UTF-16 the tool works on: a strict decoder for NC files, a
// replacing one for text that is only shown, and one encoder for both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ncreloc {

struct Utf8DecodeResult {
  std::size_t consumed;  // bytes of the block used up
  std::size_t written;   // units written to out
};
// Decodes the leading part of `bytes` that forms whole characters into `out`
// (room: one unit per byte); the rest of a character cut by the block's end
// is to be passed again with the next block.  With `last` set nothing may be
// left over.  Raises EEncodingError on bytes that are not well-formed UTF-8.
Utf8DecodeResult DecodeUtf8Strict(std::string_view bytes, char16_t* out, bool last);

// Ill-formed sequences become U+FFFD: only for paths and messages.
std::u16string Utf8ToUtf16Lossy(std::string_view text);

// Encodes `text` into `out` (room: 3 bytes per unit) and returns the byte
// count.  A lone surrogate has no UTF-8 form and becomes U+FFFD (EF BF BD).
std::size_t EncodeUtf8(std::u16string_view text, char* out);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace ncreloc
