/*
 * Reads the argument list into a CommandLine by one table of options, each naming the flag it sets
 * through a member pointer, and builds the help and version texts from shared text pieces.
 */
#include "app/options.h"

#include <string_view>

#include "base/texts.h"

namespace ncreloc {

namespace {

struct Option {
  char16_t short_name;
  std::u16string_view long_name;
  bool CommandLine::*flag;
};

// "version" has short name 0, which the short-option loop skips, so it is reachable only as
// "--version".
constexpr Option kOptions[] = {
    {u'h', u"help", &CommandLine::help},       {0, u"version", &CommandLine::version},
    {u'n', u"dry-run", &CommandLine::dry_run}, {u't', u"test", &CommandLine::test},
    {u'y', u"yes", &CommandLine::yes},         {u'b', u"backup", &CommandLine::backup},
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<NativeString>& arguments) {
  CommandLine line;
  bool options_end = false;
  for (const NativeString& argument : arguments) {
    const std::u16string text = PathToText(argument);
    // A lone "-" is a file name like any other.
    if (options_end || text.size() < 2 || text[0] != u'-') {
      line.files.push_back(argument);
      continue;
    }
    if (text == u"--") {
      options_end = true;
      continue;
    }
    // The whole rest after "--" must equal a long name, so "--dry-run=1" is unknown.
    if (text[1] == u'-') {
      const std::u16string_view name = std::u16string_view(text).substr(2);
      bool known = false;
      for (const Option& option : kOptions) {
        if (option.long_name == name) {
          line.*option.flag = true;
          known = true;
        }
      }
      // Only the first unknown option is kept as the error; later ones still leave their known
      // flags set.
      if (!known && line.error.empty()) line.error = kUnknownOptionText + text;
      continue;
    }
    // Grouped letters each set their flag: "-ny" sets dry_run and yes.
    for (std::size_t k = 1; k < text.size(); ++k) {
      bool known = false;
      for (const Option& option : kOptions) {
        if (option.short_name != 0 && option.short_name == text[k]) {
          line.*option.flag = true;
          known = true;
        }
      }
      if (!known && line.error.empty()) line.error = std::u16string(kUnknownOptionText) + u'-' + text[k];
    }
  }
  return line;
}

std::u16string HelpText(std::u16string_view program) {
  std::u16string text = kUsageHead;
  text += program;
  text += kHelpBody;
  return text;
}

std::u16string VersionText() {
  std::u16string text = kVersionHead;
  // The empty u"" literal makes the adjacent version literal a UTF-16 one.
  text += u"" NCRELOC_VERSION_TEXT;
  text += u'\n';
  text += kLicenceText;
  return text;
}

}  // namespace ncreloc
