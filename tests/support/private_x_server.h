#pragma once

#include <string>
#include <sys/types.h>

// An Xvfb server of its own for one test process, named by DISPLAY while it
// runs. Tests beside it on a shared server could cover its windows (a
// covered window gets no Expose, so it never draws) or receive its
// synthetic keys.
class PrivateXServer {
 public:
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  // One Xvfb with -displayfd; display_ stays empty when it did not start.
  void start();
  void stop();

  pid_t pid_ = -1;
  std::string display_;
  std::string saved_;
  bool hadDisplay_ = false;
};

// For a whole test program, whatever DISPLAY it was given: a PrivateXServer
// that lasts until the program exits, named in the environment so that a
// death test's child, which runs main again, keeps its parent's. False,
// with the reason on the standard error stream, when none could start: the
// program must then fail before its first test (the test framework would
// call its tests skipped after a failure in a global set-up).
bool startTestProgramXServer();
