// Every text the tool shows its user, in one place.  The German texts and the
// English messages are those the users and their scripts know: they stay
// exactly as they are, typing errors included.
#pragma once

namespace ncreloc {

// The error kinds' fixed messages.
inline constexpr char16_t kEncodingErrorText[] =
    u"Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden";
inline constexpr char16_t kWriteErrorText[] = u"Stream-Schreibfehler";
inline constexpr char16_t kInvalidOpText[] = u"Ungültige Gleitkommaoperation";
inline constexpr char16_t kOverflowText[] = u"Gleitkommaüberlauf";
inline constexpr char16_t kOutOfMemoryText[] = u"Zu wenig Arbeitsspeicher";

// The pieces of the error messages that name a file or a line index:
// "Datei <name> kann nicht geöffnet werden. <cause>",
// "Datei "<name>" kann nicht erstellt werden. <cause>",
// "Listenindex außerhalb des gültigen Bereichs (<index>). TStringList
// Objektbereich ist 0..<last index>".
inline constexpr char16_t kFileOpenErrorHead[] = u"Datei ";
inline constexpr char16_t kFileOpenErrorTail[] = u" kann nicht geöffnet werden. ";
inline constexpr char16_t kFileCreateErrorHead[] = u"Datei \"";
inline constexpr char16_t kFileCreateErrorTail[] = u"\" kann nicht erstellt werden. ";
inline constexpr char16_t kListIndexErrorHead[] = u"Listenindex außerhalb des gültigen Bereichs (";
inline constexpr char16_t kListIndexErrorTail[] = u"). TStringList Objektbereich ist 0..";
// The cause of an open error for a program beyond the size the tool handles.
inline constexpr char16_t kFileTooLargeText[] = u"File too large";
// The cause of an open error for a program that another program shortened or
// rewrote while the tool read it: what was read is not the file.
inline constexpr char16_t kFileChangedText[] = u"File changed while it was read";
// The cause when the system has no description of an error: followed by its number.
inline constexpr char16_t kUnknownSystemErrorText[] = u"Unknown error ";
// The cause of a create error for a backup copy that did not take over the
// original's times and attributes (Windows).
inline constexpr char16_t kAttributesNotCopiedText[] = u"Attributes not copied";

// The error box: "Exception <kind> in Modul <module> bei <address>." and the
// message.  Errors from outside the tool's own error kinds are named by these
// kinds: a failed allocation, and a container asked to grow beyond its
// greatest size, are EOutOfMemory with kOutOfMemoryText; any other error
// shows its own text, which for an error of the system is the system's
// description.
inline constexpr char16_t kErrorBoxException[] = u"Exception ";
inline constexpr char16_t kErrorBoxInModule[] = u" in Modul ";
inline constexpr char16_t kErrorBoxAt[] = u" bei ";
inline constexpr char16_t kGeneralErrorKind[] = u"Exception";
inline constexpr char16_t kOutOfMemoryKind[] = u"EOutOfMemory";
// The module named when the system cannot tell the executable's own name.
inline constexpr char16_t kFallbackModuleName[] = u"ncreloc";
inline constexpr char16_t kFallbackModuleNameWindows[] = u"ncreloc.exe";

// The run's messages: "File (<path>) does not exists".
inline constexpr char16_t kNoParameterText[] = u"No Parameter given";
inline constexpr char16_t kFileMissingHead[] = u"File (";
inline constexpr char16_t kFileMissingTail[] = u") does not exists";

// The summary line of each file: "<file>: <what became of it>".
inline constexpr char16_t kSummarySeparator[] = u": ";
inline constexpr char16_t kSummaryMachineReading[] = u"relocated as the machine reads it";
// "<n> subroutine(s), <n> call(s) relocated".
inline constexpr char16_t kSummarySubroutine[] = u"subroutine";
inline constexpr char16_t kSummarySubroutines[] = u"subroutines";
inline constexpr char16_t kSummaryCall[] = u"call";
inline constexpr char16_t kSummaryCalls[] = u"calls";
inline constexpr char16_t kSummaryRelocated[] = u" relocated";
inline constexpr char16_t kSummaryDryRun[] = u", not written (dry run)";
inline constexpr char16_t kSummaryWritten[] = u", written";
// ", the original kept as <file>.bak" and ", written to <file.tax> (test mode)".
inline constexpr char16_t kSummaryBackupHead[] = u", the original kept as ";
inline constexpr char16_t kSummaryBackupTail[] = u".bak";
inline constexpr char16_t kSummaryTestModeHead[] = u", written to ";
inline constexpr char16_t kSummaryTestModeTail[] = u" (test mode)";
inline constexpr char16_t kSummaryNothingToDo[] = u"no subroutine, nothing to do";
inline constexpr char16_t kSummaryAnsweredNo[] = u"answered No, nothing written";
inline constexpr char16_t kSummaryRefused[] = u"refused by the tool-path check, nothing written";
inline constexpr char16_t kSummarySearchError[] = u"Internal Search Error, nothing written";

// The dry run: the line in front of a diff whose line breaks would change
// (standard output, UTF-8), and the box that names the diff file where there
// is no standard output.
inline constexpr char kDryRunLineBreaksText[] =
    "Line breaks would change to CR LF (not shown in the diff).\n";
inline constexpr char16_t kDryRunDiffFileHead[] = u"Dry run: what would change is in ";
inline constexpr char16_t kDryRunNotWrittenText[] = u"\r\n  The program was not written.";

// The usage error, "unknown option --name" or "unknown option -x", and its
// continuation line.
inline constexpr char16_t kUnknownOptionText[] = u"unknown option ";
inline constexpr char16_t kHelpHint[] = u"Try 'ncreloc --help' for the options.";

// --help: "Usage: <program>" and the rest; --version: "ncreloc <version>"
// and the licence line.
inline constexpr char16_t kUsageHead[] = u"Usage: ";
inline constexpr char16_t kHelpBody[] =
    u" [OPTION]... FILE...\n"
    u"Relocates the subroutines of each NC program FILE to their own origin and\n"
    u"moves the rapid move above each call by the same amount, after asking.\n"
    u"\n"
    u"  -n, --dry-run  do everything up to the save, without asking and without\n"
    u"                 writing; print what would change as a unified diff\n"
    u"  -t, --test     test mode for this run: write FILE's result to FILE.tax\n"
    u"  -y, --yes      answer the question with Yes without asking\n"
    u"  -b, --backup   keep the original as FILE.bak before replacing it\n"
    u"  -h, --help     show this help and end\n"
    u"      --version  show the version and end\n"
    u"  --             end of the options: every argument after it is a FILE\n"
    u"\n"
    u"Several FILEs are run one after the other, each with its own question.\n"
    u"A FILE whose name starts with '-' is given as ./-x.nc or after --.\n"
    u"\n"
    u"Exit status:\n"
    u"  0  written (or written to FILE.tax in test mode), answered No, or nothing\n"
    u"     to relocate (no subroutine)\n"
    u"  1  an error box\n"
    u"  2  a usage error (nothing read)\n"
    u"  3  not relocated, nothing written: refused by the tool-path check, or an\n"
    u"     Internal Search Error\n"
    u"With several FILEs the most serious code met counts, in the order 1, 3, 0.\n";
inline constexpr char16_t kVersionHead[] = u"ncreloc ";
inline constexpr char16_t kLicenceText[] =
    u"Licence: MIT (see the LICENSE file that comes with the program).\n";

// The relocation's question and messages.
inline constexpr char16_t kConfirmText[] = u"Soll das Programm Optimiert Werden?";
inline constexpr char16_t kUnknownSubroutineText[] = u"Internal Search Error (Subroutine)";
inline constexpr char16_t kNoRapidMoveText[] = u"Internal Search Error (Sub XY)";
// Followed by the line whose number run does not convert.
inline constexpr char16_t kConvertErrorText[] = u"Error during convert Number:";

// Where a refusal or a search error arose, on continuation lines of its
// message: "line N: TEXT" names a line of the program.
inline constexpr char16_t kLineHead[] = u"line ";
inline constexpr char16_t kBelongsToSubroutineText[] = u"\r\n  The line belongs to subroutine ";
inline constexpr char16_t kCalledFromMainAtText[] = u", called from the main program at ";
inline constexpr char16_t kCalledFromMainAtLinesText[] = u", called from the main program at lines ";
// " and <count> more" behind the first five calls.
inline constexpr char16_t kAndMoreHead[] = u" and ";
inline constexpr char16_t kAndMoreTail[] = u" more";
inline constexpr char16_t kRapidMoveAboveCallText[] =
    u"\r\n  The line is the rapid move above the call at ";
// "Subroutine <name> at line N: TEXT has no rapid move ...".
inline constexpr char16_t kNoStartPointHead[] = u"\r\n  Subroutine ";
inline constexpr char16_t kNoStartPointAt[] = u" at ";
inline constexpr char16_t kNoStartPointTail[] =
    u" has no rapid move to X and Y before its SUBEND.";
// "The call at line N: TEXT names subroutine <name>, which ..." (or "names
// no subroutine"), and "The call at line N: TEXT (subroutine <name>) has no
// rapid move ...".
inline constexpr char16_t kCallAtHead[] = u"\r\n  The call at ";
inline constexpr char16_t kCallNamesText[] = u" names ";
inline constexpr char16_t kNoSubroutineNamedText[] = u"no subroutine";
inline constexpr char16_t kSubroutineNamedText[] = u"subroutine ";
inline constexpr char16_t kNotDefinedTail[] = u", which the program does not define.";
inline constexpr char16_t kCallSubroutineHead[] = u" (subroutine ";
inline constexpr char16_t kNoRapidMoveAboveTail[] = u") has no rapid move two lines above it.";
inline constexpr char16_t kNothingWrittenText[] = u"\r\n  Nothing was written.";
// The refusal's meaning, by verdict, and what the user can do about it.
inline constexpr char16_t kRefusalDiffersText[] =
    u"\r\n  The relocated program would move the machine elsewhere than the original "
    u"from this line on. Nothing was written.";
inline constexpr char16_t kRefusalUnknownText[] =
    u"\r\n  The check cannot tell whether the relocated program moves the machine as "
    u"the original does from this line on. Nothing was written.";
inline constexpr char16_t kVerifyOffHint[] =
    u"\r\n  verify=0 in the settings file switches the check off, but the program is then "
    u"written even where it sends the tool elsewhere, which can break the tool, the part "
    u"or the machine.";
// "At this line the machine goes to X.. Y.. in the original, to X.. Y..
// after the relocation."; a coordinate the run cannot tell is "X unknown".
inline constexpr char16_t kMachineGoesHead[] = u"\r\n  At this line the machine goes to ";
inline constexpr char16_t kMachineGoesMiddle[] = u" in the original, to ";
inline constexpr char16_t kMachineGoesTail[] = u" after the relocation.";
inline constexpr char16_t kUnknownCoordinateText[] = u" unknown";
// The tenth box of conversion messages: "(and <count> more lines ...)".
inline constexpr char16_t kMoreConvertsHead[] = u"\r\n(and ";
inline constexpr char16_t kMoreConvertsTail[] = u" more lines that could not be converted)";

// The tool-path check's messages, followed by the line number.
inline constexpr char16_t kToolPathDiffersText[] = u"Tool path check failed at line ";
inline constexpr char16_t kToolPathUnknownText[] = u"Tool path cannot be checked at line ";

// The relocation as the machine reads the program: the message, then its
// reasons in this order, each with the first line where it made the result
// differ from the text rules'.
inline constexpr char16_t kMachineReadingText[] = u"Relocated as the machine reads the program: ";
inline constexpr const char16_t* kMachineReadingReasons[] = {
    u"lower-case words",
    u"blanks after an address letter",
    u"empty lines above a call",
    u"start point from a modal rapid move",
    u"G53 lines left as they are",
    u"G91 words left as they are",
    u"comments left as they are",
    u"lines before the start point moved",
    u"more than three decimals kept",
    u"arc centres under G90.1 moved",
    u"parameters and expressions left as they are",
};
// Between two reasons, and around the line each names: "REASON (line N)".
inline constexpr char16_t kMachineReadingReasonSeparator[] = u", ";
inline constexpr char16_t kMachineReadingLineText[] = u" (line ";
inline constexpr char16_t kMachineReadingLineEnd[] = u")";

// Dialog captions; plain messages carry the application title, and a box
// shown before the title is known carries the tool's name.
inline constexpr char16_t kErrorCaption[] = u"Anwendungsfehler";
inline constexpr char16_t kConfirmCaption[] = u"Bestätigen";
inline constexpr char16_t kStartupCaption[] = u"ncreloc";

// The console's hint behind the question: Yes is the default.
inline constexpr char16_t kConsoleYesNoHint[] = u" [J/n]";

// Button labels, with the mnemonic marker of each window system: the
// question always answers in German, whatever the language of the desktop.
inline constexpr char16_t kGtkOkButton[] = u"OK";
inline constexpr char16_t kGtkYesButton[] = u"_Ja";
inline constexpr char16_t kGtkNoButton[] = u"_Nein";
inline constexpr char16_t kWin32YesButton[] = u"&Ja";
inline constexpr char16_t kWin32NoButton[] = u"&Nein";

}  // namespace ncreloc
