// One line as the machine reads it, for the relocation as the machine reads
// the program: the X, Y, I and J words with where their numbers stand and
// how they are written, the G codes of the modes, and numbers in exact
// decimal arithmetic.  The rules are at the top of pipeline/machine_reading.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ncreloc::machine {

using Wide = __int128;

// Mantissas stay below this, so that aligning two of them cannot overflow.
constexpr Wide kMantissaLimit = static_cast<Wide>(1000000000000000000LL) * 1000000000000000000LL;

// A number as written: mantissa / 10^scale.
struct Decimal {
  Wide mantissa = 0;
  int scale = 0;
};

// The number text: trailing zeros and a trailing point dropped, never -0.
struct NumberText {
  char16_t units[64];
  int size = 0;
  int decimals = 0;  // kept
  std::u16string_view View() const { return {units, static_cast<std::size_t>(size)}; }
};

enum Motion : std::uint8_t { kNoMotion, kRapid, kFeed, kArcCw, kArcCcw, kCycle, kOtherMotion };

struct Modes {
  std::uint8_t motion = kNoMotion;
  bool relative = false;         // G91
  bool centre_absolute = false;  // G90.1

  int Code() const { return motion * 4 + (relative ? 2 : 0) + (centre_absolute ? 1 : 0); }
  static Modes FromCode(int code) {
    Modes m;
    m.motion = static_cast<std::uint8_t>(code / 4);
    m.relative = (code & 2) != 0;
    m.centre_absolute = (code & 1) != 0;
    return m;
  }
};

constexpr int kModeCodes = 7 * 4;

enum Letter : std::uint8_t { kX, kY, kI, kJ };

struct Word {
  int count = 0;       // words of this letter on the line
  bool known = false;  // the only word has a number of known value
  bool exact = true;   // short enough to be shifted exactly
  bool lower = false;
  bool blanks = false;  // blanks or tabs between the letter and its number
  std::size_t begin = 0, end = 0;  // the number: sign to last digit
  Decimal value;
};

struct MachineLine {
  Word words[4];
  int motion = -1;            // the line's last motion word, -1: none
  bool motion_lower = false;  // written as a lower-case g
  int distance = -1;          // 0: G90, 1: G91 (the later one)
  int centre = -1;            // 0: G90.1, 1: G91.1
  bool holds_g91 = false;
  bool machine = false;   // G53
  bool lost = false;      // G10, G28, G30, G51, G52, G68, G92, or a G of unknown value
  bool cycle = false;     // a canned cycle
  bool comment_xy = false;  // a comment holds an upper-case X or Y
  std::size_t call = std::u16string_view::npos;

  bool HoldsXY() const { return words[kX].count > 0 || words[kY].count > 0; }
};

// a + b, exactly, with the larger of the two scales; false beyond the range.
bool Add(const Decimal& a, const Decimal& b, Decimal& sum);

Decimal Negated(Decimal d);

NumberText Format(Decimal d);

double ToDouble(const Decimal& d);

// The nearest double to a number too long for exact arithmetic, from its
// characters (blanks left out); infinite beyond the range.
double LongValue(std::u16string_view line, const Word& w);

// Reads the line: its words and its modes.
void ReadLine(std::u16string_view text, MachineLine& l);

// Reads only what sets the modes, and where a call starts.
void ReadModes(std::u16string_view text, MachineLine& l);

Modes Apply(Modes m, const MachineLine& l);

bool IsEmptyLine(std::u16string_view line);

// The line may be a start point or a call's target: a rapid move under G90
// with one absolute X and one absolute Y of known value, nothing that moves
// the coordinate system or the machine by itself.
bool IsRapidXY(const MachineLine& l, const Modes& after);

}  // namespace ncreloc::machine
