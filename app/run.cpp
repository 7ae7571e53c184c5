#include "app/run.h"

#include "text/program_file.h"

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include "base/errors.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "app/dry_run.h"
#include "app/options.h"
#include "app/relocation_step.h"
#include "base/code_address.h"
#include "base/integer_text.h"
#include "base/path_text.h"
#include "nc/nc_line.h"
#include "os/console.h"
#include "os/dialogs.h"
#include "os/file_copy.h"
#include "os/file_system.h"

namespace ncreloc {

namespace {

// The dialogs of a run that answers Yes without asking (--yes, --dry-run);
// everything else goes to the run's own dialogs.
class AnsweringYes : public Dialogs {
 public:
  explicit AnsweringYes(Dialogs& dialogs) : dialogs_(dialogs) {}
  void ShowMessage(std::u16string_view text) override { dialogs_.ShowMessage(text); }
  bool Confirm(std::u16string_view) override { return true; }
  void ShowError(std::u16string_view text) override { dialogs_.ShowError(text); }
  bool ShowsBoxes() const override { return dialogs_.ShowsBoxes(); }
  void ShowSummary(std::u16string_view text) override { dialogs_.ShowSummary(text); }

 private:
  Dialogs& dialogs_;
};

std::u16string Counted(int n, std::u16string_view one, std::u16string_view many) {
  return IntegerText(n) + u' ' + std::u16string(n == 1 ? one : many);
}

// What became of a program whose relocation is to be written.
std::u16string RelocatedText(const RelocationReport& report) {
  if (report.end == RelocationEnd::kMachineReading) return kSummaryMachineReading;
  std::u16string text = Counted(report.definitions, kSummarySubroutine, kSummarySubroutines);
  if (report.calls >= 0) text += u", " + Counted(report.calls, kSummaryCall, kSummaryCalls);
  return text + kSummaryRelocated;
}

// The whole file as it is on disk.
std::string FileBytes(const NativeString& file_name) {
  InputFile in(file_name);
  std::string bytes;
  char buffer[65536];
  for (std::size_t n; (n = in.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

// The dry run's report: the diff, or the refusal's explanation, on the
// standard output; where the tool has none (a windowed start on Windows),
// the diff goes to a file beside the program, which a box names.
void PrintDryRun(const NativeString& file_name, const LineList& before, const LineList& after,
                 const RelocationReport& report, Dialogs& dialogs) {
  std::string text;
  if (report.end == RelocationEnd::kRefused) {
    text = Utf8WithLfBreaks(report.refusal, LoneCr::kKeep) + "\n";
  } else if (report.Writes()) {
    // The save writes CR LF after every line: where the file has other line
    // breaks, one line says so instead of a diff of every line.
    if (FileBytes(file_name) != before.SaveToBytes()) {
      text = kDryRunLineBreaksText;
    }
    text += UnifiedDiff(before, after, FileNamePart(PathToText(file_name)));
  }
  if (text.empty()) return;
  if (HasStandardOutput()) {
    WriteStandardOutput(text);
    return;
  }
  const NativeString diff_name = file_name + NCRELOC_NATIVE(".diff");
  OutputFile out(diff_name);
  out.Write(text.data(), text.size());
  out.Commit();
  dialogs.ShowMessage(kDryRunDiffFileHead + PathToText(diff_name) + kDryRunNotWrittenText);
}

int RunSteps(const NativeString& argument_one, const NativeString& executable_path,
             Dialogs& run_dialogs, RunState& state, const RunOptions& run) {
  state.nc_file_name = argument_one;
  if (state.nc_file_name.empty()) {
    run_dialogs.ShowMessage(kNoParameterText);
    return kExitDone;
  }
  if (!FileExists(state.nc_file_name)) {
    // The path goes in as text: a percent sign in it is never a format.
    run_dialogs.ShowMessage(kFileMissingHead + PathToText(state.nc_file_name) + kFileMissingTail);
    return kExitDone;
  }
  AnsweringYes answering_yes(run_dialogs);
  Dialogs& dialogs = run.yes || run.dry_run ? answering_yes : run_dialogs;
  const std::u16string file_text = PathToText(state.nc_file_name);
  const auto summary = [&](std::u16string_view what) {
    dialogs.ShowSummary(file_text + kSummarySeparator + std::u16string(what));
  };

  // Test mode is read before the load, whether or not anything is written.
  state.settings.emplace(ReplaceExtension(executable_path, NCRELOC_NATIVE(".ini")));
  state.test_mode = state.settings->ReadInteger(u"common", u"test", 0);
  if (run.test) state.test_mode = 1;
  // The tool-path check is on unless the settings switch it off with 0.
  state.check_tool_path = state.settings->ReadInteger(u"common", u"verify", 1) != 0;
  state.machine_reading = state.settings->ReadInteger(u"common", u"repair", 1) != 0;

  // A program without a definition is never changed, and nothing but the
  // summary line is shown for it: that is found out without a copy of the
  // program in memory.
  if (!MayHoldLineStartingWith(state.nc_file_name, kSubBegin, IsSubBeginLine)) {
    summary(kSummaryNothingToDo);
    return kExitDone;
  }
  LoadFromFile(state.lines, state.nc_file_name);
  RelocationOptions options;
  options.check_tool_path = state.check_tool_path;
  options.machine_reading = state.machine_reading;
  options.show_refusal = !run.dry_run || !HasStandardOutput();
  const RelocationReport report = RelocateAndTell(state.lines, dialogs, options);
  state.sub_count = report.definitions;

  if (run.dry_run) {
    // The diff compares the program as read with the program as it would be written.
    LineList after = state.lines;
    if (report.edits) ApplyEdits(after, *report.edits);
    PrintDryRun(state.nc_file_name, state.lines, after, report, dialogs);
  }
  // Only a relocation that processed a subroutine leads to a write; a decline,
  // a file without subroutines and an unmatched call leave every file alone.
  if (report.Writes()) {
    std::u16string what = RelocatedText(report);
    if (run.dry_run) {
      what += kSummaryDryRun;
    } else if (state.test_mode == 0) {
      if (run.backup) {
        CopyKeepingTimes(state.nc_file_name, state.nc_file_name + NCRELOC_NATIVE(".bak"));
      }
      SaveToFile(state.lines, state.nc_file_name, report.edits.get());
      what += kSummaryWritten;
      if (run.backup) what += kSummaryBackupHead + file_text + kSummaryBackupTail;
    } else {
      const NativeString tax = ReplaceExtension(state.nc_file_name, NCRELOC_NATIVE(".tax"));
      SaveToFile(state.lines, tax, report.edits.get());
      what += kSummaryTestModeHead + PathToText(tax) + kSummaryTestModeTail;
    }
    summary(what);
    return kExitDone;
  }
  switch (report.end) {
    case RelocationEnd::kAnsweredNo:
      summary(kSummaryAnsweredNo);
      return kExitDone;
    case RelocationEnd::kRefused:
      summary(kSummaryRefused);
      return kExitNotRelocated;
    case RelocationEnd::kSearchError:
      summary(kSummarySearchError);
      return kExitNotRelocated;
    default:
      summary(kSummaryNothingToDo);
      return kExitDone;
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
    } catch (const std::length_error&) {
      // A string or vector asked for more than it can ever hold: memory the
      // tool does not have, in the box's own words rather than the library's.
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

int MoreSerious(int a, int b) {
  const auto rank = [](int code) { return code == kExitErrorBox ? 3 : code == kExitNotRelocated ? 2 : code == kExitDone ? 0 : 1; };
  return rank(a) >= rank(b) ? a : b;
}

int RunTool(const NativeString& argument_one, const NativeString& executable_path,
            Dialogs& dialogs, RunState& state) {
  return RunTool(argument_one, executable_path, dialogs, state, RunOptions());
}

int RunTool(const NativeString& nc_file, const NativeString& executable_path, Dialogs& dialogs,
            RunState& state, const RunOptions& options) {
  try {
    return RunSteps(nc_file, executable_path, dialogs, state, options);
  } catch (const std::bad_alloc&) {
    // Nothing is saved after an error: give the program's memory back so
    // that the error box can still be built and shown.
    state.lines = LineList();
    return ShowCurrentError(dialogs);
  } catch (...) {
    return ShowCurrentError(dialogs);
  }
}

int RunCommandLine(const std::vector<NativeString>& arguments, const NativeString& executable_path,
                   const std::function<Dialogs&()>& dialogs, RunState& state) {
  const CommandLine line = ParseCommandLine(arguments);
  if (!line.error.empty()) {
    dialogs().ShowMessage(line.error + u"\r\n  " + kHelpHint);
    return kExitUsage;
  }
  if (line.help || line.version) {
    const std::u16string text = line.help ? HelpText(u"ncreloc") : VersionText();
    if (HasStandardOutput()) {
      WriteStandardOutput(Utf16ToUtf8(text));
    } else {
      dialogs().ShowMessage(text);
    }
    return kExitDone;
  }
  RunOptions options;
  options.dry_run = line.dry_run;
  options.test = line.test;
  options.yes = line.yes;
  options.backup = line.backup;
  if (line.files.empty()) return RunTool(NativeString(), executable_path, dialogs(), state, options);
  int code = kExitDone;
  for (std::size_t k = 0; k < line.files.size(); ++k) {
    // Each file as if the tool had been started for it alone.
    if (k > 0) state = RunState();
    code = MoreSerious(code, RunTool(line.files[k], executable_path, dialogs(), state, options));
  }
  return code;
}

}  // namespace ncreloc
