// Reading one line as the tool-path check's machine reads it: the X, Y, I
// and J words with their values, the modes the line sets and where a call
// starts.  The rules are at the top of check/tool_path_check.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ncreloc::tool_path {

inline constexpr std::size_t kNoCall = static_cast<std::size_t>(-1);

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

// Reads the line into `w`, one pass and no allocation.
void ReadLine(std::u16string_view text, LineWords& w);

// Both versions of a changed line in one pass, for the common case where
// they differ only inside the numbers of position and G words: the text
// between the marked characters is compared instead of searched again.
// False (the words half read) for anything else, which ReadLine then reads.
bool ReadChangedLine(std::u16string_view before, std::u16string_view after, LineWords& wb,
                     LineWords& wa);

}  // namespace ncreloc::tool_path
