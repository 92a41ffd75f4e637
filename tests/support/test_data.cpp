/*
 * Joins a relative name to one of two root folders and checks that the result exists. An absence
 * is a failure in testData, while largerTestData leaves the choice to skipOrFail.
 */
#include "test_data.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

void skipOrFail(const std::string& path) {
  const char* ci = std::getenv("CI");
  // Only the exact text "true" counts; CI=1 still skips.
  if (ci && std::strcmp(ci, "true") == 0) {
    ADD_FAILURE() << "the larger test sets are missing " << path << " (set SHARED_TESTDATA_DIR)";
    return;
  }
  // This returns from the helper alone, so the test body must still stop on false.
  GTEST_SKIP() << "not run: needs the larger test sets, " << path << " is absent";
}

}  // namespace

std::string testData(const std::string& relative) {
  const std::string path = relative.empty() ? std::string(TESTDATA_DIR) : std::string(TESTDATA_DIR) + "/" + relative;
  std::error_code error;
  if (!fs::exists(path, error)) ADD_FAILURE() << "the repository's test data lacks " << path;
  return path;
}

bool largerTestData(const std::string& relative, std::string& path) {
  path = std::string(SHARED_TESTDATA_DIR) + "/" + relative;
  std::error_code error;
  if (fs::exists(path, error)) return true;
  skipOrFail(path);
  return false;
}
