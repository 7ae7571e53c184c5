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

  void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
  bool Confirm(std::u16string_view text) override {
    questions.emplace_back(text);
    if (answers.empty()) return true;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowError(std::u16string_view text) override { errors.emplace_back(text); }
};

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& p);
void WriteBytes(const std::filesystem::path& p, const std::string& bytes);
