/*
 * Decides whether glibc's malloc has to be told to ask for huge pages, and if so puts the setting
 * in the environment and executes the program's own file again. When the restarted process reaches
 * the same call, it finds the setting there and carries on. Whatever ran before the call runs a
 * second time.
 */
#include "terrain/work/huge_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* kTunable = "glibc.malloc.hugetlb";

bool underOwnAllocator() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  return true;
#endif
#endif
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "vgpreload");
#endif
}

}  // namespace

std::string hugePageTunables(const char* current, const std::string& modeLine) {
  if (modeLine.find("[madvise]") == std::string::npos) return std::string();
  const std::string now = current ? current : "";
  // Keeps the restart from repeating, and leaves a value set by the user alone, even 0.
  if (now.find(kTunable) != std::string::npos) return std::string();
  const std::string setting = std::string(kTunable) + "=1";
  // Tunables are parted by colons: "a=1" becomes "a=1:glibc.malloc.hugetlb=1".
  return now.empty() ? setting : now + ":" + setting;
}

void restartWithHugePages(char** argv) {
  if (!argv || !argv[0] || underOwnAllocator()) return;
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  // A file that cannot be opened gives an empty line, and so no restart.
  const std::string line((std::istreambuf_iterator<char>(mode)), std::istreambuf_iterator<char>());
  const std::string tunables = hugePageTunables(std::getenv("GLIBC_TUNABLES"), line);
  if (tunables.empty()) return;
  // The program's own path, so that it keeps its name in the process list.
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return;
  // readlink writes no terminator; the size passed to it kept a byte free.
  path[length] = '\0';
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  execv(path, argv);
  // Not restarted: the program goes on with the pages it has.
}
