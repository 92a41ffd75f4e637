/*
 * Runs shell commands through popen and gathers their standard output and exit status; the other
 * helpers build on run() and quote().
 */
#include "command.h"

#include <cstdio>

#include <sys/wait.h>

namespace testsupport {

CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  unsigned char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.output.insert(result.output.end(), buffer, buffer + got);
  }
  const int status = pclose(pipe);
  // A shell ended by a signal has no exit code and gives -1, as a failed popen does.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string commandOutput(const std::string& command) {
  const CommandResult result = run(command);
  return std::string(result.output.begin(), result.output.end());
}

bool haveTool(const std::string& tool) {
  return run("command -v " + quote(tool) + " >/dev/null 2>&1").status == 0;
}

std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // Single quotes allow no escapes inside, so a quote closes the string, adds an escaped quote
    // and reopens it: a'b becomes 'a'\''b'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

}  // namespace testsupport
