// The GTK 3 boxes, for Linux desktops.
#pragma once

#include <memory>
#include <string>

#include "os/dialogs.h"

namespace ncreloc {

// The GTK backend, or nullptr when GTK cannot open the display.
std::unique_ptr<Dialogs> CreateGtkDialogs(std::u16string app_title);

}  // namespace ncreloc
