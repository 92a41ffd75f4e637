#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "terrain/work/cores.h"

// Calls work(k) for every k in [0, count) on up to `threads` threads (0 for
// every usable core), the calling one among them, each taking the next k as
// it finishes one; when no more threads can be started, the ones that did
// and the calling one share the work. Returns when all are done.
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
