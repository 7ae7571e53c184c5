// Linux has no system ANSI code page; NC programs without a mark come from
// Windows machines, so Windows-1252 stands for it.  Its five unassigned bytes
// (81 8D 8F 90 9D) map to the C1 controls of the same number, as Windows maps
// them, so that every byte survives a load and a save unchanged.
#include "os/code_page.h"

#include "base/simd.h"

namespace ncreloc {

namespace {

constexpr char16_t kHighHalf[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct DecodeTable {
  char16_t unit[256];
  constexpr DecodeTable() : unit() {
    for (int b = 0; b < 256; ++b) {
      unit[b] = (b >= 0x80 && b < 0xA0) ? kHighHalf[b - 0x80] : static_cast<char16_t>(b);
    }
  }
};
constexpr DecodeTable kDecode;

// The byte of a character outside ASCII, or '?' when the code page lacks it.
char EncodeRare(char16_t c) {
  if (c >= 0xA0 && c <= 0xFF) return static_cast<char>(c);
  for (int k = 0; k < 32; ++k) {
    if (kHighHalf[k] == c) return static_cast<char>(0x80 + k);
  }
  return '?';
}

}  // namespace

std::size_t AnsiDecodeTo(std::string_view bytes, char16_t* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // NC programs are nearly all ASCII: widen sixteen bytes at a time; a group
  // with anything else goes through the table.
  while (i + 16 <= n) {
    i += WidenAsciiGroups(bytes.data() + i, n - i, out + i);
    if (i + 16 > n) break;
    for (const std::size_t end = i + 16; i < end; ++i) out[i] = kDecode.unit[in[i]];
  }
  for (; i < n; ++i) out[i] = kDecode.unit[in[i]];
  return n;
}

namespace {

// Encodes the character at text[i] and returns the index after it.
inline std::size_t EncodeOne(std::u16string_view text, std::size_t i, char* out, std::size_t& o) {
  const char16_t c = text[i];
  if (c < 0x80) {
    out[o++] = static_cast<char>(c);
  } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
             text[i + 1] <= 0xDFFF) {
    out[o++] = '?';  // a character beyond the BMP is one character: one '?'
    return i + 2;
  } else {
    out[o++] = EncodeRare(c);
  }
  return i + 1;
}

}  // namespace

std::size_t AnsiEncodeTo(std::u16string_view text, char* out) {
  const std::size_t n = text.size();
  std::size_t o = 0;
  std::size_t i = 0;
  // Sixteen ASCII units at a time; a group with anything else goes one by one.
  while (i + 16 <= n) {
    const std::size_t packed = PackAsciiGroups(text.data() + i, n - i, out + o);
    i += packed;
    o += packed;
    if (i + 16 > n) break;
    for (const std::size_t end = i + 16; i < end;) i = EncodeOne(text, i, out, o);
  }
  while (i < n) i = EncodeOne(text, i, out, o);
  return o;
}

std::size_t AnsiMaxBytesPerUnit() { return 1; }

std::size_t AnsiWholePrefix(std::string_view bytes) { return bytes.size(); }

bool AnsiIsUtf8() { return false; }

bool AnsiKeepsEveryByte() { return true; }

}  // namespace ncreloc
