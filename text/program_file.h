// The NC program file: loaded into a line list with its encoding, and saved
// back from it so that the program is never lost on the way.
#pragma once

#include <string_view>

#include "base/native_path.h"
#include "text/line_edits.h"
#include "text/line_list.h"

namespace ncreloc {

// Replaces the list's lines by the file's: read from a mapping of the file
// where the text is kept as it is (see LineList::Load), otherwise into
// memory.  Raises EFOpenError when the file cannot be opened or read, or
// changed while it was read; EEncodingError when its text does not decode.
void LoadFromFile(LineList& list, const NativeString& file_name);

// Whether the file may hold a line that starts with `keyword` as `starts`
// tells, found by reading the file once without keeping it: a program
// without a subroutine definition is never changed, and a copy of hundreds
// of MB in memory would be wasted on it.  `starts` is asked only about lines
// whose first character could begin the keyword: an ASCII letter or digit
// begins it only when it is the keyword's first letter in either case.
// True whenever the answer is not certain: for UTF-16 text, a code page that
// does not keep every byte, an encoding error, a line of more than 64 Ki
// bytes that might start with the keyword, an error while reading.  The
// load then reads the file and raises what there is to raise.
bool MayHoldLineStartingWith(const NativeString& file_name, std::u16string_view keyword,
                             bool (*starts)(std::u16string_view line)) noexcept;

// Writes the list in the encoding it was loaded with, every line followed by
// CR LF: to a temporary file beside the target, flushed, then renamed over
// it (in place for a file with several links or in a folder that takes no
// new file; see os/file_system.h).  Raises EFCreateError or EWriteError, the
// target then as it was; EFOpenError, nothing written, when the list was read
// from a mapping of a file that changed since.  A list saved in place over
// the file it is read from reads as changed from then on.  With `edits`,
// their replacements are written in place of the lines they change (see
// LineEdits); the list stays as it is.
void SaveToFile(const LineList& list, const NativeString& file_name, LineEdits* edits = nullptr);

}  // namespace ncreloc
