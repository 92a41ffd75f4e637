/*
 * Works out how much memory the process can still take, and from that the size of a cache. The
 * figures come from text files of the kernel and from sysconf; small parsers turn each text into a
 * count or nothing, so a missing file just drops its figure. Reading the system is kept apart from
 * the arithmetic, which takes its inputs as arguments and can be run on made-up figures.
 */
#include "terrain/work/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string, which the parsers read as no figure.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

// A whole decimal count, surrounding blanks allowed.
std::optional<std::size_t> countIn(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\n");
  // strtoull by itself would take a sign and wrap "-1" round to a huge count, so the first
  // character must be a digit; this also turns away "max".
  if (first == std::string::npos || text[first] < '0' || text[first] > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str() + first, &end, 10);
  // An overflowing number sets errno, and anything but blanks after the digits refuses the text:
  // "12\n" is 12, "12 kB" is nothing.
  if (errno != 0 || text.find_first_not_of(" \t\n", static_cast<std::size_t>(end - text.c_str())) != std::string::npos)
    return std::nullopt;
  return static_cast<std::size_t>(value);
}

// The room under the limit of one group's folder, v2 or v1 files.
std::optional<std::size_t> roomIn(const std::string& folder, bool v2) {
  const std::optional<std::size_t> limit =
      parseCgroupBytes(fileText(folder + (v2 ? "/memory.max" : "/memory.limit_in_bytes")));
  // A v1 group without a limit reports one near 2^63.
  if (!limit || *limit >= (std::size_t(1) << 62)) return std::nullopt;
  const std::optional<std::size_t> used =
      parseCgroupBytes(fileText(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes")));
  const std::optional<std::size_t> cache =
      parseCgroupStat(fileText(folder + "/memory.stat"), v2 ? "inactive_file" : "total_inactive_file");
  std::size_t held = used.value_or(0);
  // With a limit of 1000, 900 used and 300 of droppable cache, 600 are held and 400 are left. The
  // files are read one after another and may disagree, so min keeps the unsigned subtraction from
  // wrapping.
  held -= std::min(held, cache.value_or(0));
  return *limit > held ? *limit - held : 0;
}

// The tightest room over the group of this process and the groups above
// it, as mounted here; nothing without a limit.
std::optional<std::size_t> cgroupRoom() {
  std::istringstream lines(fileText("/proc/self/cgroup"));
  std::string line;
  std::optional<std::size_t> room;
  while (std::getline(lines, line)) {
    const std::size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    // Lines read "id:controllers:path". Version 2 leaves the middle empty, as in "0::/a/b".
    const bool v2 = controllers.empty();
    if (!v2 && controllers != "memory") continue;
    const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    std::string path = line.substr(b + 1);
    // A limit on a parent binds its children too, so "/a/b" is followed by "/a" and then the root,
    // keeping the smallest room found.
    while (true) {
      if (const std::optional<std::size_t> r = roomIn(root + path, v2)) room = std::min(room.value_or(*r), *r);
      if (path.empty() || path == "/") break;
      path.erase(path.find_last_of('/'));
    }
  }
  return room;
}

}  // namespace

std::size_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

std::optional<std::size_t> parseMemAvailable(const std::string& meminfo) {
  std::istringstream lines(meminfo);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    // 13 is the length of "MemAvailable:".
    std::istringstream fields(line.substr(13));
    unsigned long long kb = 0;
    std::string unit;
    if (!(fields >> kb >> unit) || unit != "kB") return std::nullopt;
    return static_cast<std::size_t>(kb) * 1024;
  }
  return std::nullopt;
}

std::optional<std::size_t> parseCgroupBytes(const std::string& text) { return countIn(text); }

std::optional<std::size_t> parseCgroupStat(const std::string& stat, const std::string& name) {
  std::istringstream lines(stat);
  std::string line;
  // The space after the name must match as well, or a longer name with the same beginning would be
  // taken for it.
  while (std::getline(lines, line))
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ' ')
      return countIn(line.substr(name.size() + 1));
  return std::nullopt;
}

std::size_t usableMemoryFrom(const MemoryFigures& figures) {
  std::size_t usable = figures.available.value_or(figures.physical);
  // A usable figure of 0 is no bound here, so the group's room then stands alone.
  if (figures.cgroupRoom && (usable == 0 || *figures.cgroupRoom < usable)) usable = *figures.cgroupRoom;
  return usable;
}

MemoryFigures currentMemoryFigures() {
  MemoryFigures figures;
  figures.available = parseMemAvailable(fileText("/proc/meminfo"));
  figures.physical = physicalMemoryBytes();
  figures.cgroupRoom = cgroupRoom();
  return figures;
}

std::size_t usableMemoryBytes() { return usableMemoryFrom(currentMemoryFigures()); }

std::size_t exactCacheBudgetFrom(std::size_t usable) {
  // 24 GiB usable gives 2 GiB.
  return usable > 0 ? usable / kExactCacheShare : std::size_t(1) << 30;
}

std::size_t exactCacheBudget() { return exactCacheBudgetFrom(usableMemoryBytes()); }
