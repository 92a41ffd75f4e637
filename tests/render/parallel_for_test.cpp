#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "terrain/render/parallel_for.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define PARALLEL_FOR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARALLEL_FOR_UNDER_ASAN 1
#endif
#endif

TEST(ParallelFor, EveryItemOnceOnAnyNumberOfThreads) {
  for (unsigned threads : {0u, 1u, 3u, 64u}) {
    std::vector<std::atomic<int>> seen(1000);
    parallelFor(seen.size(), threads, [&](std::size_t k) { ++seen[k]; });
    int wrong = 0;
    for (const auto& n : seen) wrong += n != 1;
    EXPECT_EQ(wrong, 0) << threads << " threads";
  }
}

#ifdef PARALLEL_FOR_UNDER_ASAN
TEST(ParallelFor, FinishesWhenNoThreadCanStart) {
  GTEST_SKIP() << "the sanitizer's shadow memory does not live under an address-space limit";
}
#else
// Megabytes of address space the process maps now.
long mappedMegabytes() {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// With no room for a thread's stack, the calling thread does all the work
// instead of the program ending on the failed start.
TEST(ParallelFor, FinishesWhenNoThreadCanStart) {
  std::vector<std::atomic<int>> seen(1000);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(mappedMegabytes() + 4) * 1024 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  bool threadsFail = false;
  try {
    std::thread probe([] {});
    probe.join();
  } catch (const std::system_error&) {
    threadsFail = true;
  }
  parallelFor(seen.size(), 8, [&](std::size_t k) { ++seen[k]; });
  ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
  ASSERT_TRUE(threadsFail) << "the limit left room for a thread";
  int wrong = 0;
  for (const auto& n : seen) wrong += n != 1;
  EXPECT_EQ(wrong, 0);
}
#endif

}  // namespace
