// The settings file: the integer grammar of ReadInteger and the INI reader.
//  - ParseIniInteger agrees with an independent reading of the grammar
//    (blanks, sign, "$"/"x"/"X"/"0x"/"0X" hex with its stop at 0FFFFFFF and the
//    32-bit wrap, decimal with its stop at 214748364 and the range check,
//    digits up to the end of the text);
//  - the INI reader never fails on any file, sees at most 2047 characters of a
//    value and never a line break in it, and ReadInteger is the grammar applied
//    to what the reader gives;
//  - a file that begins with [common] and test=<v> gives <v>, whatever follows.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "app/settings.h"
#include "os/ini_file.h"

using namespace ncreloc;

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::optional<std::int32_t> ReferenceInteger(std::u16string_view t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  int digits = 0;
  std::uint32_t value = 0;
  const bool hex =
      i < t.size() && (t[i] == u'$' || t[i] == u'x' || t[i] == u'X' ||
                       (t[i] == u'0' && i + 1 < t.size() && (t[i + 1] == u'x' || t[i + 1] == u'X')));
  if (hex) {
    i += t[i] == u'0' ? 2 : 1;
    while (i < t.size() && HexDigit(t[i]) >= 0) {
      if (static_cast<std::int32_t>(value) < 0 || value > 0x0FFFFFFFu) break;
      value = value * 16 + static_cast<std::uint32_t>(HexDigit(t[i++]));
      ++digits;
    }
    if (digits == 0 || i != t.size()) return std::nullopt;
    const std::uint32_t v = negative ? 0u - value : value;
    return static_cast<std::int32_t>(v);
  }
  std::int64_t dec = 0;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
    if (dec > 214748364) break;
    dec = dec * 10 + (t[i++] - u'0');
    ++digits;
  }
  if (digits == 0 || i != t.size()) return std::nullopt;
  if (negative) dec = -dec;
  if (dec > INT32_MAX || dec < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(dec);
}

// An in-memory file that the reader opens by name, so no disk is touched.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) {
    fd_ = memfd_create("ncreloc-ini", 0);
    FUZZ_CHECK(fd_ >= 0, "memfd_create failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      FUZZ_CHECK(n > 0, "write to memfd failed");
      done += static_cast<std::size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { close(fd_); }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

constexpr std::int32_t kFallback = 0x5EED5EED;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The grammar, on the input read as text.
  const std::u16string text = UnitsFromBytes(data, size);
  const std::optional<std::int32_t> expected = ReferenceInteger(text);
  const std::int32_t got = ParseIniInteger(text, kFallback);
  if (got != expected.value_or(kFallback)) {
    DumpText("text", text);
    std::fprintf(stderr, "parsed %d, expected %d\n", static_cast<int>(got),
                 static_cast<int>(expected.value_or(kFallback)));
    FUZZ_CHECK(false, "ParseIniInteger disagrees with the grammar");
  }

  // The INI reader, on the input as a file's bytes.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    MemoryFile file(bytes);
    const std::u16string value = ReadIniValue(file.path(), u"common", u"test");
    FUZZ_CHECK(value.size() <= 2047, "more than 2047 characters of a value");
    FUZZ_CHECK(value.find_first_of(u"\r\n") == std::u16string::npos, "line break in a value");
    const std::int32_t read = SettingsFile(file.path()).ReadInteger(u"common", u"test", kFallback);
    FUZZ_CHECK(read == ParseIniInteger(value, kFallback),
               "ReadInteger is not the grammar applied to the value");
  }

  // The first key of the first section wins, whatever follows it.
  {
    const std::string prefixed = "[common]\r\ntest=-$1F\r\n" + std::string(bytes);
    MemoryFile file(prefixed);
    FUZZ_CHECK(ReadIniValue(file.path(), u"COMMON", u"Test") == u"-$1F",
               "a leading [common] test= line is not what the reader sees");
    FUZZ_CHECK(SettingsFile(file.path()).ReadInteger(u"common", u"test", 0) == -31,
               "ReadInteger of a leading test=-$1F is not -31");
  }
  return 0;
}
