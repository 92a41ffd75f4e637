#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Bytes of physical memory, or 0 when the system does not say.
std::size_t physicalMemoryBytes();

// The byte count of the "MemAvailable:" line of /proc/meminfo's text;
// nothing when the line is missing (kernels before 3.14) or unreadable.
std::optional<std::size_t> parseMemAvailable(const std::string& meminfo);
// A control group's memory file holding one byte count (a limit or a
// usage); nothing for "max" (no limit) or anything else that is no count.
std::optional<std::size_t> parseCgroupBytes(const std::string& text);
// The byte count of the named line ("inactive_file 123") of a memory.stat
// text; nothing when the line is missing.
std::optional<std::size_t> parseCgroupStat(const std::string& stat, const std::string& name);

// What the system says about memory, each figure missing where it says
// nothing.
struct MemoryFigures {
  std::optional<std::size_t> available;  // MemAvailable
  std::size_t physical = 0;              // 0 when unknown
  // The tightest control-group limit over this process and the room left
  // under it (the limit less what the group uses, its page cache that can
  // be dropped not counted).
  std::optional<std::size_t> cgroupRoom;
};

// The memory this process may count on: MemAvailable, or physical memory
// where the kernel does not give it, and no more than the room its control
// group's limit leaves; 0 when nothing is known.
std::size_t usableMemoryFrom(const MemoryFigures& figures);

// The figures of this machine and process, read now.
MemoryFigures currentMemoryFigures();
std::size_t usableMemoryBytes();

// The exact picture's cached geometry may take a twelfth of the usable
// memory: the rest goes to the heights, the texture, the level of detail,
// GL's own copies of them and the other programs. With 20 GB available an
// 8193 x 8193 grid (2.1 GB of geometry) is over it and a 7200 x 7200 one
// within. 1 GiB when nothing is known.
constexpr std::size_t kExactCacheShare = 12;
std::size_t exactCacheBudgetFrom(std::size_t usable);
std::size_t exactCacheBudget();
