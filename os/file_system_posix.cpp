#include "os/file_system.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "base/errors.h"
#include "base/path_text.h"
#include "base/texts.h"
#include "base/utf8.h"

namespace ncreloc {

namespace {

// The operating system's description of an error, in English whatever the
// locale, trimmed at the end of blanks, control characters and full stops.
std::u16string SystemErrorText(int error) {
  const char* desc = strerrordesc_np(error);
  std::string text =
      desc != nullptr ? desc : Utf16ToUtf8(kUnknownSystemErrorText) + std::to_string(error);
  while (!text.empty() &&
         (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.' || text.back() == 0x7F)) {
    text.pop_back();
  }
  return Utf8ToUtf16Lossy(text);
}

[[noreturn]] void ThrowOpenError(const NativeString& path, int error) {
  throw EFOpenError(FileOpenErrorText(AbsolutePathText(path), SystemErrorText(error)));
}

[[noreturn]] void ThrowCreateError(const NativeString& path, int error) {
  throw EFCreateError(FileCreateErrorText(AbsolutePathText(path), SystemErrorText(error)));
}

[[noreturn]] void ThrowWriteError() { throw EWriteError(kWriteErrorText); }

int OpenForReading(const NativeString& path, std::uint64_t& size) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowOpenError(path, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    ThrowOpenError(path, error);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    ThrowOpenError(path, EISDIR);
  }
  size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  return fd;
}

std::size_t ReadSome(int fd, const NativeString& path, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) ThrowOpenError(path, errno);
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t name = FileNameStart(path);
  if (name == 0) return ".";
  if (name == 1) return "/";
  return path.substr(0, name - 1);
}

// Follows symbolic links to the file that a save must replace; the links stay.
// A dangling link leads to the path that the save then creates.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return current;
    target.resize(static_cast<std::size_t>(n));
    // A relative target lies in the link's folder.
    if (target[0] != '/') target = current.substr(0, FileNameStart(current)) + target;
    current = target;
  }
  return current;  // a loop: the open below reports it
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the file is already in place; a folder that cannot be synced changes nothing
  close(fd);
}

}  // namespace

bool FileExists(const NativeString& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

NativeString ExecutablePath() { return OwnExecutablePath(); }

std::u16string AbsolutePathText(const NativeString& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) return PathToText(path);
  return PathToText(abs.lexically_normal().native());
}

InputFile::InputFile(const NativeString& path) : path_(path) {
  handle_ = OpenForReading(path, size_);
}

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

std::size_t InputFile::Read(void* buffer, std::size_t size) {
  return ReadSome(static_cast<int>(handle_), path_, buffer, size);
}

struct OutputFile::State {
  NativeString path;      // as the caller gave it, for messages
  std::string target;     // the file whose content is replaced
  std::string temp;       // the new file beside it; empty when rewriting in place
  int fd = -1;
  std::uint64_t written = 0;
  std::uint64_t flushing = 0;  // written bytes whose write-back has been started
  bool early_flush = true;
  bool direct = false;  // O_DIRECT is set on fd
  bool committed = false;
};

OutputFile::OutputFile(const NativeString& path) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = path;
  s.target = ResolveLinks(path);
  struct stat st {};
  const bool exists = stat(s.target.c_str(), &st) == 0;
  // Only a file that is not there may be created without the write check;
  // a target that cannot be looked at is left alone.
  if (!exists && errno != ENOENT) ThrowCreateError(path, errno);
  int existing = -1;
  if (exists) {
    // A file that may not be written is never replaced, even where its folder
    // would let a new file take its place.  A file without any write bit is
    // read-only for root too: whoever protected the NC program meant it.
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      ThrowCreateError(path, EACCES);
    }
    existing = open(s.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (existing < 0) ThrowCreateError(path, errno);
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
      // Other names of the same file, or not a plain file: keep its identity.
      fcntl(existing, F_SETFL, fcntl(existing, F_GETFL) & ~O_NONBLOCK);
      s.fd = existing;
      return;
    }
  }
  // The new file beside the target, named so that one left by a killed run
  // is recognisable: ".part.nc.ncreloc-Ab12Cd".
  const std::size_t name = FileNameStart(s.target);
  const std::string prefix =
      s.target.substr(0, name) + "." + s.target.substr(name) + ".ncreloc-";
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    unsigned char rnd[6];
    if (getrandom(rnd, sizeof rnd, 0) != static_cast<ssize_t>(sizeof rnd)) {
      for (auto& r : rnd) r = static_cast<unsigned char>(std::rand());
    }
    std::string candidate = prefix;
    for (unsigned char r : rnd) candidate += kChars[r % (sizeof kChars - 1)];
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      s.fd = fd;
      s.temp = candidate;
      error = 0;
    } else {
      error = errno;
    }
  }
  if (error != 0) {
    if (existing >= 0 && (error == EACCES || error == EPERM || error == EROFS)) {
      // The folder takes no new file, but the file itself may be written.
      fcntl(existing, F_SETFL, fcntl(existing, F_GETFL) & ~O_NONBLOCK);
      s.fd = existing;
      return;
    }
    if (existing >= 0) close(existing);
    ThrowCreateError(path, error);
  }
  // A large new file goes to the disk without a copy in the page cache
  // where the file system allows it (not on tmpfs, for instance).
  const int flags = fcntl(s.fd, F_GETFL);
  s.direct = flags >= 0 && fcntl(s.fd, F_SETFL, flags | O_DIRECT) == 0;
  if (existing >= 0) {
    close(existing);
    // The new file takes the old one's owner (where allowed) and permissions.
    if (fchown(s.fd, st.st_uid, st.st_gid) != 0) {
      // Only the owner's group may be kept by a user who is not root.
      [[maybe_unused]] int ignored = fchown(s.fd, static_cast<uid_t>(-1), st.st_gid);
    }
    fchmod(s.fd, st.st_mode & 07777);
  }
}

OutputFile::~OutputFile() {
  State& s = *state_;
  if (!s.committed) {
    if (s.fd >= 0) close(s.fd);
    if (!s.temp.empty()) unlink(s.temp.c_str());
  }
}

void OutputFile::Write(const void* data, std::size_t size) {
  State& s = *state_;
  const char* p = static_cast<const char*>(data);
  constexpr std::size_t kBlock = 4096;
  // The rest goes through the page cache.
  const auto stop_direct = [&s] {
    const int flags = fcntl(s.fd, F_GETFL);
    if (flags < 0 || fcntl(s.fd, F_SETFL, flags & ~O_DIRECT) != 0) ThrowWriteError();
    s.direct = false;
  };
  while (size > 0) {
    if (s.direct && (size % kBlock != 0 || reinterpret_cast<std::uintptr_t>(p) % kBlock != 0 ||
                     s.written % kBlock != 0)) {
      stop_direct();
    }
    // In place the old content is overwritten from the start, never truncated
    // first: the rest is cut off only when everything is written.
    const ssize_t n = s.temp.empty() ? pwrite(s.fd, p, size, static_cast<off_t>(s.written))
                                     : write(s.fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL && s.direct) {
      stop_direct();  // a file system that takes the flag but not such a write
      continue;
    }
    if (n <= 0) ThrowWriteError();
    p += n;
    size -= static_cast<std::size_t>(n);
    s.written += static_cast<std::uint64_t>(n);
  }
  // Start writing back what is written so far, so that the flush at the end
  // finds little left to do; a file system that cannot do so is not asked again.
  constexpr std::uint64_t kFlushStep = 32u << 20;
  if (!s.direct && s.early_flush && s.written - s.flushing >= kFlushStep) {
    s.early_flush = sync_file_range(s.fd, static_cast<off_t>(s.flushing),
                                    static_cast<off_t>(s.written - s.flushing), SYNC_FILE_RANGE_WRITE) == 0;
    s.flushing = s.written;
  }
}

bool OutputFile::InPlace() const { return state_->temp.empty(); }

void OutputFile::Reserve(std::uint64_t size) {
  State& s = *state_;
  struct stat st {};
  if (fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) >= size) {
    return;
  }
  // The room is taken without moving the end of the file, so that a run that
  // stops before its first write leaves the old text exactly as it was.  That
  // way of reserving does not meet the file-size limit: check it here.
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    ThrowWriteError();
  }
  if (fallocate(s.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return;
  if (errno != EOPNOTSUPP && errno != ENOSYS) ThrowWriteError();
  // A file system without reservations: lengthen the file instead, and cut it
  // back when even that fails.
  if (posix_fallocate(s.fd, 0, static_cast<off_t>(size)) == 0) return;
  [[maybe_unused]] const int ignored = ftruncate(s.fd, st.st_size);
  ThrowWriteError();
}

void OutputFile::Commit() {
  State& s = *state_;
  if (s.temp.empty()) {
    if (ftruncate(s.fd, static_cast<off_t>(s.written)) != 0) {
      struct stat st {};
      // A device or pipe has no length to cut.
      if (fstat(s.fd, &st) != 0 || S_ISREG(st.st_mode)) ThrowWriteError();
    }
    if (fsync(s.fd) != 0 && errno != EINVAL && errno != EROFS) ThrowWriteError();
    const int fd = s.fd;
    s.fd = -1;
    if (close(fd) != 0 && errno != EINTR) ThrowWriteError();
    s.committed = true;
    return;
  }
  if (fsync(s.fd) != 0) ThrowWriteError();
  const int fd = s.fd;
  s.fd = -1;
  if (close(fd) != 0 && errno != EINTR) ThrowWriteError();
  if (rename(s.temp.c_str(), s.target.c_str()) != 0) ThrowCreateError(s.path, errno);
  s.committed = true;
  SyncFolder(FolderOf(s.target));
}

}  // namespace ncreloc
