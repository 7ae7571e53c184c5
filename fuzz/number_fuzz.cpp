// Address words and number text.
// Input: 8 bytes of an offset (a raw double), 1 byte choosing the letter
// (G, X or Y), the rest is the line (see UnitsFromBytes).
//  - FormatCoordinate of the offset and of every shifted sum matches the
//    number-text grammar (optional "-", no leading zeros, no exponent, no
//    trailing zeros or point, never "-0") and reads back within 0.0005;
//    below 10^11 it is the value rounded to thousandths with halves away from
//    zero (values within the conversion's last-digit noise of a half may go
//    either way);
//  - ReadAddressValue reads the run after the first occurrence of the letter
//    as the run grammar says: the nearest double for up to 15 significant
//    digits and 31 decimals, close to it otherwise; NoValue without the letter;
//  - ShiftAddressValue keeps the head and the rest, puts the number text of
//    value + offset between them, and shows the conversion message exactly
//    when the run does not convert.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "base/errors.h"
#include "nc/address_word.h"
#include "nc/number_text.h"
#include "nc/xy_shift.h"

using namespace ncreloc;

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool InRunSet(char16_t c) { return IsDigit(c) || c == u'+' || c == u'-' || c == u'.'; }

std::string Ascii(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

// Number-text grammar: -?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?, and not "-0".
bool MatchesNumberText(std::u16string_view t) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == u'-') ++i;
  const std::size_t int_start = i;
  while (i < t.size() && IsDigit(t[i])) ++i;
  const std::size_t int_len = i - int_start;
  if (int_len == 0 || (int_len > 1 && t[int_start] == u'0')) return false;
  if (i < t.size()) {
    if (t[i] != u'.') return false;
    const std::size_t frac_start = ++i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    if (i != t.size() || i == frac_start || t[i - 1] == u'0') return false;
  }
  return t != u"-0";
}

double ParseDecimal(const std::string& s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The number text of a value below 10^15 rounded to thousandths in the given
// direction (true: magnitude up), built by decimal string arithmetic.
std::u16string RoundedText(bool negative, std::string kept_int, std::string kept_dec, bool up) {
  std::string digits = kept_int + kept_dec;  // three decimals at the end
  if (up) {
    std::size_t k = digits.size();
    while (k > 0) {
      if (digits[k - 1] == '9') {
        digits[k - 1] = '0';
        --k;
      } else {
        ++digits[k - 1];
        break;
      }
    }
    if (k == 0) digits.insert(digits.begin(), '1');
  }
  std::string ip = digits.substr(0, digits.size() - 3);
  std::string dp = digits.substr(digits.size() - 3);
  while (ip.size() > 1 && ip[0] == '0') ip.erase(0, 1);
  while (!dp.empty() && dp.back() == '0') dp.pop_back();
  if (ip == "0" && dp.empty()) return u"0";
  std::string s = (negative ? "-" : "") + ip + (dp.empty() ? "" : "." + dp);
  return std::u16string(s.begin(), s.end());
}

void CheckNumberText(double v) {
  if (!std::isfinite(v)) return;
  std::u16string text;
  try {
    text = FormatCoordinate(v);
  } catch (const EMathError&) {
    FUZZ_CHECK(std::fabs(v) > 1e35, "FormatCoordinate failed on an ordinary value");
    return;
  }
  if (!MatchesNumberText(text)) {
    std::fprintf(stderr, "value %.17g\n", v);
    DumpText("text", text);
    FUZZ_CHECK(false, "number text does not match its grammar");
  }
  const double back = ParseDecimal(Ascii(text));
  const double a = std::fabs(v);
  if (a <= 0x1p119) {
    const double slack = 0.0005 + a * 4e-15;
    if (!(std::fabs(back - v) <= slack)) {
      std::fprintf(stderr, "value %.17g reads back as %.17g\n", v, back);
      FUZZ_CHECK(false, "number text does not read back within 0.0005");
    }
  }
  // Above 10^11 the conversion's noise (two units of the 16th significant
  // digit) reaches a thousandth: only the read-back check applies there.
  if (a >= 1e11) return;

  // Exact decimal digits of the value, far enough to decide the rounding.
  char buf[128];
  const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 60);
  FUZZ_CHECK(res.ec == std::errc(), "to_chars failed");
  const std::string exact(buf, res.ptr);
  const std::size_t point = exact.find('.');
  const std::string kept_int = exact.substr(0, point);
  const std::string kept_dec = exact.substr(point + 1, 3);
  const std::string tail = exact.substr(point + 4);
  const bool negative = v < 0;
  const bool exact_half = tail[0] == '5' && tail.find_first_not_of('0', 1) == std::string::npos;
  const double t = ParseDecimal("0." + tail);  // the tail as a fraction of a thousandth
  const int e = a > 0 ? static_cast<int>(std::floor(std::log10(a))) : -400;
  const double band = 1.5 * std::max(2.0 * std::pow(10.0, e - 12), 1e-15);
  const std::u16string down = RoundedText(negative, kept_int, kept_dec, false);
  // The second step on its own: the three-decimal text of the value cut
  // after its third decimal, with blanks and control characters around it.
  {
    std::string three = (negative ? "-" : "") + kept_int + "." + kept_dec;
    std::u16string padded = u" \t" + std::u16string(three.begin(), three.end()) + u"\r ";
    StripNumberZeros(padded);
    if (padded != down) {
      DumpText("stripped", padded);
      DumpText("expected", down);
      FUZZ_CHECK(false, "StripNumberZeros does not give the number text");
    }
  }
  const std::u16string up = RoundedText(negative, kept_int, kept_dec, true);
  bool ok;
  if (exact_half) {
    ok = text == up;
  } else if (std::fabs(t - 0.5) > band) {
    ok = text == (t > 0.5 ? up : down);
  } else {
    ok = text == up || text == down;
  }
  if (!ok) {
    std::fprintf(stderr, "value %.17g exact %s\n", v, exact.c_str());
    DumpText("text", text);
    DumpText("rounded down", down);
    DumpText("rounded up", up);
    FUZZ_CHECK(false, "number text is not the value rounded to thousandths, halves away from zero");
  }
}

struct Run {
  std::size_t length = 0;  // characters of the run
  bool converts = false;
  bool overflows = false;
  bool exact = false;      // nearest double required
  double value = 0;
};

Run ReadRun(std::u16string_view examined) {
  Run r;
  while (r.length < examined.size() && InRunSet(examined[r.length])) ++r.length;
  const std::u16string_view run = examined.substr(0, r.length);
  std::size_t i = 0;
  bool negative = false;
  if (i < run.size() && (run[i] == u'+' || run[i] == u'-')) negative = run[i++] == u'-';
  std::string int_digits, frac_digits;
  while (i < run.size() && IsDigit(run[i])) int_digits += static_cast<char>(run[i++]);
  bool point = false;
  if (i < run.size() && run[i] == u'.') {
    point = true;
    ++i;
    while (i < run.size() && IsDigit(run[i])) frac_digits += static_cast<char>(run[i++]);
  }
  r.converts = i == run.size() && (point || !int_digits.empty() || !frac_digits.empty());
  const std::string all = int_digits + frac_digits;
  const std::size_t first_nonzero = all.find_first_not_of('0');
  const std::size_t significant = first_nonzero == std::string::npos ? 0 : all.size() - first_nonzero;
  r.exact = significant <= 15 && frac_digits.size() <= 31;
  const std::size_t int_nonzero = int_digits.find_first_not_of('0');
  r.overflows = int_nonzero != std::string::npos && int_digits.size() - int_nonzero > 309;
  const std::string text = (int_digits.empty() ? "0" : int_digits) + "." +
                           (frac_digits.empty() ? "0" : frac_digits);
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) v = r.overflows ? HUGE_VAL : 0.0;
  r.value = negative ? -v : v;
  return r;
}

bool Close(double got, double want) {
  if (got == want) return true;
  return std::fabs(got - want) <= 1e-12 * std::fabs(want) + 1e-300;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  double offset;
  std::memcpy(&offset, data, sizeof offset);
  const char16_t letter = u"GXY"[data[8] % 3];
  const std::u16string line = UnitsFromBytes(data + 9, size - 9);

  CheckNumberText(offset);

  const std::size_t pos = line.find(letter);
  double value;
  try {
    value = ReadAddressValue(letter, line);
  } catch (const EOverflow&) {
    FUZZ_CHECK(pos != std::u16string::npos && ReadRun(std::u16string_view(line).substr(pos + 1, 255)).overflows,
               "EOverflow for a number within the double range");
    return 0;
  }
  MessageList messages;
  if (pos == std::u16string::npos) {
    FUZZ_CHECK(value == NoValue, "no letter, but not NoValue");
    FUZZ_CHECK(ShiftAddressValue(letter, line, offset, messages) == line,
               "no letter, but the line changed");
    FUZZ_CHECK(messages.empty(), "no letter, but a message");
    return 0;
  }
  const std::u16string_view examined = std::u16string_view(line).substr(pos + 1, 255);
  const Run run = ReadRun(examined);
  FUZZ_CHECK(!run.overflows, "a number beyond the double range read without EOverflow");
  if (run.exact ? value != run.value : !Close(value, run.value)) {
    DumpText("line", line);
    std::fprintf(stderr, "read %.17g, expected %.17g\n", value, run.value);
    FUZZ_CHECK(false, "ReadAddressValue misreads the run");
  }

  if (!std::isfinite(offset)) return 0;
  CheckNumberText(value + offset);
  std::u16string shifted;
  try {
    shifted = ShiftAddressValue(letter, line, offset, messages);
  } catch (const EMathError&) {
    FUZZ_CHECK(!std::isfinite(value + offset) || std::fabs(value + offset) > 1e35,
               "ShiftAddressValue failed on an ordinary sum");
    return 0;
  }
  FUZZ_CHECK(messages.size() == (run.converts ? 0u : 1u),
             "conversion message not shown exactly when the run does not convert");
  if (!run.converts) {
    FUZZ_CHECK(messages.back() == u"Error during convert Number:" + line,
               "wrong conversion message");
  }
  const std::u16string number = FormatCoordinate(value + offset);
  const std::size_t head = pos + 1;
  const std::u16string rest = line.substr(head + run.length);
  // Characters beyond the examined part may be kept or dropped.
  const std::u16string short_rest = std::u16string(examined.substr(run.length));
  const bool ok = shifted.compare(0, head, line, 0, head) == 0 &&
                  shifted.compare(head, number.size(), number) == 0 &&
                  (shifted.substr(head + number.size()) == rest ||
                   shifted.substr(head + number.size()) == short_rest);
  if (!ok) {
    DumpText("line", line);
    DumpText("shifted", shifted);
    DumpText("number", number);
    FUZZ_CHECK(false, "shifted line is not head + number text + rest");
  }
  // The result buffer may hold the very line that is shifted.
  std::u16string reused = u"<" + line + u">";
  ShiftAddressValue(letter, std::u16string_view(reused).substr(1, line.size()), offset,
                                  messages, reused);
  FUZZ_CHECK(reused == shifted, "shifting a line held in the result buffer gives another line");
  return 0;
}
