/*
 * Runs real worker threads to check how a preparation reports, completes and abandons its list of
 * steps. Each test moves a vector of named steps into start(), and a step reaches the same object
 * through self to report its share or ask whether to stop. Where timing matters, the test and the
 * step meet through atomic flags, so the status is sampled at a known moment.
 */
#include "terrain/work/preparation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives up after 10000 sleeps of a millisecond, so with a stuck worker the checks that follow fail
// instead of this loop spinning for good.
void waitUntilIdle(const Preparation& p) {
  for (int k = 0; k < 10000 && p.running(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Preparation, RunsItsStepsInOrderOnAnotherThread) {
  Preparation p;
  std::vector<std::string> ran;
  std::thread::id worker;
  std::vector<Preparation::Step> steps;
  // The name is captured by value because the loop variable is gone when the step runs. The vector
  // and the id are plain variables, so the test reads them only after the wait.
  for (const char* name : {"first", "second", "third"})
    steps.push_back({name, [&ran, &worker, name](Preparation& self) {
                       ran.push_back(name);
                       worker = std::this_thread::get_id();
                       self.report(0.5);
                     }});
  ASSERT_TRUE(p.start(std::move(steps)));
  waitUntilIdle(p);
  const PreparationStatus status = p.status();
  EXPECT_FALSE(status.running);
  EXPECT_EQ(status.finished, 3);
  EXPECT_TRUE(status.step.empty());
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(Preparation, TellsTheRunningStepAndItsShare) {
  Preparation p;
  // A two-way handshake: reported tells the test that 0.25 is in place, and release holds the step
  // open until the status has been read.
  std::atomic<bool> reported{false}, release{false};
  std::vector<Preparation::Step> steps;
  steps.push_back({"Finding the visible blocks", [&](Preparation& self) {
                     self.report(0.25);
                     reported = true;
                     while (!release && !self.cancelled()) std::this_thread::yield();
                     self.report(7.0);  // kept within 0 to 1
                   }});
  ASSERT_TRUE(p.start(std::move(steps)));
  while (!reported) std::this_thread::yield();
  PreparationStatus status = p.status();
  EXPECT_TRUE(status.running);
  EXPECT_EQ(status.step, "Finding the visible blocks");
  EXPECT_DOUBLE_EQ(status.done, 0.25);
  EXPECT_EQ(status.finished, 0);
  release = true;
  waitUntilIdle(p);
  status = p.status();
  EXPECT_EQ(status.finished, 1);
  EXPECT_DOUBLE_EQ(status.done, 1.0);
}

TEST(Preparation, CancelStopsTheStepAndSkipsTheRest) {
  Preparation p;
  std::atomic<bool> started{false}, secondRan{false};
  std::vector<Preparation::Step> steps;
  steps.push_back({"long", [&](Preparation& self) {
                     started = true;
                     while (!self.cancelled()) std::this_thread::yield();
                   }});
  steps.push_back({"after", [&](Preparation&) { secondRan = true; }});
  ASSERT_TRUE(p.start(std::move(steps)));
  while (!started) std::this_thread::yield();
  p.cancel();
  // There is no wait before this check, so cancel() itself must not return until the worker has
  // stopped.
  EXPECT_FALSE(p.running());
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(p.status().finished, 0);
  EXPECT_TRUE(*p.cancelFlag());
  // A new start clears the request.
  std::atomic<bool> ran{false};
  std::vector<Preparation::Step> again;
  again.push_back({"again", [&](Preparation& self) { ran = !self.cancelled(); }});
  ASSERT_TRUE(p.start(std::move(again)));
  waitUntilIdle(p);
  EXPECT_TRUE(ran);
  EXPECT_EQ(p.status().finished, 1);
}

// The destructor waits for a step that is still running.
TEST(Preparation, DestroyingItStopsTheWorker) {
  // Declared outside the block so that they outlive the worker, which still writes to stopped
  // while p is being destroyed.
  std::atomic<bool> started{false}, stopped{false};
  {
    Preparation p;
    std::vector<Preparation::Step> steps;
    steps.push_back({"long", [&](Preparation& self) {
                       started = true;
                       while (!self.cancelled()) std::this_thread::yield();
                       stopped = true;
                     }});
    ASSERT_TRUE(p.start(std::move(steps)));
    while (!started) std::this_thread::yield();
  }
  EXPECT_TRUE(stopped);
}

}  // namespace
