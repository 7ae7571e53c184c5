/*
 * Implements the helpers declared in the header. TempDir tries random names under the system
 * temporary folder until one can be created, then deletes it with all its contents on destruction.
 * ForAnotherUser splits a *SAN_OPTIONS value at its colons, copies each existing suppressions file
 * into one shared folder, and rebuilds the value around the copies. ReadBytes and WriteBytes move
 * whole files as raw bytes.
 */
#include "test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>

using namespace ncreloc;

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("ncreloc-test-" + std::to_string(rd()));
    // create_directory returns false when the name already exists, so a clash just tries the next
    // random number.
    if (std::filesystem::create_directory(candidate)) {
      namespace fs = std::filesystem;
      // Set after creation so that the umask cannot narrow the 0755 the header promises.
      fs::permissions(candidate, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ForAnotherUser(const std::string& entry) {
  namespace fs = std::filesystem;
  const std::size_t eq = entry.find('=');
  if (eq == std::string::npos || !std::string_view(entry).substr(0, eq).ends_with("SAN_OPTIONS")) return entry;
  // Static, so all calls share one folder that lasts until the process ends; the counter keeps
  // copy names distinct.
  static TempDir shared;
  static int copies = 0;
  // The options are separated by colons; a suppressions path holds none.
  constexpr std::string_view kKey = "suppressions=";
  std::string result = entry.substr(0, eq + 1);
  std::size_t begin = eq + 1;
  for (;;) {
    // With no further colon, find gives npos and min turns it into the entry's end, so the last
    // option is still taken. For "ASAN_OPTIONS=a=1:b=2", eq is 12, and the options are "a=1", then
    // "b=2".
    const std::size_t end = std::min(entry.find(':', begin), entry.size());
    std::string option = entry.substr(begin, end - begin);
    if (std::string_view(option).starts_with(kKey) && fs::is_regular_file(option.substr(kKey.size()))) {
      const fs::path copy = shared / ("suppressions" + std::to_string(++copies));
      fs::copy_file(option.substr(kKey.size()), copy);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
      option = std::string(kKey) + copy.string();
    }
    result += option;
    if (end == entry.size()) break;
    result += ':';
    begin = end + 1;
  }
  return result;
}

std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
