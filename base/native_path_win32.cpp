// Windows file names are UTF-16 already: shown as they are.
#include "base/native_path.h"

std::u16string PathToText(NativeStringView path) {
  return std::u16string(reinterpret_cast<const char16_t*>(path.data()), path.size());
}
