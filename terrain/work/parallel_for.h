#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "terrain/work/cores.h"

// Calls work(k) for every k in [0, count) on up to `threads` threads (0 for
// every usable core), the calling one among them, each taking the next k as
// it finishes one; when no more threads can be started, the ones that did
// and the calling one share the work. Returns when all are done. Should a
// work item throw (std::bad_alloc from a large grid, say), no item starts
// after it, every thread is joined and the first exception goes on to the
// caller: thrown past a joinable thread or out of one, it would end the
// program.
template <typename Work>
void parallelFor(std::size_t count, unsigned threads, Work&& work) {
  const std::size_t n = std::min<std::size_t>(workerCount(threads), count);
  if (n <= 1) {
    for (std::size_t k = 0; k < count; ++k) work(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex firstFailure;
  std::exception_ptr failure;
  auto run = [&]() noexcept {
    try {
      for (std::size_t k = next++; k < count && !failed.load(); k = next++) work(k);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(firstFailure);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  try {
    pool.reserve(n - 1);
    for (std::size_t t = 1; t < n; ++t) pool.emplace_back(run);
  } catch (const std::system_error&) {
    // Out of threads: the ones that started and this one share the work.
  } catch (const std::bad_alloc&) {
    // No memory for the pool or a thread's state: the same.
  }
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}
