#include "base/native_path.h"

#include "base/utf8.h"

// Linux file names are bytes; shown as UTF-8, which nearly every system uses.
std::u16string PathToText(NativeStringView path) { return Utf8ToUtf16Lossy(path); }
