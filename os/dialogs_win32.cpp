// The three boxes on Windows, as system message boxes.
//
// The plain message box has no icon and one OK button, which a message box
// makes both the default (Enter) and the cancel button (Esc, the close box).
// The question carries German labels whatever the language of Windows,
// answers No to Esc and lets the run go on when it is closed by its title
// bar: a system Yes/No box ignores Esc and cannot be closed, so the box is
// subclassed while it is shown, its cancel command turned into a click on
// No and its close command into a click on Yes.  The error box is task-modal with the stop icon.  None
// of the boxes has an owner window, so each is centred on the screen.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "base/texts.h"
#include "os/dialogs.h"

namespace ncreloc {

namespace {

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// The question box being shown on this thread, while it is being set up.
struct QuestionHook {
  HHOOK hook = nullptr;
  WNDPROC box_procedure = nullptr;
};
thread_local QuestionHook t_question;

LRESULT CALLBACK QuestionBoxProcedure(HWND box, UINT message, WPARAM w, LPARAM l) {
  WNDPROC original = t_question.box_procedure;
  if (message == WM_COMMAND && LOWORD(w) == IDCANCEL) {
    // Esc (or a cancel command from anywhere else) answers No.
    return CallWindowProcW(original, box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                           reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
  }
  if ((message == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE) || message == WM_CLOSE) {
    // The close box of the title bar (and Alt+F4) declines nothing: the run
    // goes on as after Yes.
    return CallWindowProcW(original, box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                           reinterpret_cast<LPARAM>(GetDlgItem(box, IDYES)));
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    t_question.box_procedure = nullptr;
  }
  return CallWindowProcW(original, box, message, w, l);
}

// Catches the question box when it is activated, before it is first drawn.
LRESULT CALLBACK QuestionCbtHook(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_ACTIVATE && t_question.box_procedure == nullptr) {
    HWND box = reinterpret_cast<HWND>(w);
    wchar_t class_name[16] = {};
    GetClassNameW(box, class_name, 16);
    if (std::wcscmp(class_name, L"#32770") == 0 && GetDlgItem(box, IDYES) != nullptr) {
      SetDlgItemTextW(box, IDYES, reinterpret_cast<const wchar_t*>(kWin32YesButton));
      SetDlgItemTextW(box, IDNO, reinterpret_cast<const wchar_t*>(kWin32NoButton));
      // A Yes/No box greys its close box out; this one may be closed.
      EnableMenuItem(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
      t_question.box_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
          box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&QuestionBoxProcedure)));
    }
  }
  return CallNextHookEx(t_question.hook, code, w, l);
}

class WindowsDialogs : public Dialogs {
 public:
  explicit WindowsDialogs(std::u16string app_title) : caption_(Wide(app_title)) {}

  bool ShowsBoxes() const override { return true; }

  void ShowMessage(std::u16string_view text) override {
    MessageBoxW(nullptr, Wide(text).c_str(), caption_.c_str(), MB_OK | MB_SETFOREGROUND);
  }

  bool Confirm(std::u16string_view text) override {
    t_question.hook =
        SetWindowsHookExW(WH_CBT, &QuestionCbtHook, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(nullptr, Wide(text).c_str(), Wide(kConfirmCaption).c_str(),
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_SETFOREGROUND);
    if (t_question.hook != nullptr) UnhookWindowsHookEx(t_question.hook);
    t_question = QuestionHook{};
    // Only No declines.  A box that could not be shown at all (0: no
    // desktop to show it on) asked no one, so nothing may be changed.
    return answer != IDNO && answer != 0;
  }

  void ShowError(std::u16string_view text) override {
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(kErrorCaption).c_str(),
                MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND);
  }

 private:
  std::wstring caption_;
};

bool ConsoleWanted() {
  const wchar_t* choice = _wgetenv(L"NCRELOC_DIALOGS");
  return choice != nullptr && std::wcscmp(choice, L"console") == 0;
}

}  // namespace

std::unique_ptr<Dialogs> CreateDialogs(std::u16string app_title) {
  if (ConsoleWanted()) return CreateConsoleDialogs(std::move(app_title));
  return std::make_unique<WindowsDialogs>(std::move(app_title));
}

}  // namespace ncreloc
