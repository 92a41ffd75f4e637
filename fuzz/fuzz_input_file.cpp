/*
 * Keeps one folder per process and one file name per extension in it: the first write creates the
 * folder, and a later write with the same extension overwrites the file. The folder's removal at
 * exit succeeds only when it is empty, so written paths should be passed to remove.
 */
#include "fuzz/fuzz_input_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace {

// Owns the private folder; its destructor runs when the fuzzer exits normally.
class InputFolder {
 public:
  InputFolder() {
    const char* base = std::getenv("FUZZ_INPUT_DIR");
    if (!base || !*base) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/imageio-fuzz-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy. If it
    // fails, path_ stays empty and write gives no path.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) path_ = name.data();
  }
  ~InputFolder() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  InputFolder(const InputFolder&) = delete;
  InputFolder& operator=(const InputFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const InputFolder& inputFolder() {
  static InputFolder folder;
  return folder;
}

}  // namespace

std::string FuzzInputFile::write(const uint8_t* data, size_t size, const std::string& extension) {
  const std::string& folder = inputFolder().path();
  if (folder.empty()) return std::string();
  std::string path = folder + "/input";
  if (!extension.empty()) path += "." + extension;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  // Tested after close, because buffered bytes may fail only when flushed.
  if (!out) {
    std::remove(path.c_str());
    return std::string();
  }
  return path;
}

void FuzzInputFile::remove(const std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
}
