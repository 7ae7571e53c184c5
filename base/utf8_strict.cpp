// The strict UTF-8 decoder: an NC program in UTF-8 must be well-formed, since
// a byte that means nothing cannot be written back as it came.
#include <cstddef>

#include "base/errors.h"
#include "base/texts.h"
#include "base/simd.h"
#include "base/utf8.h"

namespace ncreloc {

namespace {

[[noreturn]] void ThrowEncodingError() { throw EEncodingError(kEncodingErrorText); }

inline bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8DecodeResult DecodeUtf8Strict(std::string_view bytes, char16_t* out, bool last) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    // NC programs are nearly all ASCII: take sixteen bytes at a time while we can.
    const std::size_t widened = WidenAsciiGroups(bytes.data() + i, n - i, out + o);
    i += widened;
    o += widened;
    if (i >= n) break;
    const unsigned char b = in[i];
    if (b < 0x80) {
      out[o++] = b;
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;          // no overlong forms
      if (b == 0xED) hi = 0x9F;          // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;          // no overlong forms
      if (b == 0xF4) hi = 0x8F;          // nothing above U+10FFFF
    } else {
      ThrowEncodingError();              // 80..C1, F5..FF never start a character
    }
    // Check what is there, so that an ill-formed start fails even at a block end.
    const std::size_t have = n - i < len ? n - i : len;
    if (have >= 2 && (in[i + 1] < lo || in[i + 1] > hi)) ThrowEncodingError();
    for (std::size_t k = 2; k < have; ++k) {
      if (!IsCont(in[i + k])) ThrowEncodingError();
    }
    if (have < len) {
      if (last) ThrowEncodingError();
      break;  // the rest of the character comes with the next block
    }
    if (len == 2) {
      out[o++] = static_cast<char16_t>(((b & 0x1F) << 6) | (in[i + 1] & 0x3F));
    } else if (len == 3) {
      out[o++] = static_cast<char16_t>(((b & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) |
                                       (in[i + 2] & 0x3F));
    } else {
      const char32_t c = ((b & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) |
                         ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
      out[o++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    i += len;
  }
  return {i, o};
}

}  // namespace ncreloc
