// Helpers for the tests of the program file layer: running a piece of the
// file layer in a child process (as an ordinary user, or with a resource
// limit) and describing what it raised.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#include "os/file_system.h"

// Reads the whole file through the block-wise reader.  Raises EFOpenError
// with the open message when it cannot be opened for reading.  The size found
// at opening is only a hint: a file that grows while it is read is read to
// its end.
inline std::string ReadWholeFile(const ncreloc::NativeString& path) {
  ncreloc::InputFile file(path);
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(file.Size()));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(have + (have < 65536 ? 65536 : have / 2));
    const std::size_t n = file.Read(bytes.data() + have, bytes.size() - have);
    if (n == 0) break;
    have += n;
  }
  bytes.resize(have);
  return bytes;
}

// Runs `fn` in a forked child and returns the text it produced.  With
// `as_user`, the child first becomes "nobody" when the tests run as root
// (root ignores permission bits).
inline std::string InChild(const std::function<std::string()>& fn, bool as_user = true) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return "<pipe>";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fd[0]);
    std::string text;
    if (as_user && geteuid() == 0) {
      const passwd* pw = getpwnam("nobody");
      const uid_t uid = pw != nullptr ? pw->pw_uid : 65534;
      const gid_t gid = pw != nullptr ? pw->pw_gid : 65534;
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) text = "<setuid>";
    }
    if (text.empty()) {
      try {
        text = fn();
      } catch (...) {
        text = "<unexpected exception>";
      }
    }
    [[maybe_unused]] ssize_t n = write(pipe_fd[1], text.data(), text.size());
    _exit(0);
  }
  close(pipe_fd[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(pipe_fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

// The error a call raises, as "<kind>: <message>", or "ok".
inline std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ncreloc::Exception& e) {
    return std::string(e.ClassName()) + ": " + ncreloc::Utf16ToUtf8(e.Message());
  }
  return "ok";
}

// The names in a folder, sorted: shows a temporary file left behind.
inline std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
