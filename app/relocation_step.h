// The relocation step of a run: the relocation works the program out, and
// this step asks the user, shows what the relocation reported and tells the
// run whether to save.
#pragma once

#include <memory>
#include <string>

#include "text/line_edits.h"

namespace ncreloc {

class Dialogs;
class LineList;

// Asks the question (when the program has a definition), shows the messages
// in order and raises the error that ended the relocation, if any, then puts
// the relocated lines into the list.  Returns the number of definitions
// processed; 0 means nothing is to be written.
int RelocateAndReport(LineList& lines, Dialogs& dialogs, bool check_tool_path);

struct RelocationOptions {
  bool check_tool_path = true;
  // Where the check refuses the text rules' result, or they find no start
  // point or call target ("Internal Search Error (Sub XY)"), relocate as the
  // machine reads the program and write that where the check passes it.
  bool machine_reading = true;
  // A refusal of the tool-path check is shown as a message; without, it is
  // only handed back (a dry run prints it itself).
  bool show_refusal = true;
};
int RelocateAndReport(LineList& lines, Dialogs& dialogs, const RelocationOptions& options);

// How the relocation of one program ended.
enum class RelocationEnd {
  kNothingToDo,       // no subroutine definition
  kAnsweredNo,
  kRelocated,         // by the text rules: the lines are to be written
  kMachineReading,    // as the machine reads the program: to be written
  kRefused,           // by the tool-path check: nothing is written
  kSearchError,       // "Internal Search Error": nothing is written
};

struct RelocationReport {
  RelocationEnd end = RelocationEnd::kNothingToDo;
  int definitions = 0;  // processed; 0 means nothing is to be written
  int calls = -1;       // calls of the main program moved; -1 where not counted
  std::u16string refusal;  // the refusal with its explanation (kRefused)
  // The relocated lines, worked out again as the save writes them; the
  // loaded lines stay as they are.  Set where Writes().
  std::unique_ptr<LineEdits> edits;

  bool Writes() const { return definitions > 0; }
};

// RelocateAndReport, telling how it ended, with the loaded lines left as
// they are: the save writes `edits` in place of the lines they change.
RelocationReport RelocateAndTell(const LineList& lines, Dialogs& dialogs,
                                 const RelocationOptions& options);

}  // namespace ncreloc
