// The relocation step of a run: the relocation works the program out, and
// this step asks the user, shows what the relocation reported and tells the
// run whether to save.
#pragma once

namespace ncreloc {

class Dialogs;
class LineList;

// Asks the question (when the program has a definition), makes the moves,
// shows the messages in order and raises the error that ended the
// relocation, if any.  Returns the number of definitions processed; 0 means
// nothing is to be written.
int RelocateAndReport(LineList& lines, Dialogs& dialogs, bool check_tool_path);

}  // namespace ncreloc
