#include "app/settings.h"

#include <cstdint>

#include "os/ini_file.h"

namespace ncreloc {

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

// The integer grammar of the settings file.  The value is built in 32 bits,
// the way the settings value has always been read: hexadecimal values wrap to
// two's complement (FFFFFFFF is -1), decimal ones must stay in range.
std::int32_t ParseIniInteger(std::u16string_view text, std::int32_t fallback) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }

  bool hex = false;
  if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }

  std::size_t digits = 0;
  if (hex) {
    std::uint32_t value = 0;
    while (i < n) {
      int d = HexDigit(text[i]);
      if (d < 0) break;
      // Stops once the value is negative as a 32-bit number or would not take
      // another digit; the digits left over make the text invalid below.
      if (value > 0x0FFFFFFFu) break;
      value = value * 16u + static_cast<std::uint32_t>(d);
      ++i;
      ++digits;
    }
    if (digits == 0 || i != n) return fallback;
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
  }

  std::int64_t value = 0;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    if (value > 214748364) break;
    value = value * 10 + (text[i] - u'0');
    ++i;
    ++digits;
  }
  if (digits == 0 || i != n) return fallback;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return fallback;
  return static_cast<std::int32_t>(value);
}

std::int32_t SettingsFile::ReadInteger(std::u16string_view section, std::u16string_view ident,
                                       std::int32_t fallback) const {
  return ParseIniInteger(ReadIniValue(path_, section, ident), fallback);
}

}  // namespace ncreloc
