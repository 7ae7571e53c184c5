// The check's machine: where it stands on X and Y (a position, or unknown),
// the distance and arc-centre modes it holds, and how a line moves it from
// an origin.  One machine runs the program before the relocation, another
// the program after it.
#pragma once

#include <cmath>

#include "check/line_words.h"

namespace ncreloc::tool_path {

// Two positions closer than this are the same place.
inline constexpr double kTolerance = 0.001 + 1e-9;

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

inline Match Compare(Axis b, Axis a) {
  if (!b.known || !a.known) return Match::Unknown;
  return std::fabs(b.value - a.value) <= kTolerance ? Match::Same : Match::Differs;
}

inline Match Worse(Match m, Match n) { return m > n ? m : n; }

}  // namespace ncreloc::tool_path
