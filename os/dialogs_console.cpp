// The console backend: for runs without a window system and for scripts.
//
// Scripts rely on this exact behaviour: a plain message is a line
// "<caption>: <text>" on stderr, followed by its continuation lines, if any,
// each indented by two blanks; after each program a summary line
// "<caption>: <file>: <what happened>"; the question is a prompt on stderr answered by
// one line on stdin (empty, j, ja, y, yes = Yes; n, nein, no = No; anything
// else asks again; end of input = No); the error box is "Anwendungsfehler: "
// and its text on stderr.  All text is UTF-8, and stdout is never written.
#include <cstdio>
#include <string>

#include "base/texts.h"
#include "os/dialogs.h"

#ifdef _WIN32
#include <io.h>
#define NCRELOC_ISATTY _isatty
#define NCRELOC_FILENO _fileno
#else
#include <unistd.h>
#define NCRELOC_ISATTY isatty
#define NCRELOC_FILENO fileno
#endif

namespace ncreloc {

namespace {

void WriteErr(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

// On the console a line break is LF; a lone CR goes out as it is.
std::string ConsoleText(std::u16string_view text) {
  return Utf8WithLfBreaks(text, LoneCr::kKeep);
}

enum class Answer { Yes, No, Unknown };

constexpr std::size_t kMaxAnswerLength = 256;

Answer Classify(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.pop_back();
  }
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  line.erase(0, start);
  for (char& c : line) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (line.empty() || line == "j" || line == "ja" || line == "y" || line == "yes") {
    return Answer::Yes;
  }
  if (line == "n" || line == "nein" || line == "no") return Answer::No;
  return Answer::Unknown;
}

class ConsoleDialogs : public Dialogs {
 public:
  explicit ConsoleDialogs(std::u16string caption) : caption_(std::move(caption)) {}

  void ShowMessage(std::u16string_view text) override {
    WriteErr(ConsoleText(caption_) + ": " + ConsoleText(text) + "\n");
  }

  void ShowSummary(std::u16string_view text) override { ShowMessage(text); }

  bool Confirm(std::u16string_view text) override {
    const bool terminal = NCRELOC_ISATTY(NCRELOC_FILENO(stdin)) != 0;
    // On a terminal the answer is typed behind the prompt; from a pipe or a
    // file the prompt stands on a line of its own.
    const std::string prompt = ConsoleText(kConfirmCaption) + ": " + ConsoleText(text) +
                               ConsoleText(kConsoleYesNoHint) + (terminal ? " " : "\n");
    for (;;) {
      WriteErr(prompt);
      std::string line;
      int c;
      bool overlong = false;
      while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
        // No answer is that long: the rest of such a line is read but not kept.
        if (line.size() < kMaxAnswerLength) {
          line += static_cast<char>(c);
        } else {
          overlong = true;
        }
      }
      const bool at_end = c == EOF;
      // End of input is the Esc of the console: No.  A last line without its
      // line break still counts as an answer.
      if (at_end && line.empty()) {
        if (terminal) WriteErr("\n");
        return false;
      }
      switch (overlong ? Answer::Unknown : Classify(line)) {
        case Answer::Yes:
          return true;
        case Answer::No:
          return false;
        case Answer::Unknown:
          if (at_end) {
            if (terminal) WriteErr("\n");
            return false;
          }
          break;
      }
    }
  }

  void ShowError(std::u16string_view text) override {
    std::string box = ConsoleText(kErrorCaption) + ": " + ConsoleText(text);
    if (box.back() != '\n') box += '\n';
    WriteErr(box);
  }

 private:
  std::u16string caption_;
};

}  // namespace

std::unique_ptr<Dialogs> CreateConsoleDialogs(std::u16string app_title) {
  return std::make_unique<ConsoleDialogs>(std::move(app_title));
}

}  // namespace ncreloc
