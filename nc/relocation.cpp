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

#include <algorithm>
#include <limits>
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

// How many SUBBEGIN lines the program holds, at least as many as it has
// definitions: a million definitions are then planned into room taken once,
// not into vectors that grow to twice their size on the way.
std::size_t CountSubBeginLines(const LineList& lines) {
  std::u16string scratch;
  std::size_t n = 0;
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines.HoldsBytes() && !MayBeKeywordLineOrCall(lines.Bytes(i), kSubBegin, false)) continue;
    if (IsSubBeginLine(lines.Get(i, scratch))) ++n;
  }
  return n;
}

// Returns false, with the plan's stop message set, when a definition has no
// starting point.
bool PlanDefinitions(const LineList& lines, RelocationPlan& plan, SubTable& table) {
  const int count = lines.Count();
  const std::size_t definitions = CountSubBeginLines(lines);
  table.Reserve(definitions);
  plan.begins.reserve(definitions);
  plan.bodies.reserve(definitions);
  // Each view below has its own decoding room, as long as it is in use.
  std::u16string line_text, other_text;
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
    int end = start + 1;
    for (; end < count; ++end) {
      // Most body lines are no SUBEND line, which their bytes, where the
      // list keeps them, tell without decoding the line.
      if (lines.HoldsBytes() && !MayBeKeywordLineOrCall(lines.Bytes(end), kSubEnd, false)) continue;
      if (IsSubEndLine(lines.Get(end, other_text))) break;
    }
    plan.bodies.push_back({start, end});
    i = end;  // the SUBEND line itself, or the end of the program
  }
  return true;
}

// Returns false, with the plan's stop message set, when a call cannot be
// compensated.
bool PlanCalls(const LineList& lines, RelocationPlan& plan, SubTable& table) {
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
    plan.targets.push_back(target);
    plan.called.push_back(static_cast<int>(sub - &table.Entry(1)));
  }
  return true;
}

}  // namespace

RelocationPlan PlanRelocation(const LineList& lines) {
  RelocationPlan plan;
  SubTable table;
  try {
    if (PlanDefinitions(lines, plan, table) && table.Count() > 0) PlanCalls(lines, plan, table);
  } catch (...) {
    // A number beyond range in a line the passes read: the moves planned so
    // far are still made, then the error ends the relocation.
    plan.end.error = std::current_exception();
  }
  plan.subroutines = table.TakeEntries();
  // A million definitions and calls: kept through the check and the save,
  // at their size rather than the room their growth left.
  plan.subroutines.shrink_to_fit();
  plan.begins.shrink_to_fit();
  plan.bodies.shrink_to_fit();
  plan.targets.shrink_to_fit();
  plan.called.shrink_to_fit();
  return plan;
}

RelocatedLines::RelocatedLines(const LineList& lines, const RelocationPlan& plan)
    : plan_(plan),
      bodies_(plan.BodyCount()),
      targets_(plan.MoveCount() - bodies_),
      count_(plan.MoveCount()) {
  for (std::size_t k = 1; k < count_; ++k) {
    if (FirstOf(k - 1) < FirstOf(k)) continue;
    // Never so from PlanRelocation; sorted for any other plan all the same.
    std::vector<std::size_t> order(count_);
    for (std::size_t m = 0; m < count_; ++m) order[m] = m < targets_ ? bodies_ + m : m - targets_;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return plan_.Move(x).first < plan_.Move(y).first;
    });
    order_ = std::move(order);
    break;
  }
  by_block_.resize(static_cast<std::size_t>(lines.Count() / kBlock) + 2);
  std::size_t k = 0;
  for (std::size_t b = 0; b < by_block_.size(); ++b) {
    while (k < count_ && FirstOf(k) < static_cast<long long>(b) * kBlock) ++k;
    by_block_[b] = k;
  }
}

std::size_t RelocatedLines::Locate(int i) const {
  const auto holds = [&](std::size_t k) {
    return FirstOf(k) <= i && (k + 1 == count_ || i < FirstOf(k + 1));
  };
  // Lines are read on from the line read last, within a move or into the
  // next one; only a call or its return jumps.
  if (last_ < count_ && holds(last_)) return last_;
  if (last_ + 1 < count_ && holds(last_ + 1)) return last_ + 1;
  if (count_ == 0 || i < FirstOf(0)) return count_;
  const std::size_t b = static_cast<std::size_t>(i / kBlock);
  if (b + 1 >= by_block_.size()) return count_ - 1;
  // The first move from the block's on that starts after line i.
  std::size_t low = by_block_[b];
  std::size_t high = by_block_[b + 1];
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (i < FirstOf(mid)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low - 1;
}

std::u16string_view RelocatedLines::Relocated(int i, std::u16string_view loaded) {
  const std::size_t k = Locate(i);
  if (k == count_) return loaded;
  last_ = k;
  if (prepared_ == k ? i >= prepared_end_ : i >= MoveAt(k).end) return loaded;
  if (prepared_ != k) {
    const ShiftRange move = MoveAt(k);
    // The offsets are prepared once per move, not once per line.
    dx_ = ShiftOffset(move.dx);
    dy_ = ShiftOffset(move.dy);
    prepared_end_ = move.end;
    prepared_ = k;
  }
  std::u16string_view shifted;
  // A line with neither letter comes back as it is.
  return shifter_.Shift(loaded, dx_, dy_, shifted) ? shifted : loaded;
}

int RelocatedLines::NextEdited(int from) {
  // The move holding `from`, or the first one after it.
  std::size_t k = Locate(from);
  if (k == count_) {
    k = 0;
  } else if (from >= MoveAt(k).end) {
    ++k;
  }
  if (k == count_) return std::numeric_limits<int>::max();
  return from > FirstOf(k) ? from : FirstOf(k);
}

bool RelocatedLines::Replacement(int i, std::u16string_view loaded, std::u16string_view& text) {
  // The messages were shown when the moves were tried; the save only writes.
  messages_.clear();
  text = Relocated(i, loaded);
  return text.data() != loaded.data();
}

namespace {

// `write` is null for a trial that changes nothing.
Relocation MakeMoves(const LineList& lines, LineList* write, const RelocationPlan& plan) {
  Relocation result;
  result.asks = plan.asks;
  RelocatedLines relocated(lines, plan);
  try {
    std::u16string scratch;
    for (std::size_t k = 0; k < plan.MoveCount(); ++k) {
      const ShiftRange range = plan.Move(k);
      for (int i = range.first; i < range.end; ++i) {
        const std::u16string_view loaded = lines.Get(i, scratch);
        const std::u16string_view line = relocated.Relocated(i, loaded);
        if (line.data() != loaded.data() && write != nullptr) write->Put(i, line);
      }
    }
  } catch (...) {
    result.messages = std::move(relocated.Messages());
    result.error = std::current_exception();
    return result;
  }
  result.messages = std::move(relocated.Messages());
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

Relocation ApplyRelocation(LineList& lines, const RelocationPlan& plan) {
  return MakeMoves(lines, &lines, plan);
}

Relocation TryRelocation(const LineList& lines, const RelocationPlan& plan) {
  return MakeMoves(lines, nullptr, plan);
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
