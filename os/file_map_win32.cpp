#include "os/file_map.h"

namespace ncreloc {

// A mapped file cannot be renamed over on Windows, which the save does: the
// program is read into memory instead.
std::unique_ptr<FileMap> FileMap::Open(const NativeString&) { return nullptr; }

FileMap::~FileMap() = default;

void FileMap::Release(std::uint64_t, std::uint64_t) const {}

bool FileMap::Changed() const { return false; }

}  // namespace ncreloc
