#include <gtest/gtest.h>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "address_space.h"
#include "terrain/work/parallel_for.h"

namespace {

TEST(ParallelFor, EveryItemOnceOnAnyNumberOfThreads) {
  for (unsigned threads : {0u, 1u, 3u, 64u}) {
    std::vector<std::atomic<int>> seen(1000);
    parallelFor(seen.size(), threads, [&](std::size_t k) { ++seen[k]; });
    int wrong = 0;
    for (const auto& n : seen) wrong += n != 1;
    EXPECT_EQ(wrong, 0) << threads << " threads";
  }
}

#ifdef TESTS_UNDER_ADDRESS_SANITIZER
TEST(ParallelFor, FinishesWhenNoThreadCanStart) {
  GTEST_SKIP() << "the sanitizer's shadow memory does not live under an address-space limit";
}
#else
// With no room for a thread's stack, the calling thread does all the work
// instead of the program ending on the failed start.
TEST(ParallelFor, FinishesWhenNoThreadCanStart) {
  std::vector<std::atomic<int>> seen(1000);
  AddressSpaceLimit limit(4L << 20);
  ASSERT_TRUE(limit.held());
  bool threadsFail = false;
  try {
    std::thread probe([] {});
    probe.join();
  } catch (const std::system_error&) {
    threadsFail = true;
  }
  parallelFor(seen.size(), 8, [&](std::size_t k) { ++seen[k]; });
  limit.lift();
  ASSERT_TRUE(threadsFail) << "the limit left room for a thread";
  int wrong = 0;
  for (const auto& n : seen) wrong += n != 1;
  EXPECT_EQ(wrong, 0);
}
#endif

}  // namespace
