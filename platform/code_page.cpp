// Whole-text conversions on top of each system's block conversion.
#include "platform/code_page.h"

#include <cstddef>
#include <string>
#include <string_view>

// Appends to out: room for bytes.size() units goes after the old text, then it is trimmed to the
// count AnsiDecodeTo reports.
void AnsiDecode(std::string_view bytes, std::u16string& out) {
  const std::size_t old = out.size();
  out.resize(old + bytes.size());
  out.resize(old + AnsiDecodeTo(bytes, out.data() + old));
}

void AnsiEncode(std::u16string_view text, std::string& out) {
  const std::size_t old = out.size();
  // Room for the most bytes any unit can take, trimmed by the next line.
  out.resize(old + text.size() * AnsiMaxBytesPerUnit());
  out.resize(old + AnsiEncodeTo(text, out.data() + old));
}
