// Decimal digits of an integer for messages, without locale.
#pragma once

#include <charconv>
#include <string>

namespace ncreloc {

inline std::u16string IntegerText(long long value) {
  char buf[24] = {};
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::u16string(buf, res.ptr);
}

}  // namespace ncreloc
