// The tool-path check runs the program before and after the relocation side
// by side through this machine model and compares where the machine goes.
//
// Reading a line
//   Text from "(" to the next ")" (or the end of the line) and from ";" to
//   the end of the line is comment; a comment ends a word.  A word is a
//   letter in either case, optional blanks (spaces, tabs), then a number:
//   optional sign, optional blanks, digits with at most one decimal point.
//   A letter followed by anything else (#1, [..], <name>, another letter,
//   nothing) has no known value.  Two X words (or two Y, I, J words) in one
//   line: that value is unknown.  Other characters are no words.  In a line
//   holding SUBCALL (case-sensitive, anywhere, as the relocation finds calls)
//   only the text before SUBCALL is read; SUBBEGIN and SUBEND lines (also a
//   SUBBEGIN line inside a body) are not run.
// State of each machine
//   It starts at X0 Y0 (known), in G90 (absolute distances) and G91.1
//   (arc centres relative to the start).  Modes hold for the rest of the run,
//   also when set inside a subroutine.  X and Y are tracked per axis as a
//   machine position or unknown.  An absolute word puts its axis at origin +
//   value (unknown when the origin is), a G91 word adds to the position
//   (unknown stays unknown), a word on a G53 line is a machine position that
//   no origin moves.  Under G90.1 the I and J words are arc centres at
//   origin + value.  A word of unknown value makes its axis unknown.  G10,
//   G28, G30, G51, G52, G68, G92 (any decimals) and a G word of unknown value
//   make both axes unknown after the line.  G90, G91, G90.1, G91.1 and G53
//   are these exact values; where a line holds two, the later one counts.
// Running
//   The main program (the lines before the first SUBBEGIN line) runs from its
//   first line.  A call line runs its own words, then the body of the first
//   definition of the name (names compared as the relocation compares them;
//   the body is the lines after SUBBEGIN up to the next SUBEND or the end)
//   with the origin where the machine then stands (an unknown axis stays
//   unknown in the body).  Calls inside bodies run the same way up to 16
//   levels.  A call that cannot be followed (no such definition, deeper,
//   recursive) leaves both axes unknown after it.  So that a program whose
//   subroutines call each other in wide trees cannot make the run explode,
//   the lines run below the first call level are limited to 64 per program
//   line plus 2^22; a nested call beyond that cannot be followed either.
// Comparing
//   Every line that runs and holds an X or Y word (or, under G90.1, an I or
//   J word) is compared, a call line after its own words; except the rapid
//   move two lines above each call of the main program, the one line meant
//   to go elsewhere.  Its X and Y positions after the line (and, under G90.1,
//   the arc centre's written coordinates) must agree within 0.001 + 1e-9.
//   A position unknown in either program (X, Y or, under G90.1, the arc
//   centre) is accepted only on a line the relocation left byte for byte as
//   it was, and only where on that axis both runs stand on the same known
//   origin (the main program, or a body whose origin did not move), or, for
//   X and Y, where the line's own word on that axis is incremental (G91, no
//   G53 on the line).  This holds for every unknown position of a compared
//   line, whether or not the line has a word on that axis: inside a moved
//   body the same text of unknown value puts the machine somewhere else.
//   The first line that fails, in
//   the order the machine runs the lines, is reported; a line that both
//   differs and cannot be known counts as differing.  Call names are read
//   from each program; where the two call different bodies, the call line
//   cannot be checked.
// Bodies run again
//   A pocket called from a hundred places would be read a hundred times.  A
//   body whose lines neither call, set a mode nor lose the machine, and
//   whose X and Y words stand on the same lines in both programs with known
//   values, moves each machine to origin + word on every line when it starts
//   from known origins in G90 and G91.1.  Such a body is summarised (per
//   axis the least and largest difference of the two programs' words) on a
//   run after its first, or on its first where the main program calls it
//   more than once; a later call from a regular start whose origins keep
//   every line's difference inside the tolerance, with room for every
//   rounding of the run, moves both machines to where the body ends without
//   reading it.  Anything else, and every call where the margin is not
//   certain, is run line by line, so the verdict and the line it names are
//   those of running every call.
#include "nc/tool_path_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "base/integer_text.h"
#include "base/simd.h"
#include "base/texts.h"
#include "nc/nc_line.h"
#include "nc/number_run.h"
#include "nc/sub_table.h"

namespace ncreloc {
namespace {


constexpr std::size_t kNoCall = static_cast<std::size_t>(-1);
constexpr int kMaxCallLevels = 16;
constexpr double kTolerance = 0.001 + 1e-9;

// ---------------------------------------------------------------- reading

enum class WordState : std::uint8_t { None, Known, Unknown };

struct Word {
  WordState state = WordState::None;
  double value = 0.0;

  void Record(bool known, double v) {
    if (state == WordState::None && known) {
      state = WordState::Known;
      value = v;
    } else {
      state = WordState::Unknown;  // no value, or a second word of the letter
    }
  }
};

enum class Mode : std::uint8_t { Unchanged, Absolute, Relative };

// The position words a line can hold, in the order of the reader's classes.
enum Axis4 : std::uint8_t { kWordX, kWordY, kWordI, kWordJ };

struct LineWords {
  Word words[4];                    // X, Y, I, J
  Mode distance = Mode::Unchanged;  // G90 / G91
  Mode centre = Mode::Unchanged;    // G90.1 / G91.1
  bool machine = false;             // G53: X and Y are machine positions
  bool lost = false;                // the machine goes somewhere the text does not tell
  std::size_t call = kNoCall;       // where SUBCALL starts

  const Word& x() const { return words[kWordX]; }
  const Word& y() const { return words[kWordY]; }
  const Word& i() const { return words[kWordI]; }
  const Word& j() const { return words[kWordJ]; }
  bool HoldsXY() const { return x().state != WordState::None || y().state != WordState::None; }
  bool HoldsIJ() const { return i().state != WordState::None || j().state != WordState::None; }
};

constexpr bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool CallStartsAt(const char16_t* p, const char16_t* end) {
  return static_cast<std::size_t>(end - p) >= kSubCall.size() &&
         std::u16string_view(p, kSubCall.size()) == kSubCall;
}

// The nearest double to a digit run (digits and at most one point) of any
// length, without heap.  Beyond 780 significant digits the rest only tells
// whether the value lies above the digits kept, which a trailing 1 keeps for
// the rounding: halfway points between doubles have fewer digits.  False
// when the value is beyond the double range.
bool ReadLongNumber(const char16_t* run, const char16_t* end, double& value) {
  constexpr std::size_t kKept = 780;
  char text[kKept + 32];
  std::size_t n = 0;
  text[n++] = '0';
  text[n++] = '.';
  long long exponent = 0;  // value = 0.<digits> * 10^exponent
  bool point = false, significant = false, dropped = false;
  for (const char16_t* p = run; p < end; ++p) {
    const char16_t c = *p;
    if (c == u'.') {
      point = true;
      continue;
    }
    if (!significant && c == u'0') {
      if (point) --exponent;
      continue;
    }
    significant = true;
    if (!point) ++exponent;
    if (n < kKept + 2) text[n++] = static_cast<char>(c);
    else if (c != u'0') dropped = true;
  }
  if (!significant) {
    value = 0.0;
    return true;
  }
  if (dropped) text[n++] = '1';
  text[n++] = 'e';
  const auto written = std::to_chars(text + n, text + sizeof text, exponent);
  const auto read = std::from_chars(text, written.ptr, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Far below a thousandth: as good as 0 for every comparison here.
    if (exponent < 0) {
      value = 0.0;
      return true;
    }
    return false;
  }
  return read.ec == std::errc() && read.ptr == written.ptr;
}

// Reads the number of a word from `p` (just behind the letter) and moves `p`
// behind what it read.  False when no number of known value follows.
[[gnu::always_inline]] inline bool ReadNumber(const char16_t*& p, const char16_t* end, double& value) {
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end) {
    // Without a branch on the sign, which is as often there as not.
    negative = *p == u'-';
    p += negative || *p == u'+';
    while (p < end && IsBlank(*p)) ++p;
  }
  const char16_t* const run = p;
  std::uint64_t mantissa = 0;  // wraps only past 19 digits, which go the long way
  unsigned digit;
  while (p < end && (digit = static_cast<unsigned>(*p) - u'0') <= 9) {
    mantissa = mantissa * 10 + digit;
    ++p;
  }
  const char16_t* const point = p;
  std::ptrdiff_t decimals = 0;
  if (p < end && *p == u'.') {
    ++p;
    while (p < end && (digit = static_cast<unsigned>(*p) - u'0') <= 9) {
      mantissa = mantissa * 10 + digit;
      ++p;
    }
    decimals = p - point - 1;
    if (p < end && *p == u'.') {
      // A second point: no number, whatever digits and points follow.
      while (p < end && (*p == u'.' || IsDigit(*p))) ++p;
      return false;
    }
  }
  const std::ptrdiff_t digits = (point - run) + decimals;
  if (digits == 0) return false;
  // Both numbers are exact doubles, so one division rounds correctly.
  if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && decimals <= kMaxExactDecimals) {
    value = static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
  } else if (!ReadLongNumber(run, p, value)) {
    return false;
  }
  value *= negative ? -1.0 : 1.0;  // exact
  return true;
}

void RecordG(LineWords& w, bool known, double g) {
  if (!known) {
    w.lost = true;
    return;
  }
  if (g < 10.0) return;  // the moves G0..G3 and most of what a line holds
  if (g == 90.0) w.distance = Mode::Absolute;
  else if (g == 91.0) w.distance = Mode::Relative;
  else if (g == 90.1) w.centre = Mode::Absolute;
  else if (g == 91.1) w.centre = Mode::Relative;
  else if (g == 53.0) w.machine = true;
  else {
    // Coordinate systems set, reference points, scaling and rotation: the
    // machine stands where the text alone does not tell.
    const double whole = std::trunc(g);
    if (whole == 10.0 || whole == 28.0 || whole == 30.0 || whole == 51.0 || whole == 52.0 ||
        whole == 68.0 || whole == 92.0) {
      w.lost = true;
    }
  }
}

// What a character means to the reader: the position words first, in the
// order of LineWords::words.  Letters other than X, Y, I, J and G, digits and
// blanks outside a word hold nothing the model needs.
enum CharClass : std::uint8_t { kX = 1, kY, kI, kJ, kG, kS, kOpen, kSemicolon };

constexpr auto kCharClasses = [] {
  std::array<std::uint8_t, 128> t{};
  t['X'] = t['x'] = kX;
  t['Y'] = t['y'] = kY;
  t['I'] = t['i'] = kI;
  t['J'] = t['j'] = kJ;
  t['G'] = t['g'] = kG;
  t['S'] = kS;  // a call keyword may start here
  t['('] = kOpen;
  t[';'] = kSemicolon;
  return t;
}();

// The first character at or after `p` that the reader has to look at: a
// letter of a position word, an S, "(" or ";".  Most of a plain line (block
// numbers, feeds, blanks) is passed over eight units at a time.
inline const char16_t* NextMarked(const char16_t* p, const char16_t* end, const char16_t* begin) {
#if NCRELOC_SSE2
  const __m128i fold = _mm_set1_epi16(0x20);
  const __m128i x = _mm_set1_epi16(u'x'), y = _mm_set1_epi16(u'y'), i = _mm_set1_epi16(u'i'),
                j = _mm_set1_epi16(u'j'), g = _mm_set1_epi16(u'g'), s = _mm_set1_epi16(u'S'),
                open = _mm_set1_epi16(u'('), semicolon = _mm_set1_epi16(u';');
  auto marks = [&](const char16_t* at) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i lower = _mm_or_si128(units, fold);
    const __m128i letters = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(lower, x), _mm_cmpeq_epi16(lower, y)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(lower, i), _mm_cmpeq_epi16(lower, j)),
                     _mm_cmpeq_epi16(lower, g)));
    const __m128i others = _mm_or_si128(
        _mm_cmpeq_epi16(units, s),
        _mm_or_si128(_mm_cmpeq_epi16(units, open), _mm_cmpeq_epi16(units, semicolon)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letters, others)));
  };
  for (; end - p >= 8; p += 8) {
    if (const unsigned m = marks(p); m != 0) return p + CountTrailingZeros(m) / 2;
  }
  if (p < end && end - begin >= 8) {
    // The last units, read as the end of an eight-unit block that starts
    // inside the line; marks before `p` are dropped.
    const char16_t* const block = end - 8;
    const unsigned m = marks(block) >> (2 * (p - block));
    return m != 0 ? p + CountTrailingZeros(m) / 2 : end;
  }
#else
  (void)begin;
#endif
  for (; p < end; ++p) {
    if (*p < 128 && kCharClasses[*p] != 0) return p;
  }
  return end;
}

// One pass over the line, no allocation.
void ReadLine(std::u16string_view text, LineWords& w) {
  w = LineWords{};
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const char16_t* p = begin;
  for (;;) {
    p = NextMarked(p, end, begin);
    if (p == end) return;
    const unsigned cls = kCharClasses[*p];
    if (cls <= kG) {
      ++p;
      double value = 0.0;
      const bool known = ReadNumber(p, end, value);
      if (cls == kG) RecordG(w, known, value);
      else w.words[cls - kX].Record(known, value);
      continue;
    }
    if (cls == kS) {
      if (CallStartsAt(p, end)) {
        w.call = static_cast<std::size_t>(p - begin);
        return;
      }
      ++p;
    } else if (cls == kOpen) {
      // A call keyword inside a comment is a call all the same.
      for (++p; p < end && *p != u')'; ++p) {
        if (*p == u'S' && CallStartsAt(p, end)) {
          w.call = static_cast<std::size_t>(p - begin);
          return;
        }
      }
      if (p < end) ++p;
    } else {  // ';'
      const std::size_t at = text.find(kSubCall, static_cast<std::size_t>(p - begin));
      if (at != std::u16string_view::npos) w.call = at;
      return;
    }
  }
}

// The few units between two words, compared without a library call.
inline bool SameUnits(const char16_t* a, const char16_t* b, std::size_t count) {
  for (; count >= 4; count -= 4, a += 4, b += 4) {
    std::uint64_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x != y) return false;
  }
  for (; count > 0; --count, ++a, ++b) {
    if (*a != *b) return false;
  }
  return true;
}

// Both versions of a changed line in one pass, for the common case where
// they differ only inside the numbers of position and G words: the text
// between the marked characters is compared instead of searched again.
// False (the words half read) for anything else, which ReadLine then reads.
bool ReadChangedLine(std::u16string_view before, std::u16string_view after, LineWords& wb,
                     LineWords& wa) {
  wb = LineWords{};
  wa = LineWords{};
  const char16_t* const begin_b = before.data();
  const char16_t* const end_b = begin_b + before.size();
  const char16_t* pa = after.data();
  const char16_t* const end_a = pa + after.size();
  for (const char16_t* pb = begin_b;;) {
    const char16_t* const mark = NextMarked(pb, end_b, begin_b);
    const std::size_t plain = static_cast<std::size_t>(mark - pb);
    if (static_cast<std::size_t>(end_a - pa) < plain || !SameUnits(pb, pa, plain)) return false;
    pa += plain;
    pb = mark;
    if (pb == end_b) return pa == end_a;
    if (pa == end_a || *pa != *pb) return false;
    const unsigned cls = kCharClasses[*pb];
    if (cls > kG) return false;  // comments and calls
    ++pb;
    ++pa;
    double vb = 0.0, va = 0.0;
    const bool kb = ReadNumber(pb, end_b, vb);
    const bool ka = ReadNumber(pa, end_a, va);
    if (cls == kG) {
      RecordG(wb, kb, vb);
      RecordG(wa, ka, va);
    } else {
      wb.words[cls - kX].Record(kb, vb);
      wa.words[cls - kX].Record(ka, va);
    }
  }
}

// ---------------------------------------------------------------- running

struct Axis {
  double value = 0.0;
  bool known = true;
};

struct Origin {
  Axis x, y;
};

struct Machine {
  Axis x, y;
  bool relative = false;         // G91
  bool centre_absolute = false;  // G90.1
  Axis centre_x, centre_y;       // of the last line, under G90.1

  void Run(const LineWords& w, const Origin& origin) {
    if (w.distance != Mode::Unchanged) relative = w.distance == Mode::Relative;
    if (w.centre != Mode::Unchanged) centre_absolute = w.centre == Mode::Absolute;
    Move(x, origin.x, w.x(), w.machine);
    Move(y, origin.y, w.y(), w.machine);
    if (centre_absolute) {
      centre_x = Centre(origin.x, w.i());
      centre_y = Centre(origin.y, w.j());
    }
    if (w.lost) x.known = y.known = false;
  }

  void Lose() { x.known = y.known = false; }

 private:
  void Move(Axis& position, Axis origin, const Word& word, bool machine) const {
    switch (word.state) {
      case WordState::None: return;
      case WordState::Unknown: position.known = false; return;
      case WordState::Known: break;
    }
    if (machine) position = {word.value, true};
    else if (relative) position.value += word.value;
    else position = {origin.value + word.value, origin.known};
  }
  static Axis Centre(Axis origin, const Word& word) {
    if (word.state != WordState::Known) return {0.0, false};
    return {origin.value + word.value, origin.known};
  }
};

enum class Match { Same, Unknown, Differs };

Match Compare(Axis b, Axis a) {
  if (!b.known || !a.known) return Match::Unknown;
  return std::fabs(b.value - a.value) <= kTolerance ? Match::Same : Match::Differs;
}

Match Worse(Match m, Match n) { return m > n ? m : n; }

struct Body {
  int first;  // the line after SUBBEGIN
  int last;   // the SUBEND line, or the line count
  // What the runs so far tell about the body: one of the Memo states, or
  // 1 + the place of its summary.
  int memo = 0;
};

// A body's runs so far.  A body is summarised on a run from a regular start
// (both origins known, G90, G91.1) that has already run once, or that the
// main program calls more than once: running a body once more costs as much
// as summarising it, so a body run once is never summarised.
enum Memo : int {
  kFirstRun = 0,     // not run yet
  kCalledOnce = -1,  // not run yet; the main program calls it once
  kSummarise = -2,   // summarise on the next run from a regular start
  kIrregular = -3,   // holds what a summary cannot tell (see BodySummary)
};

// What one axis of a regular body does, independent of the origins it is
// run from: every position the body moves this axis to is origin + word,
// in each program.
struct AxisSummary {
  double low = 0.0, high = 0.0;  // the least and largest difference of the two words
  double reach = 0.0;            // the largest sum of the two words' magnitudes
  double last_b = 0.0, last_a = 0.0;  // the last words, where the machine ends
  bool any = false;                   // the body holds a word of this axis
  bool start_compared = false;        // a compared line comes before the first
};

// A body none of whose lines calls, sets a mode (distance, arc centres, G53)
// or loses the machine, whose X and Y words stand on the same lines in both
// programs, all of known value.  From a regular start such a body moves both
// machines to origin + word on every line, so where the origins' difference
// keeps every line's difference well inside the tolerance, running it once
// more would only find every line the same; where it does not, it is run.
struct BodySummary {
  AxisSummary x, y;
  long long lines = 0;  // lines run
  bool regular = true;
};

class Run {
 public:
  Run(const ProgramLines& before, const ProgramLines& after, RepeatedBodies repeated)
      : before_(before),
        after_(after),
        budget_(64LL * before.Count() + (1LL << 22)),
        remember_(repeated == RepeatedBodies::Remembered) {}

  ToolPathResult Check(const ProgramLayout* layout) {
    const int main_end = layout != nullptr ? TakeLayout(*layout) : FindDefinitions();
    RunLines(0, main_end, Origin{}, Origin{}, 0);
    return result_;
  }

 private:
  // Definitions and bodies as the relocation finds them; the targets of the
  // main program's calls, which the relocation moves on purpose.
  int TakeLayout(const ProgramLayout& layout) {
    bodies_.reserve(layout.definitions.size());
    for (const ProgramLayout::Definition& d : layout.definitions) {
      bodies_.push_back({d.first, d.last});
    }
    targets_ = layout.targets;
    called_ = layout.called;
    // A body the main program calls twice or more is summarised on its
    // first run already.
    if (remember_ && called_.size() == targets_.size()) {
      for (const int d : called_) {
        if (d < 0 || static_cast<std::size_t>(d) >= bodies_.size()) continue;
        int& memo = bodies_[static_cast<std::size_t>(d)].memo;
        memo = memo == kFirstRun ? kCalledOnce : kSummarise;
      }
    }
    // The names are looked up only for calls the relocation did not
    // resolve: in bodies, or changed by the move.
    unindexed_ = &layout;
    return layout.main_end;
  }

  NameIndex& Names() {
    if (unindexed_ != nullptr) {
      names_.Reserve(unindexed_->definitions.size());
      int position = 0;
      for (const ProgramLayout::Definition& d : unindexed_->definitions) {
        names_.Add(d.name, position++);
      }
      unindexed_ = nullptr;
    }
    return names_;
  }

  int FindDefinitions() {
    const int count = before_.Count();
    int main_end = count;
    bool in_body = false;
    for (int i = 0; i < count; ++i) {
      const std::u16string_view line = before_.Line(i);
      if (in_body) {
        if (IsSubEndLine(line)) {
          bodies_.back().last = i;
          in_body = false;
        }
        continue;
      }
      if (IsSubBeginLine(line)) {
        if (main_end == count) main_end = i;
        names_.Add(SubroutineName(line.substr(kSubBegin.size())), static_cast<int>(bodies_.size()));
        bodies_.push_back({i + 1, count});
        in_body = true;
      } else if (main_end == count && i >= 2 &&
                 line.find(kSubCall) != std::u16string_view::npos) {
        targets_.push_back(i - 2);
      }
    }
    return main_end;
  }

  // The definition the call names in one program, or -1.
  int Definition(std::u16string_view line, std::size_t call) {
    return Names().Find(SubroutineName(line.substr(call + kSubCall.size())));
  }

  // The definition the relocation found for the main program's call on
  // line i, whose name follows `call`; -1 when it did not resolve this one.
  int CalledAt(int i, std::size_t next_target, std::u16string_view line, std::size_t call) const {
    if (called_.size() != targets_.size()) return -1;
    // The call's target is the line two above it, at most two targets back.
    std::size_t k = next_target;
    while (k > 0 && targets_[k - 1] >= i - 2) --k;
    if (k == targets_.size() || targets_[k] != i - 2) return -1;
    // The relocation took the name behind the first SUBCALL of the line.
    if (line.find(kSubCall) != call) return -1;
    return called_[k];
  }

  // Both runs stand on the same known origin on this axis.
  static bool SameOrigin(Axis b, Axis a) { return Compare(b, a) == Match::Same; }

  // The line's own word on this axis adds to where the machine stands (G91,
  // no G53 on the line) in both runs.  The line is the same in both.
  bool Incremental(const LineWords& w, Axis4 axis) const {
    return w.words[axis].state != WordState::None && !w.machine && machine_b_.relative &&
           machine_a_.relative;
  }

  // An unknown position that `accepted` excuses counts as the same.
  static Match Judge(Match m, bool accepted) {
    return m == Match::Unknown && accepted ? Match::Same : m;
  }

  bool Fail(ToolPathVerdict verdict, int line) {
    result_ = {verdict, line};
    return false;
  }

  // Runs lines [first, last) at call level `level`; false once a line
  // failed.  With `summary`, also tells what the lines do (see BodySummary).
  bool RunLines(int first, int last, const Origin& origin_b, const Origin& origin_a, int level,
                BodySummary* summary = nullptr) {
    std::size_t next_target = 0;
    for (int i = first; i < last; ++i) {
      const std::u16string_view b = before_.Line(i);
      if (IsSubBeginLine(b) || IsSubEndLine(b)) continue;
      const std::u16string_view a = after_.Line(i);
      const bool changed = b.size() != a.size() ||
                           (b.data() != a.data() &&
                            std::memcmp(b.data(), a.data(), b.size() * sizeof(char16_t)) != 0);
      if (!changed) {
        ReadLine(b, words_b_);
      } else if (!ReadChangedLine(b, a, words_b_, words_a_)) {
        ReadLine(b, words_b_);
        ReadLine(a, words_a_);
      }
      const LineWords& wa = changed ? words_a_ : words_b_;
      if (level >= 2) --budget_;

      machine_b_.Run(words_b_, origin_b);
      machine_a_.Run(wa, origin_a);
      if (summary != nullptr) Summarise(*summary, words_b_, wa);

      bool exempt = false;
      if (level == 0) {
        while (next_target < targets_.size() && targets_[next_target] < i) ++next_target;
        exempt = next_target < targets_.size() && targets_[next_target] == i;
      }
      if (!exempt) {
        // An unknown position is the same in both programs only where the
        // same text runs from the same place: the line left as it was, and
        // on that axis either the same origin or a word that only adds to
        // where the machine stands.  Inside a body whose origin moved, the
        // same text puts the machine somewhere else.
        const bool same_x = !changed && SameOrigin(origin_b.x, origin_a.x);
        const bool same_y = !changed && SameOrigin(origin_b.y, origin_a.y);
        Match m = Match::Same;
        if (words_b_.HoldsXY() || wa.HoldsXY()) {
          m = Worse(Judge(Compare(machine_b_.x, machine_a_.x),
                          same_x || (!changed && Incremental(words_b_, kWordX))),
                    Judge(Compare(machine_b_.y, machine_a_.y),
                          same_y || (!changed && Incremental(words_b_, kWordY))));
        }
        if ((machine_b_.centre_absolute || machine_a_.centre_absolute) &&
            (words_b_.HoldsIJ() || wa.HoldsIJ())) {
          const bool both = machine_b_.centre_absolute && machine_a_.centre_absolute;
          if (words_b_.i().state != WordState::None || wa.i().state != WordState::None) {
            m = Worse(m, both ? Judge(Compare(machine_b_.centre_x, machine_a_.centre_x), same_x)
                              : Match::Unknown);
          }
          if (words_b_.j().state != WordState::None || wa.j().state != WordState::None) {
            m = Worse(m, both ? Judge(Compare(machine_b_.centre_y, machine_a_.centre_y), same_y)
                              : Match::Unknown);
          }
        }
        if (m == Match::Differs) return Fail(ToolPathVerdict::Differs, i);
        if (m == Match::Unknown) return Fail(ToolPathVerdict::Unknown, i);
      }

      if (words_b_.call == kNoCall && wa.call == kNoCall) continue;
      // `b` and `a` stay valid up to here: nothing has read another line.
      int definition = -2;
      if (words_b_.call != kNoCall) {
        definition = level == 0 ? CalledAt(i, next_target, b, words_b_.call) : -1;
        if (definition < 0) definition = Definition(b, words_b_.call);
      }
      if (changed && ((wa.call == kNoCall ? -2 : Definition(a, wa.call)) != definition ||
                      (definition < 0 && wa.call != kNoCall && words_b_.call != kNoCall &&
                       SubroutineName(b.substr(words_b_.call + kSubCall.size())) !=
                           SubroutineName(a.substr(wa.call + kSubCall.size()))))) {
        // The relocated program would run another body, or call another
        // name that no definition bears (a name holding X or Y was
        // shifted): what follows cannot be compared line by line.
        return Fail(ToolPathVerdict::Unknown, i);
      }
      const int inner = level + 1;
      const bool follow = definition >= 0 && inner <= kMaxCallLevels &&
                          (inner < 2 || budget_ > 0) && !IsActive(definition);
      if (!follow) {
        machine_b_.Lose();
        machine_a_.Lose();
        continue;
      }
      if (!RunBody(definition, inner)) return false;
    }
    return true;
  }

  // Runs the body of `definition` from where both machines stand, or, where
  // its summary shows that every line would agree, moves both machines to
  // where it ends.
  bool RunBody(int definition, int level) {
    Body& body = bodies_[static_cast<std::size_t>(definition)];
    const bool regular = remember_ && RegularStart();
    if (regular && body.memo > 0 &&
        SkipsAgreeing(summaries_[static_cast<std::size_t>(body.memo - 1)], level)) {
      return true;
    }
    BodySummary summary;
    const bool summarise = regular && body.memo == kSummarise;
    if (body.memo == kFirstRun || body.memo == kCalledOnce) body.memo = kSummarise;
    active_.push_back(definition);
    if (!RunLines(body.first, body.last, Origin{machine_b_.x, machine_b_.y},
                  Origin{machine_a_.x, machine_a_.y}, level, summarise ? &summary : nullptr)) {
      return false;
    }
    active_.pop_back();
    if (summarise) {
      if (summary.regular) {
        summaries_.push_back(summary);
        body.memo = static_cast<int>(summaries_.size());
      } else {
        body.memo = kIrregular;
      }
    }
    return true;
  }

  // Both origins known, absolute distances and relative arc centres in both.
  bool RegularStart() const {
    return machine_b_.x.known && machine_b_.y.known && machine_a_.x.known &&
           machine_a_.y.known && !machine_b_.relative && !machine_a_.relative &&
           !machine_b_.centre_absolute && !machine_a_.centre_absolute;
  }

  static void Summarise(BodySummary& s, const LineWords& wb, const LineWords& wa) {
    ++s.lines;
    if (!s.regular) return;
    if (wb.call != kNoCall || wa.call != kNoCall || wb.distance != Mode::Unchanged ||
        wa.distance != Mode::Unchanged || wb.centre != Mode::Unchanged ||
        wa.centre != Mode::Unchanged || wb.machine || wa.machine || wb.lost || wa.lost) {
      s.regular = false;
      return;
    }
    const bool compared = wb.HoldsXY() || wa.HoldsXY();
    s.regular = SummariseAxis(s.x, wb.x(), wa.x(), compared) &&
                SummariseAxis(s.y, wb.y(), wa.y(), compared);
  }

  static bool SummariseAxis(AxisSummary& s, const Word& b, const Word& a, bool compared) {
    if (b.state != a.state || b.state == WordState::Unknown) return false;
    if (b.state == WordState::None) {
      if (compared && !s.any) s.start_compared = true;
      return true;
    }
    const double difference = b.value - a.value;
    const double reach = std::fabs(b.value) + std::fabs(a.value);
    if (!s.any) {
      s.low = s.high = difference;
      s.any = true;
    } else {
      s.low = std::min(s.low, difference);
      s.high = std::max(s.high, difference);
    }
    s.reach = std::max(s.reach, reach);
    s.last_b = b.value;
    s.last_a = a.value;
    return true;
  }

  // Where every line of the body would be found the same from here, moves
  // both machines to where the body ends and returns true.
  bool SkipsAgreeing(const BodySummary& s, int level) {
    if (!AxisAgrees(s.x, machine_b_.x, machine_a_.x) ||
        !AxisAgrees(s.y, machine_b_.y, machine_a_.y)) {
      return false;
    }
    // As Machine::Run moves them from these origins on the body's last words.
    if (s.x.any) {
      machine_b_.x = {machine_b_.x.value + s.x.last_b, true};
      machine_a_.x = {machine_a_.x.value + s.x.last_a, true};
    }
    if (s.y.any) {
      machine_b_.y = {machine_b_.y.value + s.y.last_b, true};
      machine_a_.y = {machine_a_.y.value + s.y.last_a, true};
    }
    if (level >= 2) budget_ -= s.lines;
    return true;
  }

  // On each line the run compares |(ob + b) - (oa + a)| with the tolerance,
  // rounded three times (two sums, a difference); the bound here is rounded
  // three times too (ob - oa, the summary's b - a, their sum).  Each
  // rounding is at most u (half a unit in the last place) times the
  // magnitudes involved, so each side lies within 3u of them from the exact
  // (ob - oa) + (b - a), the two within 6u of each other.  The summary
  // decides only where every line stays inside the tolerance with 32u of
  // them to spare.
  static bool AxisAgrees(const AxisSummary& s, Axis origin_b, Axis origin_a) {
    // Lines before the body's first word of the axis compare where the
    // machines stand at the call, as the run would.
    if (s.start_compared && Compare(origin_b, origin_a) != Match::Same) return false;
    if (!s.any) return true;
    const double offset = origin_b.value - origin_a.value;
    const double worst = std::max(std::fabs(offset + s.low), std::fabs(offset + s.high));
    const double magnitudes =
        std::fabs(origin_b.value) + std::fabs(origin_a.value) + s.reach + worst + kTolerance;
    constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;
    // False for infinities and NaN too: those bodies are run.
    return worst + 32 * kUnit * magnitudes <= kTolerance;
  }
  bool IsActive(int definition) const {
    for (const int d : active_) {
      if (d == definition) return true;
    }
    return false;
  }

  const ProgramLines& before_;
  const ProgramLines& after_;
  std::vector<Body> bodies_;  // in the order of the file
  std::vector<BodySummary> summaries_;
  NameIndex names_;           // the first body of each name
  // The layout whose names are not in `names_` yet.
  const ProgramLayout* unindexed_ = nullptr;
  std::span<const int> called_;  // per target: the body its call runs
  std::vector<int> targets_;   // ascending
  std::vector<int> active_;    // the definitions being run, outermost first
  long long budget_;           // lines still to run below the first call level
  bool remember_;              // bodies run again may be summarised
  LineWords words_b_, words_a_;
  Machine machine_b_, machine_a_;
  ToolPathResult result_;
};

}  // namespace

ToolPathResult CheckToolPath(const ProgramLines& before, const ProgramLines& after,
                             RepeatedBodies repeated) {
  // One object for both: nothing changed, and one view at a time is all it gives.
  if (&before == &after) return {};
  return Run(before, after, repeated).Check(nullptr);
}

ToolPathResult CheckToolPath(const ProgramLines& before, const ProgramLines& after,
                             const ProgramLayout& layout, RepeatedBodies repeated) {
  if (&before == &after) return {};
  return Run(before, after, repeated).Check(&layout);
}

ToolPathLineWords ReadToolPathLine(std::u16string_view line) {
  LineWords w;
  ReadLine(line, w);
  ToolPathLineWords out;
  for (int k = 0; k < 4; ++k) {
    out.state[k] = static_cast<int>(w.words[k].state);
    out.value[k] = w.words[k].state == WordState::Known ? w.words[k].value : 0.0;
  }
  out.distance = w.distance == Mode::Unchanged ? 0 : w.distance == Mode::Absolute ? 1 : 2;
  out.machine = w.machine;
  out.lost = w.lost;
  out.call = w.call == kNoCall ? std::u16string_view::npos : w.call;
  return out;
}

std::u16string ToolPathMessage(const ToolPathResult& result, std::u16string_view line_before) {
  if (result.verdict == ToolPathVerdict::Same) return {};
  std::u16string text = result.verdict == ToolPathVerdict::Differs ? kToolPathDiffersText
                                                                    : kToolPathUnknownText;
  text += IntegerText(static_cast<long long>(result.line) + 1);
  text += u": ";
  // Characters are counted in UTF-16 code units, as for names (255) and
  // the examined part after an address letter.
  const std::u16string_view shown = line_before.substr(0, 200);
  text += shown;
  return text;
}

}  // namespace ncreloc
