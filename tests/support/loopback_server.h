#pragma once

#include <string>

#include <sys/types.h>

#include "temp_folder.h"

// A web server of the test's own on 127.0.0.1: Debian's nginx run as a
// child (one process, no daemon, its configuration, pid file, logs and
// temporary files in a folder of its own), on a free port, serving one
// folder. Each location serves the same files, one way each:
//
//   /files/     as a server should, with range requests
//   /slow/      at slowBytesPerSecond bytes a second
//   /noranges/  whole files only, whatever range is asked for
//   /errors/    500 Internal Server Error for everything
//   /switch/    as /files/ until switchTo names another of these, then
//               as that one (a server that turns bad in mid-session)
//
// The server is killed with the object. The constructor throws when nginx
// cannot be started or does not answer, which fails the calling test.
class LoopbackServer {
 public:
  explicit LoopbackServer(const std::string& folder, int slowBytesPerSecond = 200);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/LOCATION/NAME", LOCATION one of those above
  // without its slashes.
  std::string url(const std::string& location, const std::string& name) const;
  // From the next request on, /switch/ answers as the location named
  // ("files", "slow", "noranges" or "errors").
  void switchTo(const std::string& location);
  // Kills the server now (as if it stopped in the middle of a request);
  // later requests find nothing listening.
  void stop();
  // Lines of the server's access log: one per request it answered.
  std::string accessLog() const;

 private:
  bool start(const std::string& folder, int slowBytesPerSecond);

  TempFolder prefix_;
  pid_t child_ = -1;
  int port_ = 0;
};
