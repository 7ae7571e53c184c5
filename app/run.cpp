#include "app/run.h"

#include "text/program_file.h"

#include <exception>
#include <new>

#include "base/errors.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "app/relocation_step.h"
#include "base/code_address.h"
#include "nc/keyword_line.h"
#include "os/dialogs.h"
#include "os/file_system.h"

namespace ncreloc {

namespace {

void RunSteps(const NativeString& argument_one, const NativeString& executable_path,
              Dialogs& dialogs, RunState& state) {
  state.nc_file_name = argument_one;
  if (state.nc_file_name.empty()) {
    dialogs.ShowMessage(kNoParameterText);
    return;
  }
  if (!FileExists(state.nc_file_name)) {
    // The path goes in as text: a percent sign in it is never a format.
    dialogs.ShowMessage(kFileMissingHead + PathToText(state.nc_file_name) + kFileMissingTail);
    return;
  }

  // Test mode is read before the load, whether or not anything is written.
  state.settings.emplace(ReplaceExtension(executable_path, NCRELOC_NATIVE(".ini")));
  state.test_mode = state.settings->ReadInteger(u"common", u"test", 0);
  // The tool-path check is on unless the settings switch it off with 0.
  state.check_tool_path = state.settings->ReadInteger(u"common", u"verify", 1) != 0;
  state.machine_reading = state.settings->ReadInteger(u"common", u"repair", 1) != 0;

  // A program without a definition is never changed, and nothing is shown
  // for it: that is found out without a copy of the program in memory.
  if (!MayHoldLineStartingWith(state.nc_file_name, kSubBegin, IsSubBeginLine)) return;
  LoadFromFile(state.lines, state.nc_file_name);
  RelocationOptions options;
  options.check_tool_path = state.check_tool_path;
  options.machine_reading = state.machine_reading;
  // The check may have moved lines ahead before it refused the text rules'
  // result; the machine reading starts again from the program as it is on disk.
  options.reload = [&state](LineList& lines) { LoadFromFile(lines, state.nc_file_name); };
  state.sub_count = RelocateAndReport(state.lines, dialogs, options);

  // Only a relocation that processed a subroutine leads to a write; a decline,
  // a file without subroutines and an unmatched call leave every file alone.
  if (state.sub_count > 0) {
    if (state.test_mode == 0) {
      SaveToFile(state.lines, state.nc_file_name);
    } else {
      SaveToFile(state.lines, ReplaceExtension(state.nc_file_name, NCRELOC_NATIVE(".tax")));
    }
  }
}

std::u16string AsciiText(const char* s) {
  std::u16string out;
  for (; *s != '\0'; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

// Errors that do not come from the tool's own error kinds carry no address;
// the handler's own code stands in for it.
std::uint64_t HandlerAddress() {
  return ModuleRelativeAddress(reinterpret_cast<const void*>(&ShowCurrentError));
}

}  // namespace

std::u16string ErrorBoxText(std::u16string_view kind, std::u16string_view module,
                            std::uint64_t address, std::u16string_view message) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text = kErrorBoxException;
  text += kind;
  text += kErrorBoxInModule;
  text += module;
  text += kErrorBoxAt;
  for (int shift = 60; shift >= 0; shift -= 4) text += kHex[(address >> shift) & 0xF];
  text += u".\r\n";
  text += message;
  if (!message.empty() && message.back() != u'.') text += u'.';
  text += u"\r\n";
  return text;
}

int ShowCurrentError(Dialogs& dialogs) noexcept {
  try {
    try {
      throw;
    } catch (const Exception& e) {
      dialogs.ShowError(
          ErrorBoxText(AsciiText(e.ClassName()), ModuleFileName(), e.CodeOffset(), e.Message()));
    } catch (const std::bad_alloc&) {
      dialogs.ShowError(ErrorBoxText(kOutOfMemoryKind, ModuleFileName(), HandlerAddress(),
                                     kOutOfMemoryText));
    } catch (const std::exception& e) {
      dialogs.ShowError(ErrorBoxText(kGeneralErrorKind, ModuleFileName(), HandlerAddress(),
                                     Utf8ToUtf16Lossy(e.what())));
    } catch (...) {
      dialogs.ShowError(ErrorBoxText(kGeneralErrorKind, ModuleFileName(), HandlerAddress(), u""));
    }
  } catch (...) {
    // Even the error box failed (no memory left to build it): the exit code
    // still tells that the run ended through the handler.
  }
  return 1;
}

int RunTool(const NativeString& argument_one, const NativeString& executable_path,
            Dialogs& dialogs, RunState& state) {
  try {
    RunSteps(argument_one, executable_path, dialogs, state);
    return 0;
  } catch (const std::bad_alloc&) {
    // Nothing is saved after an error: give the program's memory back so
    // that the error box can still be built and shown.
    state.lines = LineList();
    return ShowCurrentError(dialogs);
  } catch (...) {
    return ShowCurrentError(dialogs);
  }
}

}  // namespace ncreloc
