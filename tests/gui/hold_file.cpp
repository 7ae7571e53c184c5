// Test helper for Windows (built by wine_boxes.sh): plays another program that
// has an NC file open, as an editor or a DNC transfer would.
//
//   hold_file.exe PATH write|read READY RELEASE
//
// "write": open for writing, sharing reading and writing (a program that is
// saving the file); "read": open for reading, sharing reading only (a viewer).
// Creates the file READY once the file is open, and keeps it open until a
// file RELEASE appears (at most 60 s).
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  const bool write = std::wcscmp(argv[2], L"write") == 0;
  HANDLE file = CreateFileW(argv[1], write ? GENERIC_WRITE : GENERIC_READ,
                            write ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  HANDLE ready = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 4;
  CloseHandle(ready);
  for (int i = 0; i < 600 && GetFileAttributesW(argv[4]) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(100);
  }
  CloseHandle(file);
  return 0;
}
