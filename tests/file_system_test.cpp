// File access as the run needs it: which paths count as an existing file,
// reading one, and the executable's own path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "file_test_support.h"
#include "os/file_system.h"
#include "test_support.h"

using namespace ncreloc;

namespace fs = std::filesystem;

namespace {

TEST(FileSystem, OnlyARegularFileExists) {
  TempDir dir;
  std::string bytes(3'000'000, 'x');
  WriteBytes(dir / "part.nc", bytes);
  fs::create_directory(dir / "folder.nc");
  // Relative link targets resolve inside dir: one link reaches the file, one the folder, one
  // nothing.
  fs::create_symlink("part.nc", dir / "link.nc");
  fs::create_symlink("folder.nc", dir / "folderlink.nc");
  fs::create_symlink("nowhere.nc", dir / "dangling.nc");
  // A link counts only when it ends at a regular file; paths through a file or a missing folder
  // fail.
  const std::pair<const char*, bool> cases[] = {
      {"part.nc", true},           {"link.nc", true},         {"folder.nc", false},
      {"folderlink.nc", false},    {"dangling.nc", false},    {"missing.nc", false},
      {"nofolder/part.nc", false}, {"part.nc/x", false},
  };
  for (const auto& [name, exists] : cases) EXPECT_EQ(FileExists((dir / name).string()), exists) << name;
  EXPECT_FALSE(FileExists(""));
  // The whole content must come back through the link; EXPECT_TRUE keeps a failure from printing
  // three million bytes.
  EXPECT_TRUE(ReadWholeFile((dir / "link.nc").string()) == bytes);
  // On Linux the running executable's path is the target of /proc/self/exe.
  EXPECT_EQ(ExecutablePath(), fs::read_symlink("/proc/self/exe").string());
}

}  // namespace
