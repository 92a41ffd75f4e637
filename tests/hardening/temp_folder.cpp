/*
 * Makes a uniquely named folder and deletes it on destruction; after a failure path_ stays empty
 * and nothing is removed.
 */
#include "temp_folder.h"

#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

TempFolder::TempFolder() {
  std::error_code error;
  const std::string pattern =
      (std::filesystem::temp_directory_path(error) / "hardening-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!error && mkdtemp(name.data())) path_ = name.data();
}

TempFolder::~TempFolder() {
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}
