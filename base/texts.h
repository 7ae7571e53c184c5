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

// The usage error's continuation line.
inline constexpr char16_t kHelpHint[] = u"Try 'ncreloc --help' for the options.";

// The relocation's question and messages.
inline constexpr char16_t kConfirmText[] = u"Soll das Programm Optimiert Werden?";
inline constexpr char16_t kUnknownSubroutineText[] = u"Internal Search Error (Subroutine)";
inline constexpr char16_t kNoRapidMoveText[] = u"Internal Search Error (Sub XY)";
// Followed by the line whose number run does not convert.
inline constexpr char16_t kConvertErrorText[] = u"Error during convert Number:";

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
