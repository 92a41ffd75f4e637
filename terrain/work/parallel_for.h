#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Threads to use for a request of `threads` (0 for every core).
inline unsigned workerCount(unsigned threads) {
  if (threads > 0) return threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

// Calls work(k) for every k in [0, count) on up to `threads` threads, each
// taking the next k as it finishes one, on fewer when no more threads can
// be started. Returns when all are done.
template <typename Work>
void parallelFor(std::size_t count, unsigned threads, Work&& work) {
  const std::size_t n = std::min<std::size_t>(workerCount(threads), count);
  if (n <= 1) {
    for (std::size_t k = 0; k < count; ++k) work(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t k = next++; k < count; k = next++) work(k);
  };
  std::vector<std::thread> pool;
  pool.reserve(n - 1);
  try {
    for (std::size_t t = 1; t < n; ++t) pool.emplace_back(run);
  } catch (const std::system_error&) {
    // Out of threads: the ones that started and this one share the work.
  }
  run();
  for (std::thread& t : pool) t.join();
}
