#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Runs a shell command; its standard output and exit status (-1 when it
// could not run or did not exit).
struct CommandResult {
  int status = -1;
  std::vector<unsigned char> output;
};
CommandResult run(const std::string& command);
// The standard output of a shell command as text.
std::string commandOutput(const std::string& command);
// True when the named program is on the path.
bool haveTool(const std::string& tool);
// The text quoted for the shell.
std::string quote(const std::string& text);

}  // namespace testsupport
