// Runs the shell's tests on an X server of their own. A death test's child
// runs this main again and keeps the server its parent started.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "private_x_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  static std::unique_ptr<PrivateXServer> server;
  if (!GTEST_FLAG_GET(list_tests) && !std::getenv("SHELL_TEST_PRIVATE_DISPLAY")) {
    server = std::make_unique<PrivateXServer>();
    if (server->running()) setenv("SHELL_TEST_PRIVATE_DISPLAY", "1", 1);
  }
  return RUN_ALL_TESTS();
}
