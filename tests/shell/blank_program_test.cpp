// Drives the blank program as a user would, through an X server of its own
// for each test: synthetic keys go to whatever window has the pointer.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "command.h"
#include "private_x_server.h"
#include "shell/window_layout.h"

namespace {

// A command's output without the line end.
std::string commandLine(const std::string& command) {
  std::string output = testsupport::commandOutput(command);
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

// Waits for a child; its exit status, 128 when killed by a signal, -1 (after
// killing it) when it has not ended within the time.
int waitForExit(pid_t child, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

// The window's X id, once the program has mapped it.
std::string waitForWindow() {
  for (int i = 0; i < 250; ++i) {
    const std::string id = commandLine("xdotool search --onlyvisible --name '^Graphics Program$' 2>/dev/null");
    if (!id.empty()) return id.substr(0, id.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

pid_t startBlankProgram() {
  const pid_t child = fork();
  if (child == 0) {
    execl(BLANK_PROGRAM, BLANK_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

}  // namespace

TEST(BlankProgram, OpensTitledWindowAndControlQExitsWithZero) {
  PrivateXServer server;
  ASSERT_TRUE(server.running()) << "could not start Xvfb";
  const pid_t child = startBlankProgram();
  ASSERT_GT(child, 0);
  const std::string id = waitForWindow();
  ASSERT_FALSE(id.empty()) << "no \"Graphics Program\" window appeared";
  EXPECT_EQ(commandLine("xdotool getwindowgeometry --shell " + id + " | grep -E '^(WIDTH|HEIGHT)='"),
            "WIDTH=" + std::to_string(640 + kWindowExtraWidth) + "\nHEIGHT=" +
                std::to_string(480 + kWindowExtraHeight));
  // No window manager: the pointer in the view gives it the keyboard.
  ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " 300 300").c_str()), 0);
  ASSERT_EQ(std::system("xdotool key ctrl+q"), 0);
  EXPECT_EQ(waitForExit(child, 10.0), 0);
}

TEST(BlankProgram, ClosingTheWindowEndsWithZero) {
  PrivateXServer server;
  ASSERT_TRUE(server.running()) << "could not start Xvfb";
  const pid_t child = startBlankProgram();
  ASSERT_GT(child, 0);
  const std::string id = waitForWindow();
  ASSERT_FALSE(id.empty()) << "no \"Graphics Program\" window appeared";
  // Escape that nothing takes closes the main window; run returns 0.
  ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " 300 300").c_str()), 0);
  ASSERT_EQ(std::system("xdotool key Escape"), 0);
  EXPECT_EQ(waitForExit(child, 10.0), 0);
}
