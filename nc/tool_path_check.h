// The tool-path check: the relocated program must move the machine to the
// same places as the original.  Both versions are run side by side through a
// small machine model (described at the top of tool_path_check.cpp).
#pragma once

#include <string>
#include <string_view>

namespace ncreloc {

// One version of the program, line by line (before or after the relocation).
class ProgramLines {
 public:
  virtual int Count() const = 0;
  // Line i without its line break; the view stays valid until the next call of Line on this object.
  virtual std::u16string_view Line(int i) const = 0;

 protected:
  ~ProgramLines() = default;
};

enum class ToolPathVerdict { Same, Differs, Unknown };

struct ToolPathResult {
  ToolPathVerdict verdict = ToolPathVerdict::Same;
  int line = -1;  // 0-based index of the first failing line in the order the machine runs the lines
};

// Runs both versions through the machine model side by side. `before` and `after` have the same Count().
// A line "changed" when before.Line(i) and after.Line(i) differ byte for byte.
ToolPathResult CheckToolPath(const ProgramLines& before, const ProgramLines& after);

// "Tool path check failed at line N: TEXT" / "Tool path cannot be checked at line N: TEXT",
// N = line + 1, TEXT = the first 200 UTF-16 units of `line_before`.
std::u16string ToolPathMessage(const ToolPathResult& result, std::u16string_view line_before);

}  // namespace ncreloc
