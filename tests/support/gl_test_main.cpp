// The main of every test program that opens windows: its tests run on an
// X server of the process's own (see private_x_server.h), or fail.
#include <gtest/gtest.h>

#include "private_x_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests) && !startTestProgramXServer()) return 1;
  return RUN_ALL_TESTS();
}
