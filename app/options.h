// The options of the command line, by the GNU conventions: short options
// that may be grouped (-ny), long ones (--dry-run), "--" ending the options.
// Every other argument is a program file; a file whose name starts with "-"
// is given as ./-x.nc or after "--".
#pragma once

#include <string>
#include <vector>

#include "base/native_path.h"

namespace ncreloc {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool dry_run = false;  // everything up to the save, without asking or writing
  bool test = false;     // test mode for this run, whatever the settings say
  bool yes = false;      // Yes without asking
  bool backup = false;   // the original kept as <file>.bak before it is replaced
  std::vector<NativeString> files;
  // Why the command line cannot be used ("unknown option --x"); empty when it can.
  std::u16string error;
};

CommandLine ParseCommandLine(const std::vector<NativeString>& arguments);

// The usage, the options and the exit codes, for --help.
std::u16string HelpText(std::u16string_view program);

// Name, version and licence line, for --version.
std::u16string VersionText();

}  // namespace ncreloc
