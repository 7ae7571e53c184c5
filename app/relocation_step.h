// The relocation step of a run: the relocation works the program out, and
// this step asks the user, shows what the relocation reported and tells the
// run whether to save.
#pragma once

#include <functional>

namespace ncreloc {

class Dialogs;
class LineList;

// Asks the question (when the program has a definition), makes the moves,
// shows the messages in order and raises the error that ended the
// relocation, if any.  Returns the number of definitions processed; 0 means
// nothing is to be written.
int RelocateAndReport(LineList& lines, Dialogs& dialogs, bool check_tool_path);

struct RelocationOptions {
  bool check_tool_path = true;
  // Where the check refuses the text rules' result, or they find no start
  // point or call target ("Internal Search Error (Sub XY)"), relocate as the
  // machine reads the program and write that where the check passes it.
  bool machine_reading = true;
  // Loads the program again as it was read (the check moves lines ahead).
  std::function<void(LineList&)> reload;
};
int RelocateAndReport(LineList& lines, Dialogs& dialogs, const RelocationOptions& options);

}  // namespace ncreloc
