#include "app/relocation_step.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/integer_text.h"
#include "base/texts.h"
#include "app/machine_position.h"
#include "nc/nc_line.h"
#include "pipeline/machine_reading.h"
#include "pipeline/planned_lines.h"
#include "nc/relocation.h"
#include "check/tool_path_check.h"
#include "os/dialogs.h"
#include "text/line_list.h"

namespace ncreloc {
namespace {

// The check's refusal: its message and the line it names.
struct Refusal {
  std::u16string message;
  ToolPathResult result;
};

// Checks the tool path of the planned relocation.  Returns the refusal of
// the relocated program, or nothing when it moves the machine as the
// original does.  Called only for a plan that would write: its passes found
// definitions and every call's target.
std::optional<Refusal> ToolPathRefusal(const LineList& lines, const RelocationPlan& plan) {
  const PlannedCheck check = CheckPlannedRelocation(lines, plan);
  // A move raised an error (a number beyond range): the relocation raises the
  // same one and ends with the error box, as it always did.  The check speaks
  // only for a program that would be written, so a relocation that ends with
  // an error elsewhere (in a subroutine the main program never reaches) also
  // ends as it always did.
  if (check.error || check.result.verdict == ToolPathVerdict::Same) return std::nullopt;
  if (TryRelocation(lines, plan).error) return std::nullopt;
  return Refusal{ToolPathMessage(check.result, lines.Text(check.result.line)), check.result};
}

// "line N: TEXT", N counted from 1, the text cut as the check cuts it.
std::u16string LineAndText(const LineList& lines, int i) {
  return kLineHead + IntegerText(static_cast<long long>(i) + 1) + u": " +
         lines.Text(i).substr(0, 200);
}

// The lines of the main program that call definition `d` (by the plan).
std::vector<int> CallLines(const RelocationPlan& plan, int d) {
  std::vector<int> calls;
  for (std::size_t k = 0; k < plan.called.size() && k < plan.targets.size(); ++k) {
    if (plan.called[k] == d) calls.push_back(plan.targets[k] + 2);
  }
  return calls;
}

// Where the failing line stands: in which body and called from where, or as
// the rapid move above which call.  Empty where the plan does not tell.
std::u16string FailingLinePlace(const LineList& lines, const RelocationPlan& plan, int line) {
  const std::size_t definitions = std::min(plan.begins.size(), plan.BodyCount());
  for (std::size_t d = 0; d < definitions; ++d) {
    if (line < plan.begins[d] || line > plan.bodies[d].end) continue;
    std::u16string text = kBelongsToSubroutineText + plan.subroutines[d].name;
    const std::vector<int> calls = CallLines(plan, static_cast<int>(d));
    if (calls.size() == 1) {
      text += kCalledFromMainAtText + LineAndText(lines, calls[0]);
    } else if (!calls.empty()) {
      text += kCalledFromMainAtLinesText;
      for (std::size_t k = 0; k < calls.size() && k < 5; ++k) {
        if (k > 0) text += u", ";
        text += IntegerText(static_cast<long long>(calls[k]) + 1);
      }
      if (calls.size() > 5) text += kAndMoreHead + IntegerText(static_cast<long long>(calls.size() - 5)) + kAndMoreTail;
    }
    return text + u".";
  }
  for (const int target : plan.targets) {
    if (target == line && line + 2 < lines.Count()) {
      return kRapidMoveAboveCallText + LineAndText(lines, line + 2) + u".";
    }
  }
  return {};
}

// The refusal's first line, then what it means and what can be done.
std::u16string ExplainedRefusal(const LineList& lines, const RelocationPlan& plan,
                                const Refusal& refusal) {
  std::u16string text = refusal.message;
  {
    LineList relocated = lines;
    ApplyRelocation(relocated, plan);
    text += WhereTheMachineGoes(lines, relocated, plan, refusal.result.line);
  }
  text += FailingLinePlace(lines, plan, refusal.result.line);
  text += refusal.result.verdict == ToolPathVerdict::Differs ? kRefusalDiffersText
                                                             : kRefusalUnknownText;
  text += kVerifyOffHint;
  return text;
}

// Where a search error arose: the definition without a starting point, or
// the call whose name has no definition or that has no rapid move two lines
// above it.  Found again from the plan, which stops right there.
std::u16string SearchErrorPlace(const LineList& lines, const RelocationPlan& plan) {
  std::u16string scratch;
  // The definitions are planned first, one move each, in the order of the
  // file; a SUBBEGIN line after the last planned body is the one without a
  // starting point.
  const std::size_t planned = std::min(plan.begins.size(), plan.bodies.size());
  const int from = planned == 0 ? 0 : plan.bodies[planned - 1].end + 1;
  for (int i = from; i < lines.Count(); ++i) {
    const std::u16string_view line = lines.Get(i, scratch);
    if (IsSubBeginLine(line)) {
      return kNoStartPointHead + std::u16string(SubroutineName(line.substr(kSubBegin.size()))) +
             kNoStartPointAt + LineAndText(lines, i) + kNoStartPointTail;
    }
  }
  // The calls of the main program, in order: the first one not planned.
  std::size_t call = 0;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::u16string_view line = lines.Get(i, scratch);
    if (IsSubBeginLine(line)) break;
    const std::size_t keyword = line.find(kSubCall);
    if (keyword == std::u16string_view::npos) continue;
    if (call++ < plan.called.size()) continue;
    const std::u16string name(SubroutineName(line.substr(keyword + kSubCall.size())));
    if (plan.StopMessage() == kUnknownSubroutineText) {
      return kCallAtHead + LineAndText(lines, i) + kCallNamesText +
             (name.empty() ? std::u16string(kNoSubroutineNamedText) : kSubroutineNamedText + name) +
             kNotDefinedTail;
    }
    return kCallAtHead + LineAndText(lines, i) + kCallSubroutineHead + name + kNoRapidMoveAboveTail;
  }
  return {};
}

// The search error's message with the place it arose at; the other
// messages as they are.
void PlaceSearchError(const LineList& lines, const RelocationPlan& plan, MessageList& messages) {
  if (messages.empty() || plan.StopMessage().empty() || messages.back() != plan.StopMessage()) return;
  messages.back() += SearchErrorPlace(lines, plan);
  messages.back() += kNothingWrittenText;
}

// Shows the messages in order.  Boxes of "Error during convert Number:"
// stop at ten, the tenth telling how many more there were: a program with
// thousands of such lines would otherwise need thousands of clicks.  The
// console shows every one.
void ShowMessages(const MessageList& messages, Dialogs& dialogs) {
  constexpr std::size_t kMaxBoxes = 10;
  const std::u16string_view convert = kConvertErrorText;
  const auto is_convert = [&](const std::u16string& m) { return m.starts_with(convert); };
  const std::size_t converts =
      static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), is_convert));
  const bool limit = dialogs.ShowsBoxes() && converts > kMaxBoxes;
  std::size_t shown = 0;
  for (const std::u16string& message : messages) {
    if (!limit || !is_convert(message)) {
      dialogs.ShowMessage(message);
      continue;
    }
    ++shown;
    if (shown < kMaxBoxes) {
      dialogs.ShowMessage(message);
    } else if (shown == kMaxBoxes) {
      dialogs.ShowMessage(message + kMoreConvertsHead +
                          IntegerText(static_cast<long long>(converts - kMaxBoxes)) +
                          kMoreConvertsTail);
    }
  }
}

// Shows the messages in order, then raises the error that ended the
// relocation; returns the number of definitions, 0 for nothing to write.
int Report(const Relocation& result, Dialogs& dialogs) {
  ShowMessages(result.messages, dialogs);
  if (result.error) std::rethrow_exception(result.error);
  return result.count;
}

// The relocation's result, after its messages, as the run learns of it.
RelocationReport Ended(int definitions, int calls) {
  RelocationReport report;
  report.definitions = definitions;
  report.calls = calls;
  report.end = definitions > 0 ? RelocationEnd::kRelocated : RelocationEnd::kSearchError;
  return report;
}

// What the relocation would write, worked out before anything is shown or
// asked, with every line left as loaded: the text rules' plan, the program
// relocated as the machine reads it, a refusal, or nothing at all.
struct Prepared {
  enum class Kind { kNothing, kTextRules, kMachineReading, kRefused };
  Kind kind = Kind::kNothing;
  RelocationPlan plan;
  std::optional<MachineReading> reading;
  RelocationReport refused;
};

// Relocated lines kept with what they are worked out from (the text rules'
// plan, the machine reading) until the save has written them.  `Edits` is
// made from the arguments that come before the source, then the source.
template <class Source, class Edits>
class EditsToWrite final : public LineEdits {
 public:
  template <class... Before>
  explicit EditsToWrite(Source source, Before&... before)
      : source_(std::move(source)), edits_(before..., source_) {}
  int NextEdited(int from) override { return edits_.NextEdited(from); }
  bool Replacement(int i, std::u16string_view loaded, std::u16string_view& text) override {
    return edits_.Replacement(i, loaded, text);
  }

 private:
  Source source_;
  Edits edits_;
};

// The program relocated as the machine reads it, where the check passes
// that; nothing when it cannot be done, and the run then ends as the text
// rules end it.
std::optional<MachineReading> ReadAsTheMachineReads(const LineList& lines) {
  MachineReading reading = RelocateAsMachineReads(lines);
  if (!reading.relocated) return std::nullopt;
  if (CheckMachineReading(lines, reading).verdict != ToolPathVerdict::Same) return std::nullopt;
  return reading;
}

Prepared Prepare(const LineList& lines, const RelocationOptions& options) {
  Prepared prepared;
  if (!options.check_tool_path) {
    // The same relocation, without its check.
    if (!HasDefinition(lines)) return prepared;
    prepared.kind = Prepared::Kind::kTextRules;
    prepared.plan = PlanRelocation(lines);
    return prepared;
  }
  // With the check, a program that would move the machine elsewhere is
  // refused before anything is asked or written, with one plain message.
  prepared.plan = PlanRelocation(lines);
  const RelocationPlan& plan = prepared.plan;
  if (plan.EndsNormally() && !plan.subroutines.empty()) {
    if (const auto refusal = ToolPathRefusal(lines, plan)) {
      if (options.machine_reading) {
        prepared.reading = ReadAsTheMachineReads(lines);
        if (prepared.reading) {
          prepared.kind = Prepared::Kind::kMachineReading;
          return prepared;
        }
      }
      prepared.kind = Prepared::Kind::kRefused;
      prepared.refused.end = RelocationEnd::kRefused;
      prepared.refused.refusal = ExplainedRefusal(lines, plan, *refusal);
      return prepared;
    }
  } else if (options.machine_reading && !plan.end.error && plan.StopMessage() == kNoRapidMoveText &&
             !TryRelocation(lines, plan).error) {
    // The text rules found no start point, or no rapid move above a call.
    prepared.reading = ReadAsTheMachineReads(lines);
    if (prepared.reading) {
      prepared.kind = Prepared::Kind::kMachineReading;
      return prepared;
    }
  }
  if (plan.asks) prepared.kind = Prepared::Kind::kTextRules;
  return prepared;
}

}  // namespace

int RelocateAndReport(LineList& lines, Dialogs& dialogs, bool check_tool_path) {
  RelocationOptions options;
  options.check_tool_path = check_tool_path;
  options.machine_reading = false;
  return RelocateAndReport(lines, dialogs, options);
}

int RelocateAndReport(LineList& lines, Dialogs& dialogs, const RelocationOptions& options) {
  const RelocationReport report = RelocateAndTell(lines, dialogs, options);
  if (report.edits) ApplyEdits(lines, *report.edits);
  return report.definitions;
}

RelocationReport RelocateAndTell(const LineList& lines, Dialogs& dialogs,
                                 const RelocationOptions& options) {
  // What the user sees is what the relocation showed when it talked to the
  // user itself, in the same order:
  // - The question came at the first SUBBEGIN line, before any line had
  //   changed, any message had been shown or any error could arise (the lines
  //   above the first definition are only tested, never moved).  Whether
  //   there is such a line is known before the relocation makes its moves,
  //   so the question is asked first, and a "No" ends the run with nothing
  //   shown after it and nothing written.
  // - After a "Yes", the moves are made in the order the passes made them,
  //   and each conversion message is collected where it was shown, so the
  //   messages come in the same order.  A search error was shown after every
  //   move before it, and an error ended the relocation after the messages
  //   of the moves before it: both stand at the end of the result.
  // - An error is raised again here, after its messages, so that the
  //   top-level handler shows the same error box, with the address at which
  //   it was first raised.
  // - Nothing changes the loaded lines: the moves are tried for their
  //   messages and error, and the save makes them again as it writes.
  // A refusal ends the run before the question; a program relocated as the
  // machine reads it says so before the question.
  Prepared prepared = Prepare(lines, options);
  using Kind = Prepared::Kind;
  switch (prepared.kind) {
    case Kind::kNothing: return RelocationReport();
    case Kind::kRefused:
      if (options.show_refusal) dialogs.ShowMessage(prepared.refused.refusal);
      return std::move(prepared.refused);
    case Kind::kMachineReading: dialogs.ShowMessage(prepared.reading->message); break;
    case Kind::kTextRules: break;
  }
  if (prepared.plan.asks && !dialogs.Confirm(kConfirmText)) {
    RelocationReport report;
    report.end = RelocationEnd::kAnsweredNo;
    return report;
  }
  if (prepared.kind == Kind::kMachineReading) {
    RelocationReport report;
    report.end = RelocationEnd::kMachineReading;
    report.definitions = prepared.reading->definitions;
    report.calls = static_cast<int>(prepared.reading->targets.size());
    report.edits =
        std::make_unique<EditsToWrite<MachineReading, ReadingEdits>>(std::move(*prepared.reading));
    return report;
  }
  Relocation result = TryRelocation(lines, prepared.plan);
  PlaceSearchError(lines, prepared.plan, result.messages);
  const int calls = options.check_tool_path ? static_cast<int>(prepared.plan.called.size()) : -1;
  RelocationReport report = Ended(Report(result, dialogs), calls);
  if (report.Writes()) {
    report.edits =
        std::make_unique<EditsToWrite<RelocationPlan, RelocatedLines>>(std::move(prepared.plan), lines);
  }
  return report;
}

}  // namespace ncreloc
