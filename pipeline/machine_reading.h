// The relocation as the machine reads the program.
//
// The text rules see an address word only as an upper-case letter directly
// followed by its number, a call's target only two lines above the call, and
// a start point only on a line that writes G0 itself.  Real CAM output is
// often written otherwise (g0x1y2, "X 1.5", CR CR LF, G0 on a line of its
// own), and it holds words that no origin moves (G53, G91).  Where the text
// rules' result is refused by the tool-path check, or they find no start
// point or call target, the program is relocated once more as the machine
// reads it: words as the tool-path check reads them, modal G0/G1/G2/G3,
// G90/G91 and G90.1/G91.1 as the machine has them when it runs each line.
// The result is written only where the check passes it and where every
// line that differs from the text rules' result is explained by one of the
// reasons of the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/tool_path_check.h"
#include "text/line_edits.h"

namespace ncreloc {

class LineList;

// The reasons, in the order the message names them.
enum class MachineReason : std::uint8_t {
  LowerCase,
  Blanks,
  EmptyLines,
  ModalStart,
  MachineCoordinates,  // G53
  Incremental,         // G91
  Comments,
  BeforeStart,
  Decimals,
  ArcCentres,
  Parameters,
  Count
};

struct MachineReading {
  // False: the program cannot be relocated as the machine reads it (no start
  // point, no call target, an unknown name, a difference no reason names);
  // the run then ends as the text rules end it.
  bool relocated = false;
  int definitions = 0;
  // The call targets that change, in the main program, ascending.
  struct Target {
    int line;
    std::u16string text;
  };
  std::vector<Target> moved_targets;
  // The body lines that change, ascending, their texts one after the other
  // in one buffer: no room of its own for each of millions of lines.
  std::vector<int> changed_lines;
  std::vector<std::size_t> changed_at;  // where each text starts, and one past the last
  std::u16string changed_text;
  std::u16string_view ChangedText(std::size_t k) const {
    return std::u16string_view(changed_text).substr(changed_at[k], changed_at[k + 1] - changed_at[k]);
  }
  // For the tool-path check: the definitions as found, the lines used as
  // call targets (ascending), the first SUBBEGIN line.
  struct Definition {
    std::u16string name;
    int first;  // the line after SUBBEGIN
    int last;   // the SUBEND line, or the line count
  };
  std::vector<Definition> bodies;
  std::vector<int> targets;
  int main_end = 0;
  // "Relocated as the machine reads the program: ..." (empty when not relocated).
  std::u16string message;
};

// The machine reading's own reading of one line in the shape of the check's
// (ReadToolPathLine); the two must agree.
ToolPathLineWords ReadMachineLine(std::u16string_view line);

// Works the relocation out from the lines as loaded; changes nothing.
MachineReading RelocateAsMachineReads(const LineList& lines);

// The tool-path check of that relocation against the lines as loaded.
ToolPathResult CheckMachineReading(const LineList& lines, const MachineReading& reading);

// The relocated lines as the check reads them and the save writes them.
class ReadingEdits final : public LineEdits {
 public:
  explicit ReadingEdits(const MachineReading& reading) : reading_(reading) {}
  int NextEdited(int from) override;
  bool Replacement(int i, std::u16string_view loaded, std::u16string_view& text) override;

 private:
  const MachineReading& reading_;
  std::size_t next_ = 0;  // the first changed body line not before the one asked last
};

// Puts the relocated lines into the list.
void ApplyMachineReading(LineList& lines, const MachineReading& reading);

}  // namespace ncreloc
