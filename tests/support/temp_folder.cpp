/*
 * Creates a uniquely named folder, keeps its path in root_ and deletes the tree through that path
 * on destruction.
 */
#include "temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) throw std::runtime_error("no temporary folder: " + error.message());
  std::string pattern = (base / "terrain-test-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so it gets the string's writable buffer.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
  root_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error_code, a failed removal is not thrown from the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::vector<std::string> TempFolder::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order.
  std::sort(names.begin(), names.end());
  return names;
}
