#include "nc/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/errors.h"
#include "base/texts.h"

namespace ncreloc {

namespace {

// A decimal number of value zero, of either sign: 0, -0.000, +.0 (no exponent).
bool IsZeroNumber(const char16_t* text, std::size_t size) {
  std::size_t i = 0;
  if (i < size && (text[i] == u'+' || text[i] == u'-')) ++i;
  bool zero_digit = false;
  bool point = false;
  for (; i < size; ++i) {
    if (text[i] == u'0') {
      zero_digit = true;
    } else if (text[i] == u'.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return zero_digit;
}

struct Span {
  std::size_t begin;
  std::size_t size;
};

// The stripping of StripNumberZeros on a buffer: returns where the number
// text lies inside it.  A zero comes back as the single unit "0" at `begin`.
Span StripNumberZerosIn(char16_t* text, std::size_t size) {
  std::size_t begin = 0;
  std::size_t end = size;
  while (begin < end && text[begin] <= 32) ++begin;
  while (end > begin && text[end - 1] <= 32) --end;
  if (IsZeroNumber(text + begin, end - begin)) {
    text[begin] = u'0';
    return {begin, 1};
  }
  if (std::char_traits<char16_t>::find(text + begin, end - begin, u'.') != nullptr) {
    // The point stops this, so zeros of the integer part stay.
    while (end > begin && text[end - 1] == u'0') --end;
  }
  if (end > begin && text[end - 1] == u'.') --end;
  return {begin, end - begin};
}

}  // namespace

std::size_t WriteNumberText(double value, char16_t* buffer) {
  if (std::isnan(value)) throw EInvalidOp(kInvalidOpText);
  if (std::isinf(value)) throw EOverflow(kOverflowText);

  // Shortest decimal digits that read back as the magnitude, d.ddde±x.
  char scientific[32];
  const char* const scientific_end =
      std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                    std::chars_format::scientific)
          .ptr;
  char digits[24];
  int digit_count = 0;
  const char* p = scientific;
  for (; p != scientific_end && *p != 'e'; ++p) {
    if (*p != '.') digits[digit_count++] = *p;
  }
  ++p;  // 'e'
  const bool negative_exponent = *p == '-';
  int exponent = 0;
  for (++p; p != scientific_end; ++p) exponent = exponent * 10 + (*p - '0');
  if (negative_exponent) exponent = -exponent;
  const int integer_digits = exponent + 1;  // may be zero or negative

  // The magnitude in thousandths, cut after the third decimal; places beyond
  // the shortest digits are zeros.
  char thousandths[kNumberTextCapacity];
  int length = 0;
  const int kept = integer_digits + 3;
  for (int k = 0; k < kept; ++k) thousandths[length++] = k < digit_count ? digits[k] : '0';

  // The fourth decimal alone decides: 5 or more raises the last kept place,
  // the carry running leftwards (99.9996 gives 100.000).
  const int fourth = (kept >= 0 && kept < digit_count) ? digits[kept] - '0' : 0;
  if (fourth >= 5) {
    int i = length - 1;
    while (i >= 0 && thousandths[i] == '9') thousandths[i--] = '0';
    if (i >= 0) {
      ++thousandths[i];
    } else {
      std::memmove(thousandths + 1, thousandths, static_cast<std::size_t>(length));
      thousandths[0] = '1';
      ++length;
    }
  }
  // At least one integer digit: 0.063, not .063.
  if (length < 4) {
    const int pad = 4 - length;
    std::memmove(thousandths + pad, thousandths, static_cast<std::size_t>(length));
    std::memset(thousandths, '0', static_cast<std::size_t>(pad));
    length = 4;
  }

  // The three-decimal text; negative zero is not below zero and gets no sign.
  std::size_t size = 0;
  if (value < 0) buffer[size++] = u'-';
  for (int k = 0; k < length - 3; ++k) buffer[size++] = static_cast<char16_t>(thousandths[k]);
  buffer[size++] = u'.';
  for (int k = length - 3; k < length; ++k) buffer[size++] = static_cast<char16_t>(thousandths[k]);

  // No blanks in front, so the number text starts at the buffer's start.
  return StripNumberZerosIn(buffer, size).size;
}

std::u16string FormatCoordinate(double value) {
  char16_t buffer[kNumberTextCapacity];
  return std::u16string(buffer, WriteNumberText(value, buffer));
}

void StripNumberZeros(std::u16string& text) {
  const Span span = StripNumberZerosIn(text.data(), text.size());
  text.erase(span.begin + span.size);
  text.erase(0, span.begin);
}

}  // namespace ncreloc
