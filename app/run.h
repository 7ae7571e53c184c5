// The run driver: one run of the tool, from argument 1 to the exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The exit codes.
inline constexpr int kExitDone = 0;          // written, answered No, or nothing to relocate
inline constexpr int kExitErrorBox = 1;      // the error box was shown
inline constexpr int kExitUsage = 2;         // the command line cannot be used; nothing read
inline constexpr int kExitNotRelocated = 3;  // refused by the check, or a search error

// The most serious of two exit codes, in the order 1, 3, 0 (2 ends the run
// before any file).
int MoreSerious(int a, int b);

// What the command line asks of the run of each file.
struct RunOptions {
  bool dry_run = false;
  bool test = false;
  bool yes = false;
  bool backup = false;
};

// Runs the steps for one program file to the end, under the top-level
// handler: every error that ends the run is shown in the error box.
// Returns the exit code: 1 after the error box, 3 when the program was not
// relocated (a refusal or a search error), 0 otherwise.
int RunTool(const NativeString& argument_one, const NativeString& executable_path,
            Dialogs& dialogs, RunState& state);
int RunTool(const NativeString& nc_file, const NativeString& executable_path, Dialogs& dialogs,
            RunState& state, const RunOptions& options);

// The whole command line: the options, then each file in turn as if the tool
// had been started once for each.  `dialogs` is asked for only when needed
// (--help and --version print without them where there is a console).
// Returns the exit code.
int RunCommandLine(const std::vector<NativeString>& arguments, const NativeString& executable_path,
                   const std::function<Dialogs&()>& dialogs, RunState& state);

// The text of the error box: "Exception <kind> in Modul <module> bei
// <address as 16 upper-case hex digits>." CR LF, the message with a "."
// added when it has none, CR LF.
std::u16string ErrorBoxText(std::u16string_view kind, std::u16string_view module,
                            std::uint64_t address, std::u16string_view message);

// Shows the error box for whatever exception is being handled (call it only
// inside a catch block) and returns the exit code 1.  Never throws.
int ShowCurrentError(Dialogs& dialogs) noexcept;

}  // namespace ncreloc
