// Argument 1 on Windows comes from the process's own command line, split by
// the tool's rule; the C runtime's argv (with its backslash escapes) is not used.
#include <windows.h>

#include "os/command_line.h"
#include "os/windows_command_line.h"

namespace ncreloc {

NativeString ArgumentOne(int, char**) {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return {};
  const std::u16string argument =
      WindowsArgumentOne(reinterpret_cast<const char16_t*>(line));
  return NativeString(argument.begin(), argument.end());
}

// Several files dropped on the tool come as several arguments.
std::vector<NativeString> Arguments(int, char**) {
  std::vector<NativeString> arguments;
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return arguments;
  for (const std::u16string& argument : WindowsArguments(reinterpret_cast<const char16_t*>(line))) {
    arguments.emplace_back(argument.begin(), argument.end());
  }
  return arguments;
}

}  // namespace ncreloc
