#include "check/side_by_side.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "base/texts.h"
#include "check/body_summaries.h"
#include "check/line_words.h"
#include "check/machine.h"
#include "nc/nc_line.h"
#include "nc/sub_table.h"

namespace ncreloc::tool_path {
namespace {

constexpr int kMaxCallLevels = 16;

class SideBySide {
 public:
  SideBySide(ProgramLines& before, ProgramLines& after, RepeatedBodies repeated)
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
        BodyRuns& runs = bodies_[static_cast<std::size_t>(d)].runs;
        runs = runs == BodyRuns::NotRun ? BodyRuns::NotRunCalledOnce : BodyRuns::SummariseNext;
      }
    }
    // The names are looked up only for calls the relocation did not
    // resolve: in bodies, or changed by the move.
    unindexed_ = &layout;
    return layout.main_end;
  }

  NameIndex& Names() {
    if (unindexed_ != nullptr) {
      std::size_t units = 0;
      for (const ProgramLayout::Definition& d : unindexed_->definitions) units += d.name.size();
      names_.Reserve(unindexed_->definitions.size(), units);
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
      if (summary != nullptr) summary->Add(words_b_, wa);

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
    if (regular && body.runs == BodyRuns::Summarised) {
      const BodySummary& known = summaries_[static_cast<std::size_t>(body.summary)];
      if (known.SkipsAgreeing(machine_b_, machine_a_)) {
        if (level >= 2) budget_ -= known.lines;
        return true;
      }
    }
    BodySummary summary;
    const bool summarise = regular && body.runs == BodyRuns::SummariseNext;
    if (body.runs == BodyRuns::NotRun || body.runs == BodyRuns::NotRunCalledOnce) {
      body.runs = BodyRuns::SummariseNext;
    }
    active_.push_back(definition);
    if (!RunLines(body.first, body.last, Origin{machine_b_.x, machine_b_.y},
                  Origin{machine_a_.x, machine_a_.y}, level, summarise ? &summary : nullptr)) {
      return false;
    }
    active_.pop_back();
    if (summarise) {
      if (summary.regular) {
        summaries_.push_back(summary);
        body.runs = BodyRuns::Summarised;
        body.summary = static_cast<int>(summaries_.size() - 1);
      } else {
        body.runs = BodyRuns::Irregular;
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

  bool IsActive(int definition) const {
    for (const int d : active_) {
      if (d == definition) return true;
    }
    return false;
  }

  ProgramLines& before_;
  ProgramLines& after_;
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

ToolPathResult RunSideBySide(ProgramLines& before, ProgramLines& after,
                             const ProgramLayout* layout, RepeatedBodies repeated) {
  return SideBySide(before, after, repeated).Check(layout);
}

}  // namespace ncreloc::tool_path
