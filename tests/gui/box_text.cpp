// Test helper for Windows (built by wine_boxes.sh): reads what another
// program's message box says, which no X tool can see.
//
//   box_text.exe TITLE
//
// Writes the text of the open message box titled TITLE to standard output,
// as UTF-8 and with its line breaks as the box holds them; exit code 1 when
// no such box is open.
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HWND box = FindWindowW(L"#32770", argv[1]);
  if (box == nullptr) return 1;
  // The box's text is its one static control with text (the icon's has none).
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t class_name[16] = {};
    GetClassNameW(child, class_name, 16);
    if (_wcsicmp(class_name, L"Static") != 0) continue;
    std::wstring part(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    part.resize(static_cast<std::size_t>(GetWindowTextW(child, part.data(), static_cast<int>(part.size()))));
    if (!part.empty()) text = part;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
            nullptr);
  return 0;
}
