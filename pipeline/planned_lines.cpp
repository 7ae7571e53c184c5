#include "pipeline/planned_lines.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/errors.h"
#include "base/texts.h"
#include "pipeline/lines_ahead.h"
#include "text/line_list.h"

namespace ncreloc {

PlannedLines::PlannedLines(LineList& lines, const RelocationPlan& plan, bool move_ahead)
    : lines_(lines), move_ahead_(move_ahead) {
  // Bodies come in the order of the file and call targets in the main
  // program above them, in the order of the calls: the targets first, then
  // the bodies, are in the order of the file.  No two moves share a line.
  moves_.reserve(plan.shifts.size());
  const std::size_t bodies = plan.subroutines.size() < plan.shifts.size() ? plan.subroutines.size()
                                                                           : plan.shifts.size();
  const auto add = [&](const ShiftRange& range) {
    moves_.push_back({range.first, range.end, range.dx, range.dy, range.run_once});
  };
  for (std::size_t k = bodies; k < plan.shifts.size(); ++k) add(plan.shifts[k]);
  for (std::size_t k = 0; k < bodies; ++k) add(plan.shifts[k]);
  const auto by_first = [](const Move& a, const Move& b) { return a.first < b.first; };
  if (!std::is_sorted(moves_.begin(), moves_.end(), by_first)) {
    std::sort(moves_.begin(), moves_.end(), by_first);
  }
  if (move_ahead_) moved_.assign(static_cast<std::size_t>(lines.Count()), false);
  by_block_.resize(static_cast<std::size_t>(lines.Count() / kBlock) + 2);
  std::size_t k = 0;
  for (std::size_t b = 0; b < by_block_.size(); ++b) {
    while (k < moves_.size() && moves_[k].first < static_cast<long long>(b) * kBlock) ++k;
    by_block_[b] = k;
  }
}

// The last move that starts at or before line i; moves_.size() when none does.
std::size_t PlannedLines::Locate(int i) const {
  const auto holds = [&](std::size_t k) {
    return moves_[k].first <= i && (k + 1 == moves_.size() || i < moves_[k + 1].first);
  };
  // The check reads on from the line it read last, within a move or into
  // the next one; only a call or its return jumps.
  if (last_ < moves_.size() && holds(last_)) return last_;
  if (last_ + 1 < moves_.size() && holds(last_ + 1)) return last_ + 1;
  if (i < moves_.front().first) return moves_.size();
  const std::size_t b = static_cast<std::size_t>(i / kBlock);
  auto it = std::upper_bound(moves_.begin() + static_cast<std::ptrdiff_t>(by_block_[b]),
                             moves_.begin() + static_cast<std::ptrdiff_t>(by_block_[b + 1]), i,
                             [](int index, const Move& m) { return index < m.first; });
  return static_cast<std::size_t>(it - moves_.begin()) - 1;
}

int PlannedLines::Count() const { return lines_.Count(); }

int PlannedLines::LoadedLines::Count() const { return owner_.lines_.Count(); }

std::u16string_view PlannedLines::LoadedLines::Line(int i) {
  owner_.loaded_line_ = -1;
  owner_.loaded_text_ = owner_.lines_.Get(i, owner_.loaded_scratch_);
  owner_.loaded_line_ = i;
  return owner_.loaded_text_;
}

void PlannedLines::MovePending() {
  // The view of the pending line's new text stays valid until the shifter
  // works out another line, and putting it touches no other line's text.
  // A line that stays as it is is not put back: its view may already hold
  // the next line's text.
  if (!pending_same_) lines_.Put(pending_, pending_text_);
  moved_[static_cast<std::size_t>(pending_)] = true;
  pending_ = -1;
}

std::u16string_view PlannedLines::Line(int i) {
  if (pending_ >= 0 && pending_ != i) MovePending();
  if (move_ahead_ && moved_[static_cast<std::size_t>(i)]) {
    // Its text as loaded is gone: never compare against a guess.
    throw std::logic_error(kCheckAskedAgainText);
  }
  // A line read through Loaded() last is as loaded still: a line changes
  // only when it is moved, and it is moved only once the check has gone on
  // from it, after which it is never asked for again.
  const std::u16string_view loaded = i == loaded_line_ ? loaded_text_ : lines_.Get(i, scratch_);
  bool may_move = false;
  const std::u16string_view line = Relocated(i, loaded, may_move);
  // A line moved already was refused above.
  if (move_ahead_ && may_move) {
    pending_ = i;
    pending_text_ = line;
    pending_same_ = line.data() == loaded.data();
  }
  return line;
}

std::u16string_view PlannedLines::Relocated(int i, std::u16string_view loaded,
                                            bool& may_move) {
  may_move = false;
  if (moves_.empty()) return loaded;
  last_ = Locate(i);
  if (last_ == moves_.size() || i >= moves_[last_].end) return loaded;
  const Move& move = moves_[last_];
  if (prepared_ != last_) {
    // The offsets are prepared once per move, not once per line.
    dx_ = ShiftOffset(move.dx);
    dy_ = ShiftOffset(move.dy);
    prepared_ = last_;
  }
  messages_.clear();
  std::u16string_view shifted;
  const bool changes = shifter_.Shift(loaded, dx_, dy_, shifted);
  // A line with neither X nor Y stays as it is; run once, it is done with
  // all the same once the check goes on, so the relocation need not read it.
  may_move = move.run_once && messages_.empty();
  return changes ? shifted : loaded;
}

namespace {

// The second core relocates the long runs of lines only (see LinesAhead):
// it is started where a subroutine body is at least this long.
constexpr int kLongBody = 1 << 15;

bool UseTwoCores(const RelocationPlan& plan, CheckCores cores) {
  switch (cores) {
    case CheckCores::One: return false;
    case CheckCores::Two:
    case CheckCores::TwoForEveryLine: return true;
    case CheckCores::Auto: break;
  }
  const bool long_body = std::any_of(plan.shifts.begin(), plan.shifts.end(), [](const ShiftRange& r) {
    return r.end - r.first >= kLongBody;
  });
  return long_body && std::thread::hardware_concurrency() >= 2;
}

// Raises what reading the lines raises; EMathError ends the check with that
// error.
void Check(ProgramLines& before, ProgramLines& after, const RelocationPlan& plan,
           int count, PlannedCheck& check) {
  try {
    // A plan that ended normally knows where every definition and call
    // stands; a partial one leaves the check to find them itself.
    if (plan.EndsNormally()) {
      ProgramLayout layout;
      const std::size_t definitions = plan.subroutines.size();
      for (std::size_t d = 0; d < definitions; ++d) {
        layout.definitions.push_back(
            {plan.subroutines[d].name, plan.begins[d] + 1, plan.shifts[d].end});
      }
      for (std::size_t k = definitions; k < plan.shifts.size(); ++k) {
        layout.targets.push_back(plan.shifts[k].first);
      }
      layout.main_end = definitions > 0 ? plan.begins[0] : count;
      layout.called = plan.called;
      check.result = CheckToolPath(before, after, layout);
    } else {
      check.result = CheckToolPath(before, after);
    }
  } catch (const EMathError&) {
    check.error = std::current_exception();
  }
}

}  // namespace

PlannedCheck CheckPlannedRelocation(LineList& lines, const RelocationPlan& plan,
                                    bool move_ahead, CheckCores cores) {
  PlannedCheck check;
  if (UseTwoCores(plan, cores)) {
    std::optional<LinesAhead> ahead;
    try {
      ahead.emplace(lines, plan, move_ahead, cores == CheckCores::TwoForEveryLine);
    } catch (const std::system_error&) {
      // No thread to be had: the check relocates the lines itself.
    }
    if (ahead) {
      Check(ahead->Before(), ahead->After(), plan, lines.Count(), check);
      check.moved = ahead->Finish();
      return check;
    }
  }
  PlannedLines planned(lines, plan, move_ahead);
  Check(planned.Loaded(), planned, plan, lines.Count(), check);
  // The line the check ended on stays as loaded: a refusal names it as it was.
  check.moved = planned.Moved();
  return check;
}

}  // namespace ncreloc
