// UTF-8 out of UTF-16: one writer for NC files, messages, paths and the console.
#include "base/utf8.h"

#include "base/simd.h"

namespace ncreloc {

std::size_t EncodeUtf8(std::u16string_view text, char* out) {
  const std::size_t n = text.size();
  // PackAsciiGroups handles a leading run of ASCII, one byte per unit, so the unit index and the
  // byte index start equal and the loop resumes where it stopped.
  std::size_t i = PackAsciiGroups(text.data(), n, out);
  std::size_t o = i;
  for (; i < n; ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      out[o++] = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      // Only a high surrogate directly followed by a low one forms a pair; e.g. D83D DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;  // a lone surrogate has no UTF-8 form
      }
    }
    // Code points up to 0x7FF fit in two bytes, up to 0xFFFF in three, and pairs take four; e.g.
    // U+00E4 gives C3 A4.
    if (c < 0x800) {
      out[o++] = static_cast<char>(0xC0 | (c >> 6));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[o++] = static_cast<char>(0xE0 | (c >> 12));
      out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[o++] = static_cast<char>(0xF0 | (c >> 18));
      out[o++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return o;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // Three bytes per unit is the most ever needed, since a pair takes four bytes for two units; the
  // resize trims to the real count.
  std::string out(text.size() * 3, '\0');
  out.resize(EncodeUtf8(text, out.data()));
  return out;
}

}  // namespace ncreloc
