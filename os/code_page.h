// The system's ANSI code page: the encoding of NC files that carry no
// byte-order mark.  On Linux it is Windows-1252 with every byte kept.
#pragma once

#include <cstddef>
#include <string_view>

namespace ncreloc {

// Conversion into a caller's buffer, for the block-wise load and save of
// large files; neither ever fails.  AnsiDecodeTo writes at most bytes.size()
// units and returns their number; AnsiEncodeTo writes at most
// AnsiMaxBytesPerUnit() bytes per unit (unmappable characters become '?' as
// the platform's conversion makes them).
std::size_t AnsiDecodeTo(std::string_view bytes, char16_t* out);
std::size_t AnsiEncodeTo(std::u16string_view text, char* out);
std::size_t AnsiMaxBytesPerUnit();
// The length of the leading part of `bytes` made of whole characters, for a
// file decoded block by block: in a multi-byte code page (a double-byte one,
// or UTF-8 as the ANSI code page) the end of a block may cut a character,
// whose first bytes then go with the next block.  A single-byte code page
// always gives bytes.size().
std::size_t AnsiWholePrefix(std::string_view bytes);
// True when the ANSI code page is UTF-8 itself (code page 65001): files
// without a mark are then written with the UTF-8 mark.
bool AnsiIsUtf8();
// True when every byte is one character of its own and that character
// encodes back to the same byte: lines of a file without a mark can then be
// kept as the file's bytes and decoded one at a time.
bool AnsiKeepsEveryByte();

}  // namespace ncreloc
