// File access on Windows.
//
// The NC program is read with FILE_SHARE_READ: other programs may read it
// meanwhile, but one that holds it open for writing (an editor saving, a DNC
// transfer) makes the load fail.  The output is never opened shared: the new
// content goes to a temporary file beside the target that no one else may
// open, and takes the target's place with ReplaceFileW only once it is
// complete and flushed to disk, so a crash or a full disk leaves the old
// program as it was.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/errors.h"
#include "base/texts.h"
#include "base/path_text.h"
#include "os/file_system.h"

namespace ncreloc {

namespace {

// The operating system's description of an error, trimmed at the end of
// blanks, control characters and full stops.
std::u16string SystemErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text;
  if (n > 0 && buffer != nullptr) text.assign(reinterpret_cast<const char16_t*>(buffer), n);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}

[[noreturn]] void ThrowOpenError(const NativeString& path, DWORD error) {
  throw EFOpenError(FileOpenErrorText(AbsolutePathText(path), SystemErrorText(error)));
}

[[noreturn]] void ThrowCreateError(const NativeString& path, DWORD error) {
  throw EFCreateError(FileCreateErrorText(AbsolutePathText(path), SystemErrorText(error)));
}

[[noreturn]] void ThrowWriteError() { throw EWriteError(kWriteErrorText); }

bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsReparsePoint(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Virus scanners and indexers open new files for a moment: a replace that
// meets them is tried again a few times before it counts as failed.
// ERROR_UNABLE_TO_REMOVE_REPLACED: the old file is open without delete
// sharing; nothing has changed yet.
bool IsPassingConflict(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}
constexpr int kRetries = 10;
constexpr DWORD kRetryDelayMs = 50;

NativeString FinalPathOf(HANDLE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(),
                                              static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n + 1);
  }
}

// Where a symbolic link leads: the save replaces that file and the link stays
// a link.  A path that is no link, or a link that leads nowhere, is itself.
NativeString ResolveLinks(const NativeString& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !IsReparsePoint(attributes)) return path;
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  NativeString final_path = FinalPathOf(h);
  CloseHandle(h);
  return final_path.empty() ? path : final_path;
}

// A random run of letters and digits for the name of a temporary file.
NativeString RandomSuffix() {
  static const wchar_t kChars[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = [] {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint64_t>(counter.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount64();
  }();
  NativeString suffix;
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    suffix += kChars[(state >> 33) % (sizeof kChars / sizeof kChars[0] - 1)];
  }
  return suffix;
}

}  // namespace

bool FileExists(const NativeString& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (IsDirectory(attributes)) return false;
    if (!IsReparsePoint(attributes)) return true;
    // A link: it counts when the file it leads to opens for reading, or is
    // kept from opening only by another program's open.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
      error == ERROR_INVALID_NAME) {
    return false;
  }
  // The attributes are hidden from us (access denied, say): the folder's
  // listing still tells whether a file of that name is there.
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return !IsDirectory(found.dwFileAttributes);
}

NativeString ExecutablePath() { return OwnExecutablePath(); }

std::u16string AbsolutePathText(const NativeString& path) {
  if (path.empty()) return {};
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()),
                                     buffer.data(), nullptr);
    if (n == 0) return PathToText(path);
    if (n < buffer.size()) {
      buffer.resize(n);
      return PathToText(buffer);
    }
    buffer.resize(n + 1);
  }
}

InputFile::InputFile(const NativeString& path) : path_(path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowOpenError(path, GetLastError());
  LARGE_INTEGER size{};
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size)) {
    size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::size_t InputFile::Read(void* buffer, std::size_t size) {
  // ReadFile takes a 32-bit count.
  const DWORD want = size < 0x40000000 ? static_cast<DWORD>(size) : 0x40000000;
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    ThrowOpenError(path_, error);
  }
  return got;
}

struct OutputFile::State {
  NativeString path;    // as the caller gave it, for messages
  NativeString target;  // the file whose content is replaced
  NativeString temp;    // the new file beside it; empty when rewriting in place
  bool target_exists = false;
  HANDLE file = INVALID_HANDLE_VALUE;      // where the bytes go
  HANDLE existing = INVALID_HANDLE_VALUE;  // the old file, held against other writers
  bool committed = false;
};

OutputFile::OutputFile(const NativeString& path) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = path;
  try {
    s.target = ResolveLinks(path);
    const DWORD attributes = GetFileAttributesW(s.target.c_str());
    s.target_exists = attributes != INVALID_FILE_ATTRIBUTES;
    bool in_place = false;
    if (s.target_exists) {
      // A read-only program is never replaced, though its folder would let
      // a new file take its name.
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) ThrowCreateError(path, ERROR_ACCESS_DENIED);
      if (IsDirectory(attributes)) ThrowCreateError(path, ERROR_ACCESS_DENIED);
      // Opened for writing, without truncating and without sharing: it may be
      // written, and no one else writes it while the new content is made.
      s.existing = CreateFileW(s.target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
      if (s.existing == INVALID_HANDLE_VALUE) ThrowCreateError(path, GetLastError());
      BY_HANDLE_FILE_INFORMATION info{};
      // Other names of the same file, or no file on disk: keep its identity.
      in_place = GetFileType(s.existing) != FILE_TYPE_DISK ||
                 (GetFileInformationByHandle(s.existing, &info) && info.nNumberOfLinks > 1);
    }
    if (!in_place) {
      const std::size_t cut = FileNameStart(s.target);
      const NativeString folder = s.target.substr(0, cut);
      const NativeString name = s.target.substr(cut);
      DWORD error = ERROR_FILE_EXISTS;
      for (int attempt = 0; attempt < 100 && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
           ++attempt) {
        NativeString candidate = folder + L"." + name + L".ncreloc-" + RandomSuffix();
        HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
          s.file = h;
          s.temp = candidate;
          error = ERROR_SUCCESS;
        } else {
          error = GetLastError();
        }
      }
      if (error != ERROR_SUCCESS) {
        // The folder takes no new file, but the file itself may be written.
        if (s.existing != INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) {
          in_place = true;
        } else {
          ThrowCreateError(path, error);
        }
      }
    }
    if (in_place) {
      s.file = s.existing;
      s.existing = INVALID_HANDLE_VALUE;
    }
  } catch (...) {
    if (s.existing != INVALID_HANDLE_VALUE) CloseHandle(s.existing);
    throw;
  }
}

OutputFile::~OutputFile() {
  State& s = *state_;
  if (!s.committed) {
    if (s.file != INVALID_HANDLE_VALUE) CloseHandle(s.file);
    if (!s.temp.empty()) DeleteFileW(s.temp.c_str());
  }
  if (s.existing != INVALID_HANDLE_VALUE) CloseHandle(s.existing);
}

void OutputFile::Write(const void* data, std::size_t size) {
  State& s = *state_;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // In place the old content is overwritten from the start, never cut
    // first: the rest is cut off only when everything is written.
    const DWORD want = size < 0x40000000 ? static_cast<DWORD>(size) : 0x40000000;
    DWORD done = 0;
    if (!WriteFile(s.file, p, want, &done, nullptr) || done == 0) ThrowWriteError();
    p += done;
    size -= done;
  }
}

bool OutputFile::InPlace() const { return state_->temp.empty(); }

void OutputFile::Reserve(std::uint64_t size) {
  State& s = *state_;
  LARGE_INTEGER current{};
  if (GetFileType(s.file) != FILE_TYPE_DISK || !GetFileSizeEx(s.file, &current) ||
      static_cast<std::uint64_t>(current.QuadPart) >= size) {
    return;
  }
  // Allocates the room without moving the end of the file.
  FILE_ALLOCATION_INFO info{};
  info.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(s.file, FileAllocationInfo, &info, sizeof info)) ThrowWriteError();
}

void OutputFile::Commit() {
  State& s = *state_;
  if (s.temp.empty()) {
    if (GetFileType(s.file) == FILE_TYPE_DISK && !SetEndOfFile(s.file)) ThrowWriteError();
    FlushFileBuffers(s.file);  // a device may have nothing to flush
    HANDLE h = s.file;
    s.file = INVALID_HANDLE_VALUE;
    CloseHandle(h);
    s.committed = true;
    return;
  }
  if (!FlushFileBuffers(s.file)) ThrowWriteError();
  HANDLE h = s.file;
  s.file = INVALID_HANDLE_VALUE;
  if (!CloseHandle(h)) ThrowWriteError();
  if (s.existing != INVALID_HANDLE_VALUE) {
    CloseHandle(s.existing);
    s.existing = INVALID_HANDLE_VALUE;
  }

  DWORD error = ERROR_SUCCESS;
  if (s.target_exists) {
    // ReplaceFileW keeps the old file's attributes, security and streams.
    // With a backup name its failures half-way stay recoverable: the old
    // file is then either still in place or under the backup name.
    const NativeString backup = s.temp + L".old";
    bool backup_is_spare = true;  // false while the old program lives under that name
    for (int attempt = 0; attempt < kRetries; ++attempt) {
      if (ReplaceFileW(s.target.c_str(), s.temp.c_str(), backup.c_str(),
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        error = ERROR_SUCCESS;
        break;
      }
      error = GetLastError();
      if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file is under the backup name and the target name is free:
        // put the old file back.  Should that fail too, the backup is the
        // old program and stays.
        backup_is_spare = MoveFileExW(backup.c_str(), s.target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        break;
      }
      if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) break;  // both files kept their names
      if (!IsPassingConflict(error)) break;
      Sleep(kRetryDelayMs);
    }
    if (backup_is_spare) DeleteFileW(backup.c_str());
  } else {
    for (int attempt = 0; attempt < kRetries; ++attempt) {
      if (MoveFileExW(s.temp.c_str(), s.target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ERROR_SUCCESS;
        break;
      }
      error = GetLastError();
      if (!IsPassingConflict(error)) break;
      Sleep(kRetryDelayMs);
    }
  }
  if (error != ERROR_SUCCESS) ThrowCreateError(s.path, error);
  s.committed = true;
}

}  // namespace ncreloc
