#include "os/dialogs.h"

#include "base/path_text.h"
#include "base/utf8.h"

namespace ncreloc {

namespace {

// Lower case for the letters an executable's name is likely to hold: Latin,
// Greek and Cyrillic.  Independent of the locale the tool runs in.
char16_t ToLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  if ((c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) ||  // Latin-1 capitals
      (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) ||  // Greek capitals
      (c >= 0x0410 && c <= 0x042F)) {                  // Cyrillic capitals
    return static_cast<char16_t>(c + 0x20);
  }
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
  if (c >= 0x0100 && c <= 0x017F && c != 0x0130 && c != 0x0131 && c != 0x0138 &&
      c != 0x0149 && c != 0x017F) {
    // Latin Extended-A pairs: even capitals up to U+0137, odd ones from
    // U+0139 to U+0148 and again from U+014A; U+0178 is Ÿ.
    if (c == 0x0178) return 0x00FF;
    const bool odd_capitals = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
    if (odd_capitals ? (c % 2 == 1) : (c % 2 == 0)) return static_cast<char16_t>(c + 1);
  }
  return c;
}

}  // namespace

std::u16string ApplicationTitle(std::u16string_view executable_path) {
  std::u16string_view name = FileNamePart(executable_path);
  name = name.substr(0, name.find(u'.'));
  std::u16string title(name);
  for (std::size_t i = 1; i < title.size(); ++i) title[i] = ToLower(title[i]);
  return title;
}

std::string Utf8WithLfBreaks(std::u16string_view text, LoneCr lone_cr) {
  const std::string bytes = Utf16ToUtf8(text);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += (bytes[i] == '\r' && lone_cr == LoneCr::kBreak) ? '\n' : bytes[i];
  }
  return out;
}

}  // namespace ncreloc
