#include "nc/address_word.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/errors.h"
#include "base/texts.h"
#include "os/dialogs.h"
#include "nc/number_text.h"

namespace ncreloc {

namespace {

// How far after the letter a number run may reach.
constexpr std::size_t kExaminedLength = 255;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool InRunSet(char16_t c) { return IsDigit(c) || c == u'+' || c == u'-' || c == u'.'; }

struct NumberRun {
  std::size_t length;  // characters of the run, converted or not
  double value;
  bool converts;
};

// Reads the run at the start of the examined part: an optional sign, digits,
// optionally a point and digits; whatever follows in the run is left over.
NumberRun ReadNumberRun(std::u16string_view examined) {
  std::size_t length = 0;
  while (length < examined.size() && InRunSet(examined[length])) ++length;

  // The digits as read, with a leading 0 so that ".5" and "5." both parse.
  char text[kExaminedLength + 2];
  std::size_t size = 0;
  text[size++] = '0';
  std::size_t i = 0;
  bool negative = false;
  if (i < length && (examined[i] == u'+' || examined[i] == u'-')) {
    negative = examined[i] == u'-';
    ++i;
  }
  bool any_digit = false;
  bool whole_part = false;  // a non-zero digit before the point
  for (; i < length && IsDigit(examined[i]); ++i) {
    text[size++] = static_cast<char>(examined[i]);
    whole_part |= examined[i] != u'0';
    any_digit = true;
  }
  bool point = false;
  if (i < length && examined[i] == u'.') {
    point = true;
    ++i;
    text[size++] = '.';
    for (; i < length && IsDigit(examined[i]); ++i) {
      text[size++] = static_cast<char>(examined[i]);
      any_digit = true;
    }
  }

  double value = 0.0;
  if (any_digit) {
    const std::from_chars_result result =
        std::from_chars(text, text + size, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
      // Too large is an overflow; too small underflows silently to zero.
      if (whole_part) throw EOverflow(kOverflowText);
      value = 0.0;
    }
  }
  if (negative) value = -value;
  return {length, value, i == length && (any_digit || point)};
}

bool Overlaps(std::u16string_view line, const std::u16string& out) {
  const auto first = reinterpret_cast<std::uintptr_t>(line.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
  return !line.empty() && first >= begin && first < begin + out.size() * sizeof(char16_t);
}

}  // namespace

double ReadAddressValue(char16_t letter, std::u16string_view line) {
  const std::size_t at = line.find(letter);
  if (at == std::u16string_view::npos) return NoValue;
  return ReadNumberRun(line.substr(at + 1, kExaminedLength)).value;
}

void ShiftAddressValue(char16_t letter, std::u16string_view line, double offset,
                       Dialogs& dialogs, std::u16string& out) {
  const bool overlaps = Overlaps(line, out);
  const std::size_t at = line.find(letter);
  if (at == std::u16string_view::npos) {
    if (overlaps) {
      const std::size_t from = static_cast<std::size_t>(line.data() - out.data());
      out.erase(from + line.size());
      out.erase(0, from);
    } else {
      out.assign(line);
    }
    return;
  }

  const std::size_t start = at + 1;
  const NumberRun run = ReadNumberRun(line.substr(start, kExaminedLength));
  if (!run.converts) {
    std::u16string message = kConvertErrorText;
    message += line;
    dialogs.ShowMessage(message);
  }

  const double sum = run.value + offset;
  char16_t number[kNumberTextCapacity];
  const std::size_t number_size = WriteNumberText(sum, number);  // raises on overflow

  // Head, number text, rest; the rest runs to the end of the line, also
  // beyond the examined part.
  if (overlaps) {
    const std::size_t from = static_cast<std::size_t>(line.data() - out.data());
    out.erase(from + line.size());
    out.erase(0, from);
    out.replace(start, run.length, number, number_size);
  } else {
    out.reserve(line.size() - run.length + number_size);
    out.assign(line.substr(0, start));
    out.append(number, number_size);
    out.append(line.substr(start + run.length));
  }
}

std::u16string ShiftAddressValue(char16_t letter, std::u16string_view line,
                                 double offset, Dialogs& dialogs) {
  std::u16string out;
  ShiftAddressValue(letter, line, offset, dialogs, out);
  return out;
}

}  // namespace ncreloc
