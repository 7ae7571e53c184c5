// Small helpers shared by the fuzz harnesses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "os/dialogs.h"

// A broken invariant: say which, and abort so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond, what)                                              \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__,     \
                   __LINE__, what);                                         \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

// Dialogs without a window: every question is answered Yes, and what was shown
// is counted (the texts of the last few kept, for a failure report).
class FuzzDialogs : public ncreloc::Dialogs {
 public:
  int message_count = 0;
  int question_count = 0;
  int error_count = 0;
  std::u16string last_message;

  void ShowMessage(std::u16string_view text) override {
    ++message_count;
    last_message.assign(text);
  }
  bool Confirm(std::u16string_view) override {
    ++question_count;
    return true;
  }
  void ShowError(std::u16string_view) override { ++error_count; }
};

// Turns fuzz bytes into UTF-16 code units: byte FF takes the two bytes after
// it as one little-endian code unit (so surrogates and every other unit can
// occur); any other byte is the Latin-1 character of that code.
inline std::u16string UnitsFromBytes(const std::uint8_t* data, std::size_t size) {
  std::u16string out;
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 2 < size) {
      out += static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8));
      i += 2;
    } else {
      out += static_cast<char16_t>(data[i]);
    }
  }
  return out;
}

inline void DumpText(const char* label, std::u16string_view text) {
  std::fprintf(stderr, "%s: [%s]\n", label, ncreloc::Utf16ToUtf8(text).c_str());
}
