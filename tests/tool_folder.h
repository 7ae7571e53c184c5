// A copy of the tool in a folder of its own, run as a separate process with
// the console dialogs, for the tests that run the tool from the outside.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

struct ToolResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A copy of the tool in its own folder, so that the settings file beside it
// is the test's.
class ToolFolder {
 public:
  ToolFolder() : exe_(dir_ / "ncreloc") {
    std::filesystem::copy_file(NCRELOC_BINARY, exe_);
  }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  void SetTestMode(int value) { WriteSettings("[common]\ntest=" + std::to_string(value) + "\n"); }
  void WriteSettings(const std::string& text) { WriteBytes(dir_ / "ncreloc.ini", text); }

  // Runs the tool on `nc_file` with the console dialogs, `answers` on stdin.
  ToolResult Run(const std::filesystem::path& nc_file, const std::string& answers) const {
    return RunArguments({nc_file.string()}, answers, false);
  }

  // Runs the tool with these arguments in the tool's folder, so that they
  // may name its files as they are; the console dialogs, `answers` on stdin.
  ToolResult RunHere(const std::vector<std::string>& arguments, const std::string& answers) const {
    return RunArguments(arguments, answers, true);
  }

 private:
  ToolResult RunArguments(const std::vector<std::string>& arguments, const std::string& answers,
                          bool here) const {
    const std::filesystem::path in = dir_ / "stdin.txt", out = dir_ / "stdout.txt",
                                err = dir_ / "stderr.txt";
    WriteBytes(in, answers);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> env_text;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) {
        asan = std::string(*e) + ":";
      } else if (std::strncmp(*e, "NCRELOC_DIALOGS=", 16) != 0) {
        env_text.emplace_back(*e);
      }
    }
    env_text.emplace_back("NCRELOC_DIALOGS=console");
    // The tool keeps its run's objects until the process ends, by design; a
    // sanitizer build would report them as leaks and change the exit code.
    env_text.push_back(asan + "detect_leaks=0");
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (here) posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    std::string exe = exe_.string();
    std::vector<std::string> argument_text(arguments);
    std::vector<char*> argv{exe.data()};
    for (auto& a : argument_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    ToolResult run;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadBytes(out);
    run.err = ReadBytes(err);
    return run;
  }

  TempDir dir_;
  std::filesystem::path exe_;
};
