#pragma once

#include <string>
#include <vector>

// A fresh private folder under the system's temporary folder (TMPDIR), for
// one test, removed with everything in it when the object goes. When the
// folder cannot be made the constructor throws, which fails the test that
// asked for it before it writes anywhere else.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& root() const { return root_; }
  // The path of a name inside the folder.
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> entries() const;

 private:
  std::string root_;
};
