#include "app/machine_position.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "base/texts.h"
#include "nc/nc_line.h"
#include "nc/relocation.h"
#include "check/tool_path_check.h"
#include "text/line_list.h"

namespace ncreloc {

namespace {

struct Position {
  std::optional<double> x, y;  // nothing: unknown
};

// Runs one version line by line and stops at `target`, the first time the
// machine reaches it.
class Run {
 public:
  Run(const LineList& lines, const RelocationPlan& plan, int target)
      : lines_(lines), plan_(plan), target_(target),
        budget_(2 * static_cast<long long>(lines.Count()) + 100000) {}

  std::optional<Position> At() {
    const int main_end = plan_.begins.empty() ? lines_.Count() : plan_.begins.front();
    Lines(0, main_end, 0);
    return reached_;
  }

 private:
  static constexpr int kMaxDepth = 16;

  void Lines(int first, int end, int depth) {
    for (int i = first; i < end && !reached_; ++i) {
      // Bodies that call bodies can make the run far longer than the
      // program: past a few times its length, no positions are told.
      if (budget_-- <= 0) return;
      // Read through room kept for the whole run: a copy of every line run
      // would cost an allocation each.  The view is done with before a
      // called body reads the next line into the same room.
      const std::u16string_view text = lines_.Get(i, scratch_);
      const ToolPathLineWords words = ReadToolPathLine(text);
      if (words.distance != 0) relative_ = words.distance == 2;
      Axis(position_.x, words.state[0], words.value[0], words.machine);
      Axis(position_.y, words.state[1], words.value[1], words.machine);
      if (words.lost) position_ = Position();
      if (i == target_) {
        reached_ = position_;
        return;
      }
      if (words.call != std::u16string::npos && depth < kMaxDepth) {
        const std::u16string_view name =
            SubroutineName(text.substr(words.call + kSubCall.size()));
        if (const int d = Definition(name); d >= 0) {
          Lines(plan_.begins[static_cast<std::size_t>(d)] + 1, plan_.bodies[static_cast<std::size_t>(d)].end,
                depth + 1);
        }
      }
    }
  }

  void Axis(std::optional<double>& axis, int state, double value, bool machine) const {
    if (state == 0) return;
    if (state == 2) {
      axis.reset();
    } else if (relative_ && !machine) {
      if (axis) *axis += value;
    } else {
      axis = value;
    }
  }

  int Definition(std::u16string_view name) const {
    const std::size_t n = std::min({plan_.subroutines.size(), plan_.begins.size(), plan_.bodies.size()});
    for (std::size_t d = 0; d < n; ++d) {
      const std::u16string& defined = plan_.subroutines[d].name;
      if (defined.size() == name.size() && MatchesKeywordIgnoringCase(name, defined)) return static_cast<int>(d);
    }
    return -1;
  }

  const LineList& lines_;
  const RelocationPlan& plan_;
  const int target_;
  long long budget_;
  Position position_{0.0, 0.0};
  bool relative_ = false;
  std::optional<Position> reached_;
  std::u16string scratch_;
};

std::u16string Coordinate(char16_t letter, const std::optional<double>& value) {
  std::u16string text(1, letter);
  if (!value) return text + kUnknownCoordinateText;
  char digits[64];
  const auto end = std::to_chars(digits, digits + sizeof digits, *value + 0.0, std::chars_format::fixed, 3);
  if (end.ec != std::errc()) return text + kUnknownCoordinateText;
  std::string shown(digits, end.ptr);
  if (shown == "-0.000") shown = "0.000";
  return text + std::u16string(shown.begin(), shown.end());
}

std::u16string Shown(const Position& p) { return Coordinate(u'X', p.x) + u" " + Coordinate(u'Y', p.y); }

bool Same(const std::optional<double>& a, const std::optional<double>& b) {
  return a && b && *a - *b < 0.0005 && *b - *a < 0.0005;
}

}  // namespace

std::u16string WhereTheMachineGoes(const LineList& before, const LineList& after,
                                   const RelocationPlan& plan, int line) {
  if (before.Count() != after.Count() || line < 0 || line >= before.Count()) return {};
  const std::optional<Position> original = Run(before, plan, line).At();
  const std::optional<Position> relocated = Run(after, plan, line).At();
  if (!original || !relocated) return {};
  if (Same(original->x, relocated->x) && Same(original->y, relocated->y)) return {};
  return kMachineGoesHead + Shown(*original) + kMachineGoesMiddle + Shown(*relocated) +
         kMachineGoesTail;
}

}  // namespace ncreloc
