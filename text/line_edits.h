// Lines that take the place of some of a program's lines on the way to the
// file.  A relocated program of hundreds of MB is written from the lines as
// loaded and the lines the relocation changes, worked out as the save comes
// to them, instead of being put into the list first.
#pragma once

#include <string_view>

namespace ncreloc {

class LineList;

class LineEdits {
 public:
  virtual ~LineEdits() = default;
  // The first line at or after `from` that may be replaced; any number not
  // below the list's Count() when none is.  The save asks in ascending order
  // and may start again from 0 (an in-place save counts its bytes first).
  virtual int NextEdited(int from) = 0;
  // Line i's new text, where it changes: the view stays valid until the next
  // call.  False: the line stays as loaded.  `loaded` is line i as loaded.
  virtual bool Replacement(int i, std::u16string_view loaded, std::u16string_view& text) = 0;
};

// Puts the replacements into the list, for the few places that want the
// changed program as a list (the dry run's diff, tests).
void ApplyEdits(LineList& lines, LineEdits& edits);

}  // namespace ncreloc
