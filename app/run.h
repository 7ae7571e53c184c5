// The run driver: one run of the tool, from argument 1 to the exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/line_list.h"
#include "app/settings.h"
#include "base/native_path.h"

namespace ncreloc {

class Dialogs;

// The values of one run.  Each is created once; the program entry keeps them
// until the process ends and never releases them.
struct RunState {
  NativeString nc_file_name;
  std::optional<SettingsFile> settings;
  std::int32_t test_mode = 0;
  bool check_tool_path = true;
  // Where the text rules' result is refused, relocate as the machine reads
  // the program (only with the check).
  bool machine_reading = true;
  LineList lines;
  std::int32_t sub_count = 0;
};

// Runs the steps from taking argument 1 to the end, under the top-level
// handler: every error that ends the run is shown in the error box.
// Returns the exit code: 1 after the error box, 0 otherwise.
int RunTool(const NativeString& argument_one, const NativeString& executable_path,
            Dialogs& dialogs, RunState& state);

// The text of the error box: "Exception <kind> in Modul <module> bei
// <address as 16 upper-case hex digits>." CR LF, the message with a "."
// added when it has none, CR LF.
std::u16string ErrorBoxText(std::u16string_view kind, std::u16string_view module,
                            std::uint64_t address, std::u16string_view message);

// Shows the error box for whatever exception is being handled (call it only
// inside a catch block) and returns the exit code 1.  Never throws.
int ShowCurrentError(Dialogs& dialogs) noexcept;

}  // namespace ncreloc
