// A small INI reader with the conventions users know from Windows settings
// files: names compared ignoring case, blanks around names and values trimmed,
// ";" comment lines, the first matching section and key win, one pair of
// double quotes around a value removed, at most 2047 characters of a value.
#include "os/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/utf8.h"

namespace ncreloc {

namespace {

// The settings lookup of the original tool used a buffer of 2048 characters.
constexpr std::size_t kMaxValueLength = 2047;
// A settings file is a few lines; a bigger one is not read at all (a value
// behind that point is missing, as if the file ended there).
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

// Reads a regular file whole.  Anything else (a folder, a FIFO that would
// block, a device) and any error gives the empty text.
std::string ReadSmallFile(const NativeString& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    off_t limit = st.st_size < kMaxFileSize ? st.st_size : kMaxFileSize;
    bytes.resize(static_cast<std::size_t>(limit));
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

// The file's text: UTF-16 with its mark, UTF-8 with or without one.
std::u16string DecodeSettingsText(const std::string& bytes) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) ||
                            (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool little = byte(0) == 0xFF;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t k = 2; k + 1 < bytes.size(); k += 2) {
      text += little ? static_cast<char16_t>(byte(k) | (byte(k + 1) << 8))
                     : static_cast<char16_t>((byte(k) << 8) | byte(k + 1));
    }
    return text;
  }
  std::string_view view = bytes;
  if (view.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    view.remove_prefix(3);
  }
  return Utf8ToUtf16Lossy(view);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (AsciiLower(a[k]) != AsciiLower(b[k])) return false;
  }
  return true;
}

}  // namespace

std::u16string ReadIniValue(const NativeString& ini_path, std::u16string_view section,
                                 std::u16string_view key) {
  const std::u16string text = DecodeSettingsText(ReadSmallFile(ini_path));
  const std::u16string_view wanted_section = Trim(section);
  const std::u16string_view wanted_key = Trim(key);

  bool in_section = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line = Trim(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;

    if (line.empty() || line.front() == u';') continue;
    // A section header runs to the last "]" of its line; a line that opens
    // with "[" but has none is an ordinary (key) line.
    const std::size_t close = line.front() == u'[' ? line.rfind(u']') : std::u16string_view::npos;
    if (close != std::u16string_view::npos) {
      // Only the first section of the name counts; a later one of the same
      // name is never searched.
      if (in_section) break;
      in_section = SameName(Trim(line.substr(1, close - 1)), wanted_section);
      continue;
    }
    if (!in_section) continue;

    std::size_t equals = line.find(u'=');
    std::u16string_view name = Trim(line.substr(0, equals));
    if (!SameName(name, wanted_key)) continue;
    std::u16string_view value =
        equals == std::u16string_view::npos ? std::u16string_view() : Trim(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.size() > kMaxValueLength) value = value.substr(0, kMaxValueLength);
    return std::u16string(value);
  }
  return {};
}

}  // namespace ncreloc
