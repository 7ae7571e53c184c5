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

PlannedLines::PlannedLines(const LineList& lines, const RelocationPlan& plan)
    : lines_(lines), relocated_(lines, plan) {}

int PlannedLines::Count() const { return lines_.Count(); }

int PlannedLines::LoadedLines::Count() const { return owner_.lines_.Count(); }

std::u16string_view PlannedLines::LoadedLines::Line(int i) {
  owner_.loaded_line_ = -1;
  owner_.loaded_text_ = owner_.lines_.Get(i, owner_.loaded_scratch_);
  owner_.loaded_line_ = i;
  return owner_.loaded_text_;
}

std::u16string_view PlannedLines::Line(int i) {
  // A line read through Loaded() last needs no second decoding.
  const std::u16string_view loaded = i == loaded_line_ ? loaded_text_ : lines_.Get(i, scratch_);
  return Relocated(i, loaded);
}

std::u16string_view PlannedLines::Relocated(int i, std::u16string_view loaded) {
  // The check learns nothing from the conversion messages: the trial of the
  // moves reports them in their order.
  relocated_.Messages().clear();
  return relocated_.Relocated(i, loaded);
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
  const bool long_body = std::any_of(plan.bodies.begin(), plan.bodies.end(), [](const BodyRange& r) {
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
      layout.definitions.reserve(definitions);
      for (std::size_t d = 0; d < definitions; ++d) {
        layout.definitions.push_back(
            {plan.subroutines[d].name, plan.begins[d] + 1, plan.bodies[d].end});
      }
      layout.targets = plan.targets;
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

PlannedCheck CheckPlannedRelocation(const LineList& lines, const RelocationPlan& plan,
                                    CheckCores cores) {
  PlannedCheck check;
  if (UseTwoCores(plan, cores)) {
    std::optional<LinesAhead> ahead;
    try {
      ahead.emplace(lines, plan, cores == CheckCores::TwoForEveryLine);
    } catch (const std::system_error&) {
      // No thread to be had: the check relocates the lines itself.
    }
    if (ahead) {
      Check(ahead->Before(), ahead->After(), plan, lines.Count(), check);
      return check;
    }
  }
  PlannedLines planned(lines, plan);
  Check(planned.Loaded(), planned, plan, lines.Count(), check);
  return check;
}

}  // namespace ncreloc
