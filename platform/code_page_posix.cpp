// Linux has no system ANSI code page; NC programs without a mark come from
// Windows machines, so Windows-1252 stands for it.  Its five unassigned bytes
// (81 8D 8F 90 9D) map to the C1 controls of the same number, as Windows maps
// them, so that every byte survives a load and a save unchanged.
#include "platform/code_page.h"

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
  for (std::size_t i = 0; i < n; ++i) out[i] = kDecode.unit[in[i]];
  return n;
}

std::size_t AnsiEncodeTo(std::u16string_view text, char* out) {
  const std::size_t n = text.size();
  std::size_t o = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out[o++] = static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // A character beyond the BMP is one character: one '?'.
      out[o++] = '?';
      ++i;
    } else {
      out[o++] = EncodeRare(c);
    }
  }
  return o;
}

std::size_t AnsiMaxBytesPerUnit() { return 1; }

void AnsiDecode(std::string_view bytes, std::u16string& out) {
  const std::size_t old = out.size();
  out.resize(old + bytes.size());
  out.resize(old + AnsiDecodeTo(bytes, out.data() + old));
}

void AnsiEncode(std::u16string_view text, std::string& out) {
  const std::size_t old = out.size();
  out.resize(old + text.size() * AnsiMaxBytesPerUnit());
  out.resize(old + AnsiEncodeTo(text, out.data() + old));
}

bool AnsiIsUtf8() { return false; }
