/*
 * Runs nginx as a child process for one test and controls it through files and signals. Each start
 * attempt picks a port, writes a configuration, forks and polls until the port answers; the
 * constructor repeats this with a new port and throws with the error log if no attempt succeeds.
 * Behaviour is switched while nginx runs by flag files that it looks for on each request, so no
 * reload is needed.
 */
#include "loopback_server.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tries before giving up: another process may take the free port between
// asking for it and nginx binding it.
constexpr int kPortTries = 8;
// Applies to each attempt, so eight silent ones take about 80 seconds before the constructor
// throws.
constexpr auto kStartLimit = std::chrono::seconds(10);

// What /switch/ may answer as, besides /files/: the presence of a file
// "switch-LOCATION" in the prefix says which.
constexpr const char* kSwitchedTo[] = {"slow", "noranges", "errors"};

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A port nobody listens on now, as the kernel picks one; 0 on failure.
int freePort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return 0;
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  // Binding port 0 makes the kernel choose; getsockname then writes the chosen port into address.
  // If either call fails, port stays 0.
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(socket);
  return port;
}

bool answers(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return false;
  const sockaddr_in address = loopback(port);
  const bool connected = connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(socket);
  return connected;
}

std::string configuration(const std::string& prefix, const std::string& folder, int port, int slowBytesPerSecond) {
  std::ostringstream text;
  // Run as root, nginx would serve as nobody, who cannot read a test's
  // private folders.
  if (geteuid() == 0) text << "user root root;\n";
  // With no master process, the forked pid is the whole server, and killing it leaves no worker
  // behind.
  text << "master_process off;\n"
       << "worker_processes 1;\n"
       << "pid " << prefix << "/nginx.pid;\n"
       << "error_log " << prefix << "/error.log;\n"
       << "events { worker_connections 64; }\n"
       << "http {\n"
       << "  access_log " << prefix << "/access.log;\n";
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    text << "  " << temp << "_temp_path " << prefix << "/" << temp << ";\n";
  text << "  default_type application/octet-stream;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port << ";\n"
       << "    location /files/ { alias " << folder << "/; }\n"
       << "    location /slow/ { alias " << folder << "/; limit_rate " << slowBytesPerSecond << "; }\n"
       << "    location /noranges/ { alias " << folder << "/; max_ranges 0; }\n"
       << "    location /errors/ { return 500; }\n"
       << "    location /switch/ {\n";
  // With switch-slow present, /switch/a.bin becomes /slow/a.bin and "last" makes nginx match
  // locations again. With no flag file, the alias below serves the request as /files/ would.
  for (const char* location : kSwitchedTo)
    text << "      if (-f " << prefix << "/switch-" << location << ") { rewrite ^/switch/(.*)$ /" << location
         << "/$1 last; }\n";
  text << "      alias " << folder << "/;\n"
       << "    }\n"
       << "  }\n"
       << "}\n";
  return text.str();
}

// The sbin folders are often not on an ordinary user's PATH, so they are tried first; the bare
// name leaves the search to execvp.
std::string nginxProgram() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"})
    if (access(path, X_OK) == 0) return path;
  return "nginx";
}

// Returns in the parent only, with the child's pid or -1 when fork fails. Linux ties the death
// signal to the thread that forked, so that thread must outlive the use of the server.
pid_t launch(const std::string& prefix) {
  const std::string program = nginxProgram();
  const std::string config = prefix + "/nginx.conf", errors = prefix + "/error.log";
  const pid_t child = fork();
  if (child != 0) return child;
  // The server goes with the test process, however it ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // -e sends even errors met before the configuration is read to the log that the constructor
  // quotes. "daemon off;" keeps nginx in the forked process, whose pid is the one watched and
  // killed.
  std::vector<const char*> arguments = {program.c_str(), "-p",         prefix.c_str(), "-c", config.c_str(),
                                        "-e",            errors.c_str(), "-g",         "daemon off;", nullptr};
  execvp(arguments[0], const_cast<char* const*>(arguments.data()));
  _exit(127);
}

// Waits until the child answers on the port; false when it ends first or
// does not answer in time (then it is killed).
bool awaitAnswer(pid_t child, int port) {
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < limit) {
    int status = 0;
    // WNOHANG gives 0 while the child runs and its pid once it has ended, which also reaps it.
    if (waitpid(child, &status, WNOHANG) == child) return false;
    if (answers(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return false;
}

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

LoopbackServer::LoopbackServer(const std::string& folder, int slowBytesPerSecond) {
  for (int attempt = 0; attempt < kPortTries; ++attempt)
    if (start(folder, slowBytesPerSecond)) return;
  throw std::runtime_error("nginx did not start on the loopback address: " + fileText(prefix_.path("error.log")));
}

LoopbackServer::~LoopbackServer() { stop(); }

bool LoopbackServer::start(const std::string& folder, int slowBytesPerSecond) {
  port_ = freePort();
  if (port_ == 0) return false;
  // The temporary stream closes at the end of this statement, so the file is complete before nginx
  // reads it.
  std::ofstream(prefix_.path("nginx.conf")) << configuration(prefix_.root(), folder, port_, slowBytesPerSecond);
  const pid_t child = launch(prefix_.root());
  if (child < 0 || !awaitAnswer(child, port_)) return false;
  // Set only after an answer: on the failing paths no child is left to kill.
  child_ = child;
  return true;
}

std::string LoopbackServer::url(const std::string& location, const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + location + "/" + name;
}

// "files" matches no entry, so all the flags are removed. The flag's content does not matter, only
// that it exists.
void LoopbackServer::switchTo(const std::string& location) {
  for (const char* other : kSwitchedTo) {
    const std::string flag = prefix_.path(std::string("switch-") + other);
    if (location == other)
      std::ofstream(flag).put('1');
    else
      std::remove(flag.c_str());
  }
}

// Waiting after the kill means the port is closed on return. Resetting child_ makes a second call,
// such as the destructor's, do nothing.
void LoopbackServer::stop() {
  if (child_ <= 0) return;
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  child_ = -1;
}

// nginx logs a request when it ends, so a reply still being sent is not in the text yet.
std::string LoopbackServer::accessLog() const { return fileText(prefix_.path("access.log")); }
