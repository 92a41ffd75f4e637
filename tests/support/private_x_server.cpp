#include "private_x_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Names, in the environment of the test process and so of a death test's
// child, the display its server has.
constexpr const char* kOwnDisplay = "PRIVATE_X_SERVER_DISPLAY";

// True when a client can connect to the display: a server started with
// -displayfd does not take the display's lock file, so an Xvfb started on a
// fixed number at the same moment (xvfb-run -a elsewhere on the machine)
// can take the number from under it.
bool accepts(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  XCloseDisplay(connection);
  return true;
}

}  // namespace

PrivateXServer::PrivateXServer() {
  for (int attempt = 0; attempt < 3 && !running(); ++attempt) {
    start();
    if (running() && !accepts(display_)) stop();
  }
  if (!running()) return;
  if (const char* old = std::getenv("DISPLAY")) {
    saved_ = old;
    hadDisplay_ = true;
  }
  setenv("DISPLAY", display_.c_str(), 1);
}

void PrivateXServer::start() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Goes with the test process, however that ends. No reset when the
    // last client leaves: the check below is a client, and a server that
    // is resetting refuses the test's own.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // Xvfb writes its display number and a newline once it accepts clients.
  char buffer[32] = {};
  ssize_t got = 0;
  while (got < 31) {
    const ssize_t n = read(fds[0], buffer + got, static_cast<size_t>(31 - got));
    if (n <= 0) break;
    got += n;
    if (buffer[got - 1] == '\n') break;
  }
  close(fds[0]);
  if (got == 0 || buffer[got - 1] != '\n') return;
  buffer[got - 1] = '\0';
  display_ = std::string(":") + buffer;
}

void PrivateXServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  display_.clear();
}

PrivateXServer::~PrivateXServer() {
  if (running()) {
    if (hadDisplay_)
      setenv("DISPLAY", saved_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  stop();
}

bool startTestProgramXServer() {
  const char* own = std::getenv(kOwnDisplay);
  const char* display = std::getenv("DISPLAY");
  if (own && display && std::strcmp(own, display) == 0) return true;
  static std::unique_ptr<PrivateXServer> server;
  server = std::make_unique<PrivateXServer>();
  if (!server->running()) {
    std::fprintf(stderr, "could not start a private X server (is Xvfb on PATH?): no test ran\n");
    return false;
  }
  setenv(kOwnDisplay, server->display().c_str(), 1);
  return true;
}
