// What a dry run prints: the lines that would change, as a unified diff.
#pragma once

#include <string>
#include <string_view>

namespace ncreloc {

class LineList;

// A unified diff from `before` to `after` ("--- a/<name>", "+++ b/<name>",
// hunks with three lines of context), the lines as UTF-8 text; empty when
// no line differs.  Line breaks are no part of it.
std::string UnifiedDiff(const LineList& before, const LineList& after, std::u16string_view name);

}  // namespace ncreloc
