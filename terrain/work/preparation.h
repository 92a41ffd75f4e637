#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "terrain/work/cores.h"

// What the preparation is doing, for the progress bar.
struct PreparationStatus {
  std::string step;      // the running step's name; empty when idle
  double done = 0.0;     // share of that step done, 0 to 1
  bool running = false;  // a worker is still at it
  int finished = 0;      // steps finished since the last start
};

// Readies a grid's derived data off the GUI thread: named steps run one
// after another on one worker thread, each telling how far it has got and
// stopping early when asked to. The GUI thread polls status() and takes
// the results once finished() counts their step; steps share nothing else
// with it.
class Preparation {
 public:
  struct Step {
    std::string name;
    // Runs on the worker; calls report(share) now and then and returns
    // early once cancelled() is true.
    std::function<void(Preparation&)> run;
  };

  Preparation() = default;
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;
  // Cancels and waits for the worker.
  ~Preparation();

  // Cancels whatever runs and starts the steps on a new worker. False, with
  // nothing run, when no thread can be had.
  bool start(std::vector<Step> steps);
  // Asks the running step to stop, waits for the worker, and drops the
  // steps that did not run.
  void cancel();
  // From a step: the share of it done.
  void report(double share);
  // From a step: the part it is at, named, and the share of the step done.
  void report(const std::string& part, double share);
  // From a step: true once it should stop.
  bool cancelled() const { return cancel_.load(); }
  // The same as a flag, for code that polls one.
  const std::atomic<bool>* cancelFlag() const { return &cancel_; }
  PreparationStatus status() const;
  bool running() const { return running_.load(); }

 private:
  void runSteps(std::vector<Step> steps);

  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  mutable std::mutex mutex_;
  PreparationStatus status_;
};
