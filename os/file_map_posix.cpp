#include "os/file_map.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <mutex>

namespace ncreloc {

namespace {

// The guard against a file shortened under its mapping.  A read of a mapped
// page that lies wholly past the file's end raises SIGBUS; for an address in
// a mapping listed here the handler puts a page of zeros in its place, notes
// that the file changed and lets the read go on.  Any other SIGBUS takes the
// action it had before.  The handler touches nothing but these atomics.
struct Guarded {
  std::atomic<std::uintptr_t> begin{0};  // 0: no mapping
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> shortened{false};
  std::atomic<bool> taken{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// More programs mapped at once than a run ever holds; beyond them a program
// is read the usual way.
constexpr int kGuarded = 64;
Guarded g_guarded[kGuarded];
struct sigaction g_previous {};
std::uintptr_t g_page_size = 4096;

void PassOn(int signal, siginfo_t* info, void* context) {
  if ((g_previous.sa_flags & SA_SIGINFO) != 0) {
    if (g_previous.sa_sigaction != nullptr) g_previous.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
    return;
  }
  const bool sent = info == nullptr || info->si_code <= 0;
  if (sent && g_previous.sa_handler == SIG_IGN) return;
  // The default action: a fault meets it when the read is tried again, a
  // signal sent by another program is raised again.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  if (sent) raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (info != nullptr && info->si_code > 0) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guarded& g : g_guarded) {
      const std::uintptr_t begin = g.begin.load(std::memory_order_acquire);
      if (begin == 0 || address < begin || address >= g.end.load(std::memory_order_acquire)) continue;
      void* const page = reinterpret_cast<void*>(address & ~(g_page_size - 1));
      if (mmap(page, g_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
        break;
      }
      g.shortened.store(true);
      errno = saved_errno;
      return;
    }
  }
  PassOn(signal, info, context);
  errno = saved_errno;
}

bool InstallGuard() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) g_page_size = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGBUS, &action, &g_previous) == 0;
  });
  return installed;
}

int TakeGuard() {
  for (int k = 0; k < kGuarded; ++k) {
    bool free = false;
    if (g_guarded[k].taken.compare_exchange_strong(free, true)) return k;
  }
  return -1;
}

std::uint64_t MappedLength(std::uint64_t size) { return (size + g_page_size - 1) & ~std::uint64_t{g_page_size - 1}; }

}  // namespace

std::unique_ptr<FileMap> FileMap::Open(const NativeString& path) {
  if (!InstallGuard()) return nullptr;
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // The file stays open while it is mapped, to tell whether it changed: never
  // as standard input, output or error, which a run whose own were closed
  // would otherwise read or write as the program.
  if (fd <= 2) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    if (moved < 0) return nullptr;
    fd = moved;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<std::uint64_t>(st.st_size) > SIZE_MAX / 2) {
    close(fd);
    return nullptr;
  }
  const int guard = TakeGuard();
  if (guard < 0) {
    close(fd);
    return nullptr;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  void* const data = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) {
    g_guarded[guard].taken.store(false);
    close(fd);
    return nullptr;
  }
  Guarded& g = g_guarded[guard];
  g.shortened.store(false);
  g.end.store(reinterpret_cast<std::uintptr_t>(data) + MappedLength(size), std::memory_order_release);
  g.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
  std::unique_ptr<FileMap> map(new FileMap());
  map->path_ = path;
  map->data_ = static_cast<const char*>(data);
  map->size_ = size;
  map->handle_ = fd;
  map->guard_ = guard;
  map->changed_seconds_ = st.st_mtim.tv_sec;
  map->changed_nanoseconds_ = st.st_mtim.tv_nsec;
  return map;
}

FileMap::~FileMap() {
  if (data_ == nullptr) return;
  Guarded& g = g_guarded[guard_];
  g.begin.store(0, std::memory_order_release);
  g.end.store(0, std::memory_order_release);
  munmap(const_cast<char*>(data_), static_cast<std::size_t>(MappedLength(size_)));
  close(static_cast<int>(handle_));
  g.taken.store(false);
}

void FileMap::Release(std::uint64_t offset, std::uint64_t size) const {
  const std::uint64_t length = MappedLength(size_);
  const std::uint64_t begin = offset & ~std::uint64_t{g_page_size - 1};
  std::uint64_t end = offset + size >= size_ ? length : MappedLength(offset + size);
  if (end > length) end = length;
  if (begin >= end) return;
  // A private mapping of a file that was never written to: the pages are
  // dropped and read again from the file (or, past a shortened file's end,
  // zeros again) when touched.
  madvise(const_cast<char*>(data_) + begin, static_cast<std::size_t>(end - begin), MADV_DONTNEED);
}

bool FileMap::Changed() const {
  if (g_guarded[guard_].shortened.load()) return true;
  struct stat st {};
  if (fstat(static_cast<int>(handle_), &st) != 0) return true;
  return static_cast<std::uint64_t>(st.st_size) != size_ || st.st_mtim.tv_sec != changed_seconds_ ||
         st.st_mtim.tv_nsec != changed_nanoseconds_;
}

}  // namespace ncreloc
