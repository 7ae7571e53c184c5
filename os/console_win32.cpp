// The windowed tool has no console of its own.  Output handed over by the
// parent (a file or a pipe) is written as it is; otherwise the console of
// the parent, a command prompt, is attached once and written to in UTF-16,
// so that it shows every character whatever its code page.
#include <windows.h>

#include <string>

#include "base/utf8.h"
#include "os/console.h"

namespace ncreloc {

namespace {

HANDLE Output() {
  static HANDLE handle = [] {
    HANDLE own = GetStdHandle(STD_OUTPUT_HANDLE);
    if (own != nullptr && own != INVALID_HANDLE_VALUE) return own;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  }();
  return handle;
}

}  // namespace

bool HasStandardOutput() { return Output() != INVALID_HANDLE_VALUE; }

void WriteStandardOutput(std::string_view utf8) {
  const HANDLE out = Output();
  if (out == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::u16string text = Utf8ToUtf16Lossy(utf8);
    DWORD written = 0;
    WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  while (!utf8.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(utf8.size() > (1u << 30) ? (1u << 30) : utf8.size());
    if (!WriteFile(out, utf8.data(), chunk, &written, nullptr) || written == 0) return;
    utf8.remove_prefix(written);
  }
}

}  // namespace ncreloc
