// Chooses the dialogs backend of a run on Linux: GTK boxes when the tool was
// built with GTK, a display is reachable and NCRELOC_DIALOGS is not
// "console"; the console otherwise, also when GTK cannot open the display.
#include <cstdlib>
#include <cstring>

#include "os/dialogs.h"
#ifdef NCRELOC_HAVE_GTK
#include "os/dialogs_gtk.h"
#endif

namespace ncreloc {

namespace {

[[maybe_unused]] bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

std::unique_ptr<Dialogs> CreateDialogs(std::u16string app_title) {
#ifdef NCRELOC_HAVE_GTK
  const char* choice = std::getenv("NCRELOC_DIALOGS");
  const bool console = choice != nullptr && std::strcmp(choice, "console") == 0;
  if (!console && (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"))) {
    if (auto gtk = CreateGtkDialogs(app_title)) return gtk;
  }
#endif
  return CreateConsoleDialogs(std::move(app_title));
}

}  // namespace ncreloc
