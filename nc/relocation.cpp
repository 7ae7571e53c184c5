// Subroutine relocation in two passes over the NC program.
//
// Definition pass: each subroutine body (SUBBEGIN name ... SUBEND) is
// rewritten relative to its first rapid move with X and Y, which becomes
// G0 X0 Y0; that move's X and Y are the subroutine's starting point.
// Call-site pass: in the main program (the lines before the first SUBBEGIN),
// the rapid move two lines above each SUBCALL is moved by the called
// subroutine's starting point, so that the machine ends up where it did
// before the bodies were made relative.
//
// Both passes only read lines that no earlier move has touched: the search
// for a starting point looks ahead of the body's moves, and a call's target
// lies above the call and in the main program, where no body is.  So the
// passes are worked out first (PlanRelocation) and the moves made after
// (ApplyRelocation), in the same order, with the same messages and errors
// as if each move had been made where the pass met it.
#include "nc/relocation.h"

#include <string>
#include <string_view>

#include "base/texts.h"
#include "nc/nc_line.h"
#include "nc/sub_table.h"
#include "nc/xy_shift.h"
#include "text/line_list.h"
#include "text/text_codec.h"

namespace ncreloc {
namespace {

// Whether a line kept as `bytes` may be a `keyword` line or, with `calls`,
// hold a call; false only where it certainly is neither.
bool MayBeKeywordLineOrCall(std::string_view bytes, std::u16string_view keyword, bool calls) {
  if (!bytes.empty() && ByteMayBeginKeyword(static_cast<unsigned char>(bytes.front()),
                                            keyword.front())) {
    return true;
  }
  return calls && bytes.find(kSubCallBytes) != std::string_view::npos;
}

// Returns false, with the plan's stop message set, when a definition has no
// starting point.  `body_calls` (null: not asked) tells whether a body holds
// a call.
bool PlanDefinitions(const LineList& lines, RelocationPlan& plan, SubTable& table,
                     bool* body_calls) {
  const int count = lines.Count();
  // Each view below has its own decoding room, as long as it is in use.
  std::u16string line_text, other_text, call_text;
  for (int i = 0; i < count; ++i) {
    const std::u16string_view line = lines.Get(i, line_text);
    if (!IsSubBeginLine(line)) continue;
    // Lines outside a definition stay as they are; the question comes at the
    // first definition, before any line changes.
    plan.asks = true;
    const std::u16string_view name = SubroutineName(line.substr(kSubBegin.size()));

    // The starting point must lie inside this definition.  Taking one from a
    // later definition would move this subroutine's calls by a stranger's
    // offset, so a body without one stops the whole relocation.
    int start = i + 1;
    std::u16string_view start_line;
    for (;; ++start) {
      if (start >= count) {
        plan.end.messages.push_back(kNoRapidMoveText);
        return false;
      }
      start_line = lines.Get(start, other_text);
      if (IsSubEndLine(start_line) || IsSubBeginLine(start_line)) {
        plan.end.messages.push_back(kNoRapidMoveText);
        return false;
      }
      if (IsStartingPointMove(start_line)) break;
    }
    const double off_x = ReadAddressValue(u'X', start_line);
    const double off_y = ReadAddressValue(u'Y', start_line);
    table.Add(name, off_x, off_y);
    plan.begins.push_back(i);
    // The body runs from the starting point to the next SUBEND line; a
    // SUBBEGIN line inside it is a body line like any other.
    // One pass over the body: each line is read once, tested for SUBEND
    // and, as asked, searched for a call.
    if (body_calls != nullptr) {
      for (int k = i + 1; k <= start && !*body_calls; ++k) *body_calls = HoldsSubCall(lines.Get(k, call_text));
    }
    int end = start + 1;
    for (; end < count; ++end) {
      // Most body lines are neither a SUBEND line nor a call, which their
      // bytes, where the list keeps them, tell without decoding the line.
      if (lines.HoldsBytes() &&
          !MayBeKeywordLineOrCall(lines.Bytes(end), kSubEnd, body_calls != nullptr && !*body_calls)) {
        continue;
      }
      const std::u16string_view body_line = lines.Get(end, other_text);
      if (IsSubEndLine(body_line)) break;
      if (body_calls != nullptr && !*body_calls) *body_calls = HoldsSubCall(body_line);
    }
    plan.shifts.push_back({start, end, -off_x, -off_y});
    i = end;  // the SUBEND line itself, or the end of the program
  }
  return true;
}

// Returns false, with the plan's stop message set, when a call cannot be
// compensated.
bool PlanCalls(const LineList& lines, RelocationPlan& plan, SubTable& table,
               std::vector<int>& calls) {
  const int count = lines.Count();
  std::u16string line_text, target_text;
  for (int i = 0; i < count; ++i) {
    // Most lines of the main program are neither a SUBBEGIN line nor a
    // call, which their bytes, where the list keeps them, tell without
    // decoding the line.
    if (lines.HoldsBytes() && !MayBeKeywordLineOrCall(lines.Bytes(i), kSubBegin, true)) continue;
    const std::u16string_view line = lines.Get(i, line_text);
    // The main program ends at the first definition; calls inside
    // subroutine bodies are left as they are.
    if (IsSubBeginLine(line)) break;
    const std::size_t keyword = line.find(kSubCall);
    if (keyword == std::u16string_view::npos) continue;

    const Subroutine* sub = table.Find(SubroutineName(line.substr(keyword + kSubCall.size())));
    if (sub == nullptr) {
      plan.end.messages.push_back(kUnknownSubroutineText);
      return false;
    }
    // The machine is brought to the subroutine's starting point by the rapid
    // move two lines above the call.
    const int target = i - 2;
    if (target < 0 || !IsRapidMove(lines.Get(target, target_text))) {
      plan.end.messages.push_back(kNoRapidMoveText);
      return false;
    }
    plan.shifts.push_back({target, target + 1, sub->offset_x, sub->offset_y, true});
    ++calls[static_cast<std::size_t>(sub - &table.Entry(1))];
    plan.called.push_back(static_cast<int>(sub - &table.Entry(1)));
  }
  return true;
}

}  // namespace

RelocationPlan PlanRelocation(const LineList& lines, bool find_run_once) {
  RelocationPlan plan;
  SubTable table;
  bool body_calls = !find_run_once;
  try {
    if (PlanDefinitions(lines, plan, table, find_run_once ? &body_calls : nullptr) &&
        table.Count() > 0) {
      // Calls of the main program per definition: a body that one call runs
      // and no body calls runs once.
      std::vector<int> calls(static_cast<std::size_t>(table.Count()), 0);
      if (PlanCalls(lines, plan, table, calls) && !body_calls) {
        for (std::size_t d = 0; d < calls.size(); ++d) {
          plan.shifts[d].run_once = calls[d] == 1;
        }
      }
    }
  } catch (...) {
    // A number beyond range in a line the passes read: the moves planned so
    // far are still made, then the error ends the relocation.
    plan.end.error = std::current_exception();
  }
  plan.subroutines = table.TakeEntries();
  return plan;
}

namespace {

// `write` is null for a trial that changes nothing.
Relocation MakeMoves(const LineList& lines, LineList* write, const RelocationPlan& plan,
                     const MovedLines& moved) {
  Relocation result;
  result.asks = plan.asks;
  try {
    XYShifter shifter(result.messages);
    std::u16string scratch;
    for (const ShiftRange& range : plan.shifts) {
      const ShiftOffset dx(range.dx);
      const ShiftOffset dy(range.dy);
      for (int i = range.first; i < range.end; ++i) {
        if (!moved.empty() && moved[static_cast<std::size_t>(i)]) continue;
        std::u16string_view shifted;
        // A line with neither letter comes back unchanged: no need to copy it.
        if (shifter.Shift(lines.Get(i, scratch), dx, dy, shifted) && write != nullptr) {
          write->Put(i, shifted);
        }
      }
    }
  } catch (...) {
    result.error = std::current_exception();
    return result;
  }
  if (!plan.end.messages.empty()) {
    result.messages.insert(result.messages.end(), plan.end.messages.begin(), plan.end.messages.end());
  } else if (plan.end.error) {
    result.error = plan.end.error;
  } else {
    result.count = static_cast<int>(plan.subroutines.size());
  }
  return result;
}

}  // namespace

Relocation ApplyRelocation(LineList& lines, const RelocationPlan& plan, const MovedLines& moved) {
  return MakeMoves(lines, &lines, plan, moved);
}

Relocation TryRelocation(const LineList& lines, const RelocationPlan& plan,
                         const MovedLines& moved) {
  return MakeMoves(lines, nullptr, plan, moved);
}

bool HasDefinition(const LineList& lines) {
  const int count = lines.Count();
  std::u16string scratch;
  for (int i = 0; i < count; ++i) {
    if (IsSubBeginLine(lines.Get(i, scratch))) return true;
  }
  return false;
}

Relocation RelocateSubroutines(LineList& lines) {
  return ApplyRelocation(lines, PlanRelocation(lines));
}

}  // namespace ncreloc
