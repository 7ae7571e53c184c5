// The three modal boxes through which the tool talks to its user.
//
// Processing code reports only through this interface, so that it never
// depends on a window system and tests can script the answers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/texts.h"

namespace ncreloc {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Plain message box: the text, one OK button (default and cancel), no
  // icon, the application title as caption.  Returns when it is closed.
  virtual void ShowMessage(std::u16string_view text) = 0;

  // The one confirmation of a run, Yes (default) and No (also Esc).
  // Returns false only for the answer No; any other way of closing it is a Yes.
  virtual bool Confirm(std::u16string_view text) = 0;

  // Error box of the top-level handler: caption "Anwendungsfehler", stop
  // icon, one OK button, modal for the whole task.
  virtual void ShowError(std::u16string_view text) = 0;

  // Boxes that the user closes one by one (GTK, Windows); the console and
  // scripted dialogs show every message as a line instead.
  virtual bool ShowsBoxes() const { return false; }

  // One line after each program, on the console only, that says what became
  // of it: "<caption>: <file>: <what happened>".  Boxes show nothing more.
  virtual void ShowSummary(std::u16string_view /*text*/) {}
};

// The application title: the executable's file name without its folder, cut
// before its first point, the first character kept and the rest lower case.
std::u16string ApplicationTitle(std::u16string_view executable_path);

// The box texts break lines with CR LF, as Windows message boxes take them;
// the console and GTK labels break lines at LF.  The text as UTF-8 with the
// CR of every CR LF left out; a lone CR is kept, or becomes an LF too.
enum class LoneCr { kKeep, kBreak };
std::string Utf8WithLfBreaks(std::u16string_view text, LoneCr lone_cr);

// The dialogs for this run: a window-system backend when one is available and
// NCRELOC_DIALOGS is not "console", the console backend otherwise.
std::unique_ptr<Dialogs> CreateDialogs(std::u16string app_title);

// Console backend, also usable directly (scripts and tests rely on its
// exact contract: messages and prompts on stderr, answers from stdin).
std::unique_ptr<Dialogs> CreateConsoleDialogs(std::u16string app_title);

}  // namespace ncreloc
