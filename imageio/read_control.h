#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

// Lets the code that reads a file on a thread follow the read and stop it.
// While a ReadControl is alive, the readers on its thread report the share
// of the picture read now and then, and give up with no picture, as on a
// damaged file, soon after its flag is set. Controls nest; the innermost
// one counts. Reads on other threads are not affected.
class ReadControl {
 public:
  ReadControl(const std::atomic<bool>* cancel, std::function<void(double)> progress);
  ~ReadControl();
  ReadControl(const ReadControl&) = delete;
  ReadControl& operator=(const ReadControl&) = delete;

 private:
  friend bool readControlled();
  friend bool readCancelled();
  friend const std::atomic<bool>* readCancelFlag();
  friend void reportReadShare(double share);
  const std::atomic<bool>* cancel_;
  std::function<void(double)> progress_;
  ReadControl* outer_;
};

// For the readers: true while a ReadControl is alive on this thread.
bool readControlled();
// For the readers: true once this thread's read should stop.
bool readCancelled();
// For readers that hand work to threads of their own: this thread's flag
// (null when none), for those threads to stop on.
const std::atomic<bool>* readCancelFlag();
// For the readers: the share of the picture read so far, 0 to 1.
void reportReadShare(double share);
// The same as done / total, for a reader that counts rows or bytes.
void reportReadShare(std::size_t done, std::size_t total);
