// What the check remembers of a body it has run, so that a pocket called
// from a hundred places need not be read a hundred times.
//
// A body none of whose lines calls, sets a mode (distance, arc centres, G53)
// or loses the machine, whose X and Y words stand on the same lines in both
// programs, all of known value, is regular.  From a regular start (both
// origins known, G90, G91.1) such a body moves both machines to origin +
// word on every line, so where the origins' difference keeps every line's
// difference well inside the tolerance, running it once more would only
// find every line the same; where it does not, it is run.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "check/line_words.h"
#include "check/machine.h"

namespace ncreloc::tool_path {

// A body's runs so far.  A body is summarised on a run from a regular start
// that has already run once, or that the main program calls more than once:
// running a body once more costs as much as summarising it, so a body run
// once is never summarised.
enum class BodyRuns : std::uint8_t {
  NotRun,         // not run yet
  NotRunCalledOnce,  // not run yet; the main program calls it once
  SummariseNext,  // summarise on the next run from a regular start
  Irregular,      // holds what a summary cannot tell
  Summarised,     // its summary is kept (Body::summary)
};

// A definition's body in the program, and what its runs tell.
struct Body {
  int first;  // the line after SUBBEGIN
  int last;   // the SUBEND line, or the line count
  BodyRuns runs = BodyRuns::NotRun;
  int summary = -1;  // where runs == Summarised: its place among the summaries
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

  bool Add(const Word& b, const Word& a, bool compared) {
    if (b.state != a.state || b.state == WordState::Unknown) return false;
    if (b.state == WordState::None) {
      if (compared && !any) start_compared = true;
      return true;
    }
    const double difference = b.value - a.value;
    const double magnitude = std::fabs(b.value) + std::fabs(a.value);
    if (!any) {
      low = high = difference;
      any = true;
    } else {
      low = std::min(low, difference);
      high = std::max(high, difference);
    }
    reach = std::max(reach, magnitude);
    last_b = b.value;
    last_a = a.value;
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
  bool Agrees(Axis origin_b, Axis origin_a) const {
    // Lines before the body's first word of the axis compare where the
    // machines stand at the call, as the run would.
    if (start_compared && Compare(origin_b, origin_a) != Match::Same) return false;
    if (!any) return true;
    const double offset = origin_b.value - origin_a.value;
    const double worst = std::max(std::fabs(offset + low), std::fabs(offset + high));
    const double magnitudes =
        std::fabs(origin_b.value) + std::fabs(origin_a.value) + reach + worst + kTolerance;
    constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;
    // False for infinities and NaN too: those bodies are run.
    return worst + 32 * kUnit * magnitudes <= kTolerance;
  }

  // As Machine::Run moves the axis from these origins on the body's last words.
  void MoveToEnd(Axis& b, Axis& a) const {
    if (!any) return;
    b = {b.value + last_b, true};
    a = {a.value + last_a, true};
  }
};

struct BodySummary {
  AxisSummary x, y;
  long long lines = 0;  // lines run
  bool regular = true;

  // Takes in one line the body ran, in both programs.
  void Add(const LineWords& wb, const LineWords& wa) {
    ++lines;
    if (!regular) return;
    if (wb.call != kNoCall || wa.call != kNoCall || wb.distance != Mode::Unchanged ||
        wa.distance != Mode::Unchanged || wb.centre != Mode::Unchanged ||
        wa.centre != Mode::Unchanged || wb.machine || wa.machine || wb.lost || wa.lost) {
      regular = false;
      return;
    }
    const bool compared = wb.HoldsXY() || wa.HoldsXY();
    regular = x.Add(wb.x(), wa.x(), compared) && y.Add(wb.y(), wa.y(), compared);
  }

  // Where every line of the body would be found the same from where the two
  // machines stand, moves both to where the body ends and returns true.
  bool SkipsAgreeing(Machine& b, Machine& a) const {
    if (!x.Agrees(b.x, a.x) || !y.Agrees(b.y, a.y)) return false;
    x.MoveToEnd(b.x, a.x);
    y.MoveToEnd(b.y, a.y);
    return true;
  }
};

}  // namespace ncreloc::tool_path
