// A count one thread raises to wake another waiting for it to move on from
// a value it saw: what std::atomic's wait and notify give, built on a mutex
// and a condition variable.  The MinGW build's std::atomic wait (GCC 12,
// no futex under it) slept through a raise, and the Windows build hung under
// Wine; this one cannot: the waiter tests the count under the mutex, and a
// raise that finds a waiter passes through the mutex before it notifies.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ncreloc {

class WakeCount {
 public:
  std::uint32_t Value() const { return count_.load(std::memory_order_acquire); }

  void Raise() {
    count_.fetch_add(1, std::memory_order_seq_cst);
    // Nobody waits, mostly: then a raise is one atomic addition.
    if (waiting_.load(std::memory_order_seq_cst) == 0) return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
  }

  // Returns once the count is no longer `seen`.
  void WaitWhile(std::uint32_t seen) {
    waiting_.fetch_add(1, std::memory_order_seq_cst);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return count_.load(std::memory_order_seq_cst) != seen; });
    }
    waiting_.fetch_sub(1, std::memory_order_seq_cst);
  }

 private:
  std::atomic<std::uint32_t> count_{0};
  std::atomic<int> waiting_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace ncreloc
