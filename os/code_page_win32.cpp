// The system's ANSI code page on Windows: the legacy code page of files
// written without a byte-order mark (Windows-1252 on most machines in western
// Europe).  The system's own conversion is used both ways, with its default
// replacement of characters the code page lacks.
#include <windows.h>

#include <climits>

#include "os/code_page.h"

namespace ncreloc {

namespace {

// MultiByteToWideChar and WideCharToMultiByte take int lengths; larger texts
// go in pieces.  The blocks of the load and save are far smaller.
constexpr std::size_t kPiece = std::size_t{1} << 28;

UINT AnsiCodePage() {
  static const UINT code_page = GetACP();
  return code_page;
}

}  // namespace

std::size_t AnsiDecodeTo(std::string_view bytes, char16_t* out) {
  std::size_t written = 0;
  while (!bytes.empty()) {
    const std::size_t n = bytes.size() < kPiece ? bytes.size() : kPiece;
    // One byte gives at most one unit, so `out` has room for all of them.
    const int got = MultiByteToWideChar(AnsiCodePage(), 0, bytes.data(), static_cast<int>(n),
                                        reinterpret_cast<wchar_t*>(out + written),
                                        static_cast<int>(n));
    if (got > 0) written += static_cast<std::size_t>(got);
    bytes.remove_prefix(n);
  }
  return written;
}

std::size_t AnsiEncodeTo(std::u16string_view text, char* out) {
  const std::size_t per_unit = AnsiMaxBytesPerUnit();
  std::size_t written = 0;
  while (!text.empty()) {
    std::size_t n = text.size() < kPiece ? text.size() : kPiece;
    // Keep a surrogate pair in one piece.
    if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    const int got = WideCharToMultiByte(AnsiCodePage(), 0,
                                        reinterpret_cast<const wchar_t*>(text.data()),
                                        static_cast<int>(n), out + written,
                                        static_cast<int>(n * per_unit), nullptr, nullptr);
    if (got > 0) written += static_cast<std::size_t>(got);
    text.remove_prefix(n);
  }
  return written;
}

std::size_t AnsiMaxBytesPerUnit() {
  static const std::size_t size = [] {
    CPINFO info{};
    if (!GetCPInfo(AnsiCodePage(), &info) || info.MaxCharSize < 1) return std::size_t{4};
    return static_cast<std::size_t>(info.MaxCharSize);
  }();
  return size;
}

namespace {

// The lead bytes of a double-byte code page (Japanese, Chinese, Korean).
struct LeadBytes {
  bool lead[256] = {};
  bool any = false;
};

const LeadBytes& AnsiLeadBytes() {
  static const LeadBytes table = [] {
    LeadBytes t;
    CPINFO info{};
    if (AnsiCodePage() != CP_UTF8 && GetCPInfo(AnsiCodePage(), &info) && info.MaxCharSize == 2) {
      for (int k = 0; k + 1 < MAX_LEADBYTES && info.LeadByte[k] != 0; k += 2) {
        for (int b = info.LeadByte[k]; b <= info.LeadByte[k + 1]; ++b) {
          t.lead[b] = true;
          t.any = true;
        }
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

std::size_t AnsiWholePrefix(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (AnsiCodePage() == CP_UTF8) {
    // Back over the continuation bytes at the end to the start of the last
    // character; it is whole when it has all the bytes its lead byte asks for.
    std::size_t start = n;
    while (start > 0 && n - start < 4 && (b[start - 1] & 0xC0) == 0x80) --start;
    if (start == 0) return n;
    const unsigned char lead = b[start - 1];
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return n - (start - 1) >= need ? n : start - 1;
  }
  const LeadBytes& leads = AnsiLeadBytes();
  if (!leads.any) return n;
  // A trail byte may look like a lead byte: walk the characters from the
  // block's start, which is always a character boundary.
  std::size_t i = 0;
  while (i < n) i += leads.lead[b[i]] ? 2 : 1;
  return i == n ? n : n - 1;
}

bool AnsiIsUtf8() { return AnsiCodePage() == CP_UTF8; }

bool AnsiKeepsEveryByte() {
  static const bool keeps = [] {
    if (AnsiCodePage() == CP_UTF8 || AnsiMaxBytesPerUnit() != 1) return false;
    // The system's own conversion, both ways, on every byte at once.
    char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    char16_t units[256];
    if (AnsiDecodeTo(std::string_view(bytes, 256), units) != 256) return false;
    char back[256];
    if (AnsiEncodeTo(std::u16string_view(units, 256), back) != 256) return false;
    for (int b = 0; b < 256; ++b) {
      if (back[b] != bytes[b]) return false;
    }
    return true;
  }();
  return keeps;
}

}  // namespace ncreloc
