// The NC program file: loaded into a line list with its encoding, and saved
// back from it so that the program is never lost on the way.
#pragma once

#include "base/native_path.h"
#include "text/line_list.h"

namespace ncreloc {

// Replaces the list's lines by the file's.  Raises EFOpenError when the file
// cannot be opened or read, EEncodingError when its text does not decode.
void LoadFromFile(LineList& list, const NativeString& file_name);

// Writes the list in the encoding it was loaded with, every line followed by
// CR LF: to a temporary file beside the target, flushed, then renamed over
// it (in place for a file with several links or in a folder that takes no
// new file; see os/file_system.h).  Raises EFCreateError or EWriteError, the
// target then as it was.
void SaveToFile(const LineList& list, const NativeString& file_name);

}  // namespace ncreloc
