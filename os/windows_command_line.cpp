// Explorer starts the tool with the dropped file's path in double quotes;
// shortcuts and batch files often quote only the folder that holds a blank.
// The rule: arguments are separated by characters of code 1 to 32; a pair of
// double quotes where an argument would begin is skipped, so an empty quoted
// argument never counts; inside an argument a double quote opens a stretch
// that runs to the next one (or to the end of the line), taken as it is with
// its blanks; the quotes are dropped and the stretches joined.  A backslash
// is an ordinary character: there is no escape.  A NUL ends the line.
#include "os/windows_command_line.h"

namespace ncreloc {

namespace {

class Scanner {
 public:
  explicit Scanner(std::u16string_view line) : line_(line) {}

  bool AtEnd() const { return At(0) == u'\0'; }

  // Moves to the start of the next argument, or to the end of the line.
  void SkipToArgument() {
    for (;;) {
      while (At(0) != u'\0' && At(0) <= u' ') ++pos_;
      if (At(0) == u'"' && At(1) == u'"') {
        pos_ += 2;
      } else {
        return;
      }
    }
  }

  // Takes the argument that starts here.
  std::u16string TakeArgument() {
    std::u16string out;
    while (At(0) > u' ') {
      if (At(0) == u'"') {
        ++pos_;
        while (At(0) != u'\0' && At(0) != u'"') out += line_[pos_++];
        if (At(0) == u'"') ++pos_;
      } else {
        out += line_[pos_++];
      }
    }
    return out;
  }

 private:
  // The unit `k` places ahead; the end of the line reads as NUL.
  char16_t At(std::size_t k) const {
    return pos_ + k < line_.size() ? line_[pos_ + k] : u'\0';
  }

  std::u16string_view line_;
  std::size_t pos_ = 0;
};

}  // namespace

std::u16string WindowsArgumentOne(std::u16string_view command_line) {
  // A NUL inside the view ends the line, as it ends the system's text.
  command_line = command_line.substr(0, command_line.find(u'\0'));
  Scanner scanner(command_line);
  scanner.SkipToArgument();
  scanner.TakeArgument();  // argument 0: the program's own name
  scanner.SkipToArgument();
  return scanner.TakeArgument();
}

std::vector<std::u16string> WindowsArguments(std::u16string_view command_line) {
  command_line = command_line.substr(0, command_line.find(u'\0'));
  Scanner scanner(command_line);
  scanner.SkipToArgument();
  scanner.TakeArgument();  // argument 0: the program's own name
  std::vector<std::u16string> arguments;
  for (scanner.SkipToArgument(); !scanner.AtEnd(); scanner.SkipToArgument()) {
    std::u16string argument = scanner.TakeArgument();
    // A quoted stretch may be empty ("" inside an argument): nothing to take.
    if (!argument.empty()) arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace ncreloc
