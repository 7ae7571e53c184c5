// The plain messages of a relocation: what the user is told, as data.
#pragma once

#include <string>
#include <vector>

namespace ncreloc {

// Plain messages for the user, in the order they arose.  The NC code only
// collects them; the application shows them.
using MessageList = std::vector<std::u16string>;

}  // namespace ncreloc
