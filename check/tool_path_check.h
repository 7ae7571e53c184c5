// The tool-path check: the relocated program must move the machine to the
// same places as the original.  Both versions are run side by side through a
// small machine model (described at the top of tool_path_check.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ncreloc {

// One version of the program, line by line (before or after the relocation).
// A reader: reading a line may work it out, and what it keeps for that
// changes as the check reads on.
class ProgramLines {
 public:
  virtual int Count() const = 0;
  // Line i without its line break; the view stays valid until the next call of Line on this object.
  virtual std::u16string_view Line(int i) = 0;

 protected:
  ~ProgramLines() = default;
};

enum class ToolPathVerdict { Same, Differs, Unknown };

struct ToolPathResult {
  ToolPathVerdict verdict = ToolPathVerdict::Same;
  int line = -1;  // 0-based index of the first failing line in the order the machine runs the lines
};

// Where the definitions and the main program's calls stand, as the
// relocation found them: when the caller knows them, the check need not
// read the whole program once more to find them.
struct ProgramLayout {
  struct Definition {
    std::u16string_view name;  // as the relocation took it from the SUBBEGIN line
    int first;                 // the line after SUBBEGIN
    int last;                  // the SUBEND line, or the line count
  };
  std::vector<Definition> definitions;  // in the order of the file
  std::vector<int> targets;             // the rapid move above each call, ascending
  int main_end = 0;                     // the first SUBBEGIN line
  // Per target, the definition the call below it runs (by place in
  // `definitions`), as the relocation found it; may be empty.
  std::span<const int> called;
};

// A body the machine runs again from another place is checked from what its
// earlier run found, wherever that shows every line would be found the same
// (a main program calling the same pocket a hundred times runs it once);
// RunInFull runs it line by line at every call, for comparison.  The
// verdict is the same either way.
enum class RepeatedBodies { Remembered, RunInFull };

// Runs both versions through the machine model side by side. `before` and `after` have the same Count().
// A line "changed" when before.Line(i) and after.Line(i) differ byte for byte.
ToolPathResult CheckToolPath(ProgramLines& before, ProgramLines& after,
                             RepeatedBodies repeated = RepeatedBodies::Remembered);
ToolPathResult CheckToolPath(ProgramLines& before, ProgramLines& after,
                             const ProgramLayout& layout,
                             RepeatedBodies repeated = RepeatedBodies::Remembered);

// How the check reads one line, for the tests that hold other readers of the
// machine model to it: per X, Y, I, J (in this order) no word (0), a word of
// known value (1, with the value) or of unknown value (2); the distance mode
// the line sets (0: none, 1: G90, 2: G91), G53, a G code that loses the
// machine's position, and where SUBCALL starts (npos: nowhere).
struct ToolPathLineWords {
  int state[4] = {0, 0, 0, 0};
  double value[4] = {0, 0, 0, 0};
  int distance = 0;
  bool machine = false;
  bool lost = false;
  std::size_t call = std::u16string_view::npos;
};
ToolPathLineWords ReadToolPathLine(std::u16string_view line);

// "Tool path check failed at line N: TEXT" / "Tool path cannot be checked at line N: TEXT",
// N = line + 1, TEXT = the first 200 UTF-16 units of `line_before`.
std::u16string ToolPathMessage(const ToolPathResult& result, std::u16string_view line_before);

}  // namespace ncreloc
