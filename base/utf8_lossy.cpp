// The replacing UTF-8 decoder, for text that is only shown to people (paths,
// system messages): an ill-formed sequence becomes U+FFFD instead of an error.
#include "base/utf8.h"

namespace ncreloc {

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  // The bound check makes a sequence cut off by the text's end fail here, so its lead byte becomes
  // U+FFFD on its own.
  auto cont = [&](size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char b = byte(i);
    char32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      c = ((b & 0x1F) << 6) | (byte(i + 1) & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      c = ((b & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
      len = 3;
      // Overlong forms and encoded surrogates are rejected with len 1, so only the lead byte is
      // replaced; the continuation bytes then match no branch and each becomes U+FFFD too, e.g. ED
      // A0 80 gives three.
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) { c = 0xFFFD; len = 1; }
    } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      c = ((b & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) |
          ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
      len = 4;
      // F0 with a second byte below 90 is overlong, and F4 with 90 or above lies past U+10FFFF.
      if (c < 0x10000 || c > 0x10FFFF) { c = 0xFFFD; len = 1; }
    }
    // Code points above U+FFFF are split into a surrogate pair for UTF-16.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

}  // namespace ncreloc
