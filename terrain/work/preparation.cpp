/*
 * Runs a list of steps on one worker thread and publishes their progress. The status is copied in
 * and out under the mutex, while the cancel and running flags are atomics that can be read without
 * it. Cancelling is cooperative: the worker looks at the flag between steps, and a step has to
 * look for itself.
 */
#include "terrain/work/preparation.h"

#include <algorithm>
#include <system_error>
#include <thread>

Preparation::~Preparation() { cancel(); }

bool Preparation::start(std::vector<Step> steps) {
  // The old worker must be joined before the flag is cleared, or it could miss the request;
  // assigning to a joinable std::thread would also end the program.
  cancel();
  cancel_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = PreparationStatus();
    status_.running = true;
  }
  running_ = true;
  try {
    worker_ = std::thread(&Preparation::runSteps, this, std::move(steps));
    return true;
  } catch (const std::system_error&) {
    // The steps were moved into the thread's arguments only if it started.
    running_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    status_.running = false;
    return false;
  }
}

void Preparation::cancel() {
  cancel_ = true;
  // Joined before the mutex is taken, since the worker needs it to finish. A worker that ended by
  // itself is still joinable.
  if (worker_.joinable()) worker_.join();
  running_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  status_.running = false;
  status_.step.clear();
}

void Preparation::report(double share) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.done = std::clamp(share, 0.0, 1.0);
}

void Preparation::report(const std::string& part, double share) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.step = part;
  status_.done = std::clamp(share, 0.0, 1.0);
}

PreparationStatus Preparation::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

void Preparation::runSteps(std::vector<Step> steps) {
  for (Step& step : steps) {
    if (cancel_) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      status_.step = step.name;
      status_.done = 0.0;
    }
    step.run(*this);
    // A step during which cancelling was asked is not counted as finished, as its results may be
    // partial.
    if (cancel_) break;
    std::lock_guard<std::mutex> lock(mutex_);
    ++status_.finished;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  status_.running = false;
  status_.step.clear();
  running_ = false;
}
