// Shared helpers for the tests: scripted dialogs and temporary folders.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "os/dialogs.h"

// Dialogs that answer from a script and record what was shown.
class ScriptedDialogs : public ncreloc::Dialogs {
 public:
  std::deque<bool> answers;             // Confirm answers; Yes when exhausted
  std::vector<std::u16string> messages;  // plain message texts, in order
  std::vector<std::u16string> questions;
  std::vector<std::u16string> errors;
  bool boxes = false;  // shows boxes one by one, as GTK and Windows do

  void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
  bool Confirm(std::u16string_view text) override {
    questions.emplace_back(text);
    if (answers.empty()) return true;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowError(std::u16string_view text) override { errors.emplace_back(text); }
  bool ShowsBoxes() const override { return boxes; }
};

// A fresh empty folder under the system's temporary folder, removed with the
// object.  Every user may enter and read it (0755, whatever the umask): some
// tests run the tool, or a piece of it, as nobody on the files in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The environment entry `entry` ("NAME=value") as a child that runs as another
// user may take it: a sanitizer's suppressions file named in *SAN_OPTIONS is
// replaced by a copy in a folder every user may read.  That child's sanitizer
// reads the file itself at its start, and the original lies in the source
// tree, which may sit in a folder only its owner may enter.  Any other entry
// comes back as it is.
std::string ForAnotherUser(const std::string& entry);

std::string ReadBytes(const std::filesystem::path& p);
void WriteBytes(const std::filesystem::path& p, const std::string& bytes);

// What follows the first line of the refusal of the program that runs in
// G91 throughout ("G91\nG0 X10 Y10\nG0 Z5\nSUBCALL P1\nM30\nSUBBEGIN P1\n
// G0 X5 Y5\nG1 X6 Y5\nSUBEND\n"), as the console prints it.
inline const std::string kG91RefusalExplained =
    "  At this line the machine goes to X21.000 Y20.000 in the original, to X16.000 Y15.000 after "
    "the relocation.\n"
    "  The line belongs to subroutine P1, called from the main program at line 4: SUBCALL P1.\n"
    "  The relocated program would move the machine elsewhere than the original from this line "
    "on. Nothing was written.\n"
    "  verify=0 in the settings file switches the check off, but the program is then written even "
    "where it sends the tool elsewhere, which can break the tool, the part or the machine.\n";
