#include "nc/address_word.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/errors.h"
#include "base/texts.h"
#include "nc/number_run.h"
#include "nc/number_text.h"

namespace ncreloc {
namespace {

struct RunValue {
  std::size_t length;  // characters of the run, converted or not
  double value;
  bool converts;
};

// The value that a sign, digits and one point read from the run's start give
// (0 when no digit is read); whatever follows in the run is left over.
RunValue ReadNumberRun(std::u16string_view examined) {
  const NumberRun run = LexNumberRun(examined.data(), examined.size());

  // The digits as read, with a leading 0 so that ".5" and "5." both parse.
  char text[kExaminedLength + 2];
  std::size_t size = 0;
  text[size++] = '0';
  bool whole_part = false;  // a non-zero digit before the point
  for (std::size_t k = 0; k < run.whole_digits; ++k) {
    text[size++] = static_cast<char>(run.whole[k]);
    whole_part |= run.whole[k] != u'0';
  }
  if (run.point) {
    text[size++] = '.';
    for (std::size_t k = 0; k < run.fraction_digits; ++k) {
      text[size++] = static_cast<char>(run.fraction[k]);
    }
  }

  double value = 0.0;
  if (run.whole_digits + run.fraction_digits != 0) {
    const std::from_chars_result result =
        std::from_chars(text, text + size, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
      // Too large is an overflow; too small underflows silently to zero.
      if (whole_part) throw EOverflow(kOverflowText);
      value = 0.0;
    }
  }
  if (run.negative) value = -value;
  return {run.length, value, run.converts};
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
                       MessageList& messages, std::u16string& out) {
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
  const RunValue run = ReadNumberRun(line.substr(start, kExaminedLength));
  if (!run.converts) {
    // Reported before the sum is written, which may still overflow.
    std::u16string& message = messages.emplace_back(kConvertErrorText);
    message += line;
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
                                 double offset, MessageList& messages) {
  std::u16string out;
  ShiftAddressValue(letter, line, offset, messages, out);
  return out;
}

}  // namespace ncreloc
