#include "app/options.h"

#include <string_view>

namespace ncreloc {

namespace {

struct Option {
  char16_t short_name;
  std::u16string_view long_name;
  bool CommandLine::*flag;
};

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
    if (text[1] == u'-') {
      const std::u16string_view name = std::u16string_view(text).substr(2);
      bool known = false;
      for (const Option& option : kOptions) {
        if (option.long_name == name) {
          line.*option.flag = true;
          known = true;
        }
      }
      if (!known && line.error.empty()) line.error = u"unknown option " + text;
      continue;
    }
    for (std::size_t k = 1; k < text.size(); ++k) {
      bool known = false;
      for (const Option& option : kOptions) {
        if (option.short_name != 0 && option.short_name == text[k]) {
          line.*option.flag = true;
          known = true;
        }
      }
      if (!known && line.error.empty()) line.error = std::u16string(u"unknown option -") + text[k];
    }
  }
  return line;
}

std::u16string HelpText(std::u16string_view program) {
  std::u16string text = u"Usage: ";
  text += program;
  text += u" [OPTION]... FILE...\n"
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
  return text;
}

std::u16string VersionText() {
  return u"ncreloc " NCRELOC_VERSION_TEXT u"\n"
         u"Licence: MIT (see the LICENSE file that comes with the program).\n";
}

}  // namespace ncreloc
