#include <gtest/gtest.h>
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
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

// Under an address-space limit a work item's allocation fails on some
// thread; std::bad_alloc reaches the caller with every thread joined, and
// the program goes on.
TEST(ParallelFor, AnAllocationFailingUnderALimitReachesTheCaller) {
  AddressSpaceLimit limit(512L << 20);
  ASSERT_TRUE(limit.held());
  bool caught = false;
  try {
    parallelFor(64, 4, [&](std::size_t) {
      std::vector<char> block(std::size_t(256) << 20, 1);
      if (block[block.size() / 2] != 1) std::abort();
    });
  } catch (const std::bad_alloc&) {
    caught = true;
  }
  limit.lift();
  EXPECT_TRUE(caught);
}
#endif

// A work item that throws, on the calling thread or another, reaches the
// caller once every thread is joined, instead of ending the program; items
// not yet started are left.
TEST(ParallelFor, TheFirstExceptionReachesTheCallerAfterEveryThreadIsJoined) {
  for (unsigned threads : {1u, 2u, 8u}) {
    for (std::size_t thrower : {std::size_t{0}, std::size_t{37}, std::size_t{999}}) {
      std::atomic<int> done{0};
      bool caught = false;
      try {
        parallelFor(1000, threads, [&](std::size_t k) {
          if (k == thrower) throw std::runtime_error("item " + std::to_string(k));
          ++done;
        });
      } catch (const std::runtime_error& e) {
        caught = e.what() == "item " + std::to_string(thrower);
      }
      EXPECT_TRUE(caught) << threads << " threads, item " << thrower;
      EXPECT_LT(done.load(), 1000) << threads << " threads, item " << thrower;
    }
  }
}

}  // namespace
