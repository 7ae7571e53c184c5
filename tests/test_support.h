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
