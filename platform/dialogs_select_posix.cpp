// Chooses the dialogs backend of a run on Linux.
#include "platform/dialogs.h"

std::unique_ptr<Dialogs> CreateDialogs(std::u16string app_title) {
  return CreateConsoleDialogs(std::move(app_title));
}
