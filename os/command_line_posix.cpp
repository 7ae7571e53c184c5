#include "os/command_line.h"

namespace ncreloc {

// The shell has already split the command line and removed the quotes.  An
// empty argument ("") is skipped, as an empty quoted argument never counts as
// an argument; the first other one is the NC program file, the rest are ignored.
NativeString ArgumentOne(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && argv[i][0] != '\0') return NativeString(argv[i]);
  }
  return {};
}

std::vector<NativeString> Arguments(int argc, char** argv) {
  std::vector<NativeString> arguments;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  }
  return arguments;
}

}  // namespace ncreloc
