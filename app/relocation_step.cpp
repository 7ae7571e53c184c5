#include "app/relocation_step.h"

#include <exception>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/texts.h"
#include "nc/machine_reading.h"
#include "nc/planned_lines.h"
#include "nc/relocation.h"
#include "nc/tool_path_check.h"
#include "os/dialogs.h"
#include "text/line_list.h"

namespace ncreloc {
namespace {

// Checks the tool path of the planned relocation.  Returns the message that
// refuses the relocated program, or nothing when it moves the machine as the
// original does.  Called only for a plan that would write: its passes found
// definitions and every call's target.  Lines that the machine runs once are
// moved during the check already (`moved`).
std::optional<std::u16string> ToolPathRefusal(LineList& lines, const RelocationPlan& plan,
                                              MovedLines& moved) {
  PlannedCheck check = CheckPlannedRelocation(lines, plan, true);
  moved = std::move(check.moved);
  // A move raised an error (a number beyond range): the relocation raises the
  // same one and ends with the error box, as it always did.  The check speaks
  // only for a program that would be written, so a relocation that ends with
  // an error elsewhere (in a subroutine the main program never reaches) also
  // ends as it always did.
  if (check.error || check.result.verdict == ToolPathVerdict::Same) return std::nullopt;
  if (TryRelocation(lines, plan, moved).error) return std::nullopt;
  return ToolPathMessage(check.result, lines.Text(check.result.line));
}

// Shows the messages in order, then raises the error that ended the
// relocation; returns the number of definitions, 0 for nothing to write.
int Report(const Relocation& result, Dialogs& dialogs) {
  for (const std::u16string& message : result.messages) dialogs.ShowMessage(message);
  if (result.error) std::rethrow_exception(result.error);
  return result.count;
}

// The program relocated as the machine reads it, where the check passes
// that: its message first, then the question, then the moves.  Nothing when
// it cannot be done; the run then ends as the text rules end it.
std::optional<int> RelocateAsTheMachineReads(LineList& lines, Dialogs& dialogs, bool asks) {
  MachineReading reading = RelocateAsMachineReads(lines);
  if (!reading.relocated) return std::nullopt;
  if (CheckMachineReading(lines, reading).verdict != ToolPathVerdict::Same) return std::nullopt;
  dialogs.ShowMessage(reading.message);
  if (asks && !dialogs.Confirm(kConfirmText)) return 0;
  ApplyMachineReading(lines, reading);
  return reading.definitions;
}

}  // namespace

int RelocateAndReport(LineList& lines, Dialogs& dialogs, bool check_tool_path) {
  RelocationOptions options;
  options.check_tool_path = check_tool_path;
  options.machine_reading = false;
  return RelocateAndReport(lines, dialogs, options);
}

int RelocateAndReport(LineList& lines, Dialogs& dialogs, const RelocationOptions& options) {
  const bool check_tool_path = options.check_tool_path;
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
  if (!check_tool_path) {
    // The relocation in one pass, each move made where the passes meet it.
    if (!HasDefinition(lines)) return 0;
    if (!dialogs.Confirm(kConfirmText)) return 0;
    return Report(RelocateSubroutines(lines), dialogs);
  }

  // With the check, the passes are planned first; a program that would move
  // the machine elsewhere is refused before anything is asked or written,
  // with one plain message.  The check may move lines that bring no message
  // ahead of the others; the relocation then makes the remaining moves in
  // its order, with their messages.
  const RelocationPlan plan = PlanRelocation(lines, true);
  MovedLines moved;
  if (plan.EndsNormally() && !plan.subroutines.empty()) {
    if (const auto refusal = ToolPathRefusal(lines, plan, moved)) {
      if (options.machine_reading) {
        bool moved_any = false;
        for (const bool m : moved) moved_any = moved_any || m;
        if (moved_any && options.reload) options.reload(lines);
        if (!moved_any || options.reload) {
          if (const auto count = RelocateAsTheMachineReads(lines, dialogs, plan.asks)) return *count;
        }
      }
      dialogs.ShowMessage(*refusal);
      return 0;
    }
  } else if (options.machine_reading && !plan.stop_error && plan.stop_message == kNoRapidMoveText &&
             !TryRelocation(lines, plan).error) {
    // The text rules found no start point, or no rapid move above a call.
    if (const auto count = RelocateAsTheMachineReads(lines, dialogs, plan.asks)) return *count;
  }
  if (plan.asks && !dialogs.Confirm(kConfirmText)) return 0;
  return Report(ApplyRelocation(lines, plan, moved), dialogs);
}

}  // namespace ncreloc
