// Subroutine relocation in two passes over the NC program.
//
// Definition pass: each subroutine body (SUBBEGIN name ... SUBEND) is
// rewritten relative to its first rapid move with X and Y, which becomes
// G0 X0 Y0; that move's X and Y are the subroutine's starting point.
// Call-site pass: in the main program (the lines before the first SUBBEGIN),
// the rapid move two lines above each SUBCALL is moved by the called
// subroutine's starting point, so that the machine ends up where it did
// before the bodies were made relative.
#include "nc/relocation.h"

#include <string>
#include <string_view>

#include "base/texts.h"
#include "text/line_list.h"
#include "nc/keyword_line.h"
#include "nc/sub_table.h"
#include "os/dialogs.h"
#include "nc/address_word.h"
#include "nc/number_text.h"
#include "nc/xy_shift.h"

namespace ncreloc {

namespace {

// Moves the X and then the Y word of one line by the current offsets, which
// are prepared once for all the lines they apply to.
class Shifter {
 public:
  explicit Shifter(Dialogs& dialogs) : xy_(dialogs) {}

  void SetOffsets(double dx, double dy) {
    dx_ = ShiftOffset(dx);
    dy_ = ShiftOffset(dy);
  }

  // `line` is the line at `index`, as the caller has just read it.
  void Shift(LineList& lines, int index, std::u16string_view line) {
    std::u16string_view shifted;
    // A line with neither letter comes back unchanged: no need to copy it.
    if (xy_.Shift(line, dx_, dy_, shifted)) lines.Put(index, shifted);
  }

 private:
  XYShifter xy_;
  ShiftOffset dx_;
  ShiftOffset dy_;
};

enum class PassState { Outside, Relocating };

// Returns the number of definitions, or 0 when the user declined or a
// definition has no starting point (after telling the user so).
int RelocateDefinitions(LineList& lines, Dialogs& dialogs, SubTable& table,
                        Shifter& shifter) {
  PassState state = PassState::Outside;
  bool ask = true;
  double off_x = 0.0;
  double off_y = 0.0;
  const int count = lines.Count();
  for (int i = 0; i < count; ++i) {
    const std::u16string_view line = lines.Get(i);
    if (IsSubEndLine(line)) {
      state = PassState::Outside;
      continue;
    }
    if (state == PassState::Relocating) {
      // Every body line, a nested SUBBEGIN or a call included.
      shifter.Shift(lines, i, line);
      continue;
    }
    if (!IsSubBeginLine(line)) continue;

    if (ask) {
      ask = false;
      if (!dialogs.Confirm(kConfirmText)) return 0;
    }
    // The view of the SUBBEGIN line stays valid: only later lines change
    // before the name is stored.
    const std::u16string_view name = SubroutineName(line.substr(kSubBegin.size()));

    // The starting point must lie inside this definition.  Taking one from a
    // later definition would move this subroutine's calls by a stranger's
    // offset, so a body without one stops the whole relocation.
    int start = i + 1;
    for (;; ++start) {
      if (start >= count) {
        dialogs.ShowMessage(kNoRapidMoveText);
        return 0;
      }
      const std::u16string_view candidate = lines.Get(start);
      if (IsSubEndLine(candidate) || IsSubBeginLine(candidate)) {
        dialogs.ShowMessage(kNoRapidMoveText);
        return 0;
      }
      if (IsStartingPointMove(candidate)) break;
    }
    const std::u16string_view start_line = lines.Get(start);
    off_x = ReadAddressValue(u'X', start_line);
    off_y = ReadAddressValue(u'Y', start_line);
    table.Add(name, off_x, off_y);
    shifter.SetOffsets(-off_x, -off_y);
    shifter.Shift(lines, start, start_line);
    state = PassState::Relocating;
    i = start;
  }
  return table.Count();
}

// Returns false, after telling the user why, when a call cannot be
// compensated.
bool CompensateCalls(LineList& lines, Dialogs& dialogs, SubTable& table,
                     Shifter& shifter) {
  const int count = lines.Count();
  for (int i = 0; i < count; ++i) {
    const std::u16string_view line = lines.Get(i);
    // The main program ends at the first definition; calls inside
    // subroutine bodies are left as they are.
    if (IsSubBeginLine(line)) break;
    const std::size_t keyword = line.find(kSubCall);
    if (keyword == std::u16string_view::npos) continue;

    const Subroutine* sub = table.Find(SubroutineName(line.substr(keyword + kSubCall.size())));
    if (sub == nullptr) {
      dialogs.ShowMessage(kUnknownSubroutineText);
      return false;
    }
    // The machine is brought to the subroutine's starting point by the rapid
    // move two lines above the call.
    const int target = i - 2;
    if (target < 0 || !IsRapidMove(lines.Get(target))) {
      dialogs.ShowMessage(kNoRapidMoveText);
      return false;
    }
    shifter.SetOffsets(sub->offset_x, sub->offset_y);
    shifter.Shift(lines, target, lines.Get(target));
  }
  return true;
}

}  // namespace

int RelocateSubroutines(LineList& lines, Dialogs& dialogs) {
  SubTable table;
  Shifter shifter(dialogs);
  const int count = RelocateDefinitions(lines, dialogs, table, shifter);
  if (count <= 0) return 0;
  if (!CompensateCalls(lines, dialogs, table, shifter)) return 0;
  return count;
}

}  // namespace ncreloc
