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
