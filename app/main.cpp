// The program entry: platform start-up, then the run of the command line.
#include <csignal>
#include <memory>

#include "app/run.h"
#include "base/texts.h"
#include "os/command_line.h"
#include "os/dialogs.h"
#include "os/file_system.h"

namespace ncreloc {
namespace {

int RunProgram(int argc, char** argv) {
#ifdef SIGPIPE
  // A closed stderr pipe must not end the run before its file is saved.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // A file-size limit makes a write fail, which the save reports and cleans
  // up after, instead of ending the process with a temporary file left over.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::unique_ptr<Dialogs> dialogs;
  try {
    const NativeString executable_path = ExecutablePath();
    // The boxes are made when the run first needs them: --help and
    // --version print without a window system.
    const auto run_dialogs = [&]() -> Dialogs& {
      if (!dialogs) dialogs = CreateDialogs(ApplicationTitle(PathToText(executable_path)));
      return *dialogs;
    };
    // The run's values live until the process ends; the end of the process
    // reclaims them, so a large NC program is not freed piece by piece.
    // Released on purpose: nothing ever destroys them.
    RunState& state = *std::make_unique<RunState>().release();
    return RunCommandLine(Arguments(argc, argv), executable_path, run_dialogs, state);
  } catch (...) {
    // Start-up itself failed: the error box goes to the console.
    if (!dialogs) {
      try {
        dialogs = CreateConsoleDialogs(kStartupCaption);
      } catch (...) {
        return 1;
      }
    }
    return ShowCurrentError(*dialogs);
  }
}

}  // namespace
}  // namespace ncreloc

#ifdef _WIN32
// MinGW's Unicode start-up (-municode) enters here, in the GUI subsystem too.
// The arguments come from the process's own command line, not from argv.
int wmain(int, wchar_t**) { return ncreloc::RunProgram(0, nullptr); }
#else
int main(int argc, char** argv) { return ncreloc::RunProgram(argc, argv); }
#endif
