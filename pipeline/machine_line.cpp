#include "pipeline/machine_line.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "nc/nc_line.h"
#include "nc/number_run.h"

namespace ncreloc::machine {
namespace {

bool ScaleUp(Wide& m, int by) {
  for (; by > 0; --by) {
    if (m > kMantissaLimit || m < -kMantissaLimit) return false;
    m *= 10;
  }
  return true;
}

}  // namespace

// a + b, exactly, with the larger of the two scales; false beyond the range.
bool Add(const Decimal& a, const Decimal& b, Decimal& sum) {
  const int scale = std::max(a.scale, b.scale);
  Wide ma = a.mantissa, mb = b.mantissa;
  if (!ScaleUp(ma, scale - a.scale) || !ScaleUp(mb, scale - b.scale)) return false;
  sum = {ma + mb, scale};
  return sum.mantissa <= kMantissaLimit * 10 && sum.mantissa >= -kMantissaLimit * 10;
}

Decimal Negated(Decimal d) {
  d.mantissa = -d.mantissa;
  return d;
}

namespace {

// The digits of m, least significant first; at least `min_digits` of them.
// Coordinates fit in 64 bits, where dividing costs a fraction of 128.
template <class Unsigned>
int Digits(Unsigned m, int min_digits, char16_t* digits) {
  int n = 0;
  while (m > 0 || n < min_digits) {
    digits[n++] = static_cast<char16_t>(u'0' + static_cast<int>(m % 10));
    m /= 10;
  }
  return n;
}

}  // namespace

NumberText Format(Decimal d) {
  NumberText out;
  const bool negative = d.mantissa < 0;
  const unsigned __int128 magnitude =
      negative ? -static_cast<unsigned __int128>(d.mantissa) : static_cast<unsigned __int128>(d.mantissa);
  char16_t digits[48];
  int n = magnitude <= UINT64_MAX ? Digits(static_cast<std::uint64_t>(magnitude), d.scale + 1, digits)
                                  : Digits(magnitude, d.scale + 1, digits);
  // Trailing zeros of the decimals go.
  int scale = d.scale, drop = 0;
  while (scale > 0 && digits[drop] == u'0') {
    ++drop;
    --scale;
  }
  out.decimals = scale;
  if (magnitude == 0) {
    out.units[out.size++] = u'0';
    out.decimals = 0;
    return out;
  }
  // Without the dropped zeros, the digits start at `drop`.
  for (int k = drop; k < n; ++k) digits[k - drop] = digits[k];
  n -= drop;
  if (negative) out.units[out.size++] = u'-';
  for (int k = n - 1; k >= 0; --k) {
    out.units[out.size++] = digits[k];
    if (k == scale && k > 0) out.units[out.size++] = u'.';
  }
  return out;
}

double ToDouble(const Decimal& d) {
  const NumberText text = Format(d);
  char ascii[64];
  std::size_t n = 0;
  for (const char16_t c : text.View()) ascii[n++] = static_cast<char>(c);
  double value = 0.0;
  std::from_chars(ascii, ascii + n, value);
  return value;
}

namespace {

constexpr bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The number behind a letter from `p`; moves `p` behind what it read.
bool ReadNumber(const char16_t*& p, const char16_t* end, Word& w, const char16_t* line) {
  while (p < end && IsBlank(*p)) ++p;
  w.begin = static_cast<std::size_t>(p - line);
  bool negative = false;
  if (p < end && (*p == u'-' || *p == u'+')) {
    negative = *p == u'-';
    ++p;
    while (p < end && IsBlank(*p)) ++p;
  }
  Wide m = 0;
  int digits = 0, scale = 0;
  bool exact = true;
  auto take = [&](char16_t c) {
    if (m < kMantissaLimit) m = m * 10 + (c - u'0');
    else exact = false;
    ++digits;
  };
  while (p < end && IsDigit(*p)) take(*p++);
  if (p < end && *p == u'.') {
    ++p;
    while (p < end && IsDigit(*p)) {
      take(*p++);
      ++scale;
    }
    if (p < end && *p == u'.') {
      while (p < end && (*p == u'.' || IsDigit(*p))) ++p;
      return false;
    }
  }
  if (digits == 0) return false;
  w.end = static_cast<std::size_t>(p - line);
  w.exact = exact && scale <= 40;
  w.value = {negative ? -m : m, scale};
  return true;
}

}  // namespace

// The nearest double to a number too long for exact arithmetic, from its
// characters (blanks left out); infinite beyond the range.
double LongValue(std::u16string_view line, const Word& w) {
  std::string ascii;
  for (std::size_t k = w.begin; k < w.end; ++k) {
    if (!IsBlank(line[k])) ascii += static_cast<char>(line[k]);
  }
  double value = 0.0;
  const char* first = ascii.data() + (!ascii.empty() && ascii[0] == '+' ? 1 : 0);
  const auto read = std::from_chars(first, ascii.data() + ascii.size(), value);
  if (read.ec == std::errc::result_out_of_range) {
    // Far below a thousandth reads as 0; far above, as no number at all.
    const bool tiny = ascii.find_first_of("123456789") != std::string::npos &&
                      ascii.find('.') != std::string::npos &&
                      ascii.find_first_of("123456789") > ascii.find('.');
    return tiny ? 0.0 : HUGE_VAL;
  }
  return value;
}

namespace {

double GValue(const Decimal& d) {
  const Wide m = d.mantissa < 0 ? -d.mantissa : d.mantissa;
  if (m <= (Wide{1} << 53) && d.scale <= kMaxExactDecimals) {
    const double magnitude = static_cast<double>(static_cast<long long>(m)) / kExactPowersOfTen[d.scale];
    return d.mantissa < 0 ? -magnitude : magnitude;
  }
  return ToDouble(d);
}

void RecordG(MachineLine& l, bool known, const Word& w, bool lower, std::u16string_view line) {
  const double g = !known ? HUGE_VAL : w.exact ? GValue(w.value) : LongValue(line, w);
  if (!std::isfinite(g)) {
    l.lost = true;
    l.motion = kOtherMotion;
    return;
  }
  auto motion = [&](int m) {
    l.motion = m;
    l.motion_lower = lower;
  };
  if (g == 0.0) motion(kRapid);
  else if (g == 1.0) motion(kFeed);
  else if (g == 2.0) motion(kArcCw);
  else if (g == 3.0) motion(kArcCcw);
  else if (g == 80.0) motion(kNoMotion);
  else if (g == 73.0 || g == 76.0 || (g >= 81.0 && g <= 89.0 && g == std::trunc(g))) {
    motion(kCycle);
    l.cycle = true;
  } else if (g == 33.0 || g == 33.1 || g == 38.2 || g == 38.3 || g == 38.4 || g == 38.5 ||
             g == 5.0 || g == 5.1 || g == 5.2) {
    motion(kOtherMotion);
  } else if (g == 90.0) {
    l.distance = 0;
  } else if (g == 91.0) {
    l.distance = 1;
    l.holds_g91 = true;
  } else if (g == 90.1) {
    l.centre = 0;
  } else if (g == 91.1) {
    l.centre = 1;
  } else if (g == 53.0) {
    l.machine = true;
  } else if (g >= 10.0) {
    const double whole = std::trunc(g);
    if (whole == 10.0 || whole == 28.0 || whole == 30.0 || whole == 51.0 || whole == 52.0 ||
        whole == 68.0 || whole == 92.0) {
      l.lost = true;
    }
  }
}

bool CallAt(const char16_t* p, const char16_t* end) {
  return static_cast<std::size_t>(end - p) >= kSubCall.size() &&
         std::u16string_view(p, kSubCall.size()) == kSubCall;
}

// With kWords false only what sets the modes and the call is read: the
// numbers behind X, Y, I and J hold no marked character, so passing over
// them one by one finds the same G words, comments and call.
template <bool kWords>
void ReadLineOf(std::u16string_view text, MachineLine& l) {
  l = MachineLine{};
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  for (const char16_t* p = begin; p < end;) {
    const char16_t c = *p;
    const char16_t upper = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    int letter = -1;
    switch (upper) {
      case u'X': letter = kX; break;
      case u'Y': letter = kY; break;
      case u'I': letter = kI; break;
      case u'J': letter = kJ; break;
      case u'G': letter = 4; break;
      default: break;
    }
    if (!kWords && letter >= 0 && letter != 4) {
      ++p;
      continue;
    }
    if (letter >= 0) {
      const std::size_t at = static_cast<std::size_t>(p - begin);
      ++p;
      Word w;
      const bool known = ReadNumber(p, end, w, begin);
      const bool lower = c != upper;
      if (letter == 4) {
        RecordG(l, known, w, lower, text);
        continue;
      }
      Word& slot = l.words[letter];
      if (++slot.count == 1) {
        w.count = 1;
        w.known = known;
        w.lower = lower;
        w.blanks = known && w.begin > at + 1;
        slot = w;
      } else {
        slot.known = false;  // a second word of the letter: no value
      }
      continue;
    }
    if (c == u'S' && CallAt(p, end)) {
      l.call = static_cast<std::size_t>(p - begin);
      return;
    }
    if (c == u'(') {
      for (++p; p < end && *p != u')'; ++p) {
        if (*p == u'S' && CallAt(p, end)) {
          l.call = static_cast<std::size_t>(p - begin);
          return;
        }
        if (*p == u'X' || *p == u'Y') l.comment_xy = true;
      }
      if (p < end) ++p;
      continue;
    }
    if (c == u';') {
      const std::size_t at = text.find(kSubCall, static_cast<std::size_t>(p - begin));
      const std::u16string_view comment = text.substr(static_cast<std::size_t>(p - begin), at);
      if (comment.find(u'X') != std::u16string_view::npos ||
          comment.find(u'Y') != std::u16string_view::npos) {
        l.comment_xy = true;
      }
      if (at != std::u16string_view::npos) l.call = at;
      return;
    }
    ++p;
  }
}

}  // namespace

void ReadLine(std::u16string_view text, MachineLine& l) { ReadLineOf<true>(text, l); }

void ReadModes(std::u16string_view text, MachineLine& l) { ReadLineOf<false>(text, l); }

Modes Apply(Modes m, const MachineLine& l) {
  if (l.motion >= 0) m.motion = static_cast<std::uint8_t>(l.motion);
  if (l.distance >= 0) m.relative = l.distance == 1;
  if (l.centre >= 0) m.centre_absolute = l.centre == 0;
  return m;
}

bool IsEmptyLine(std::u16string_view line) {
  for (const char16_t c : line) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

// The line may be a start point or a call's target: a rapid move under G90
// with one absolute X and one absolute Y of known value, nothing that moves
// the coordinate system or the machine by itself.
bool IsRapidXY(const MachineLine& l, const Modes& after) {
  return after.motion == kRapid && !after.relative && !l.holds_g91 && !l.machine && !l.lost &&
         !l.cycle && l.words[kX].count == 1 && l.words[kX].known && l.words[kX].exact &&
         l.words[kY].count == 1 && l.words[kY].known && l.words[kY].exact;
}

}  // namespace ncreloc::machine
