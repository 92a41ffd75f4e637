/*
 * Checks how meminfo and control group text becomes byte counts, how those figures reduce to one
 * usable amount, and how a cache budget follows from that amount. Fixed inputs keep these results
 * independent of the host. One test reads the running machine instead, so it can only check
 * bounds.
 */
#include "terrain/work/memory_budget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr std::size_t kGiB = std::size_t(1) << 30;

TEST(MemoryBudget, ReadsMemAvailableFromMeminfo) {
  const std::string meminfo =
      "MemTotal:       24000000 kB\nMemFree:         1000000 kB\nMemAvailable:   20000000 kB\nBuffers: 1 kB\n";
  // The kB figure is scaled by 1024, so 20000000 becomes 20480000000 bytes.
  EXPECT_EQ(parseMemAvailable(meminfo), std::optional<std::size_t>(20000000ull * 1024));
  // Kernels before 3.14 have no such line; a damaged one counts as none.
  EXPECT_EQ(parseMemAvailable("MemTotal: 24000000 kB\nMemFree: 1000000 kB\n"), std::nullopt);
  EXPECT_EQ(parseMemAvailable("MemAvailable: lots\n"), std::nullopt);
  EXPECT_EQ(parseMemAvailable(""), std::nullopt);
}

TEST(MemoryBudget, ReadsControlGroupFiles) {
  EXPECT_EQ(parseCgroupBytes("1073741824\n"), std::optional<std::size_t>(kGiB));
  for (const char* none : {"max\n", "", "\n", "12 MB", "-5"}) EXPECT_EQ(parseCgroupBytes(none), std::nullopt) << none;
  const std::string stat = "active_file 5\ninactive_file 7\ntotal_inactive_file 9\n";
  // The key must match a whole name: inactive_file also ends total_inactive_file yet gives 7, and
  // file, which ends all three names, finds nothing.
  EXPECT_EQ(parseCgroupStat(stat, "inactive_file"), std::optional<std::size_t>(7));
  EXPECT_EQ(parseCgroupStat(stat, "total_inactive_file"), std::optional<std::size_t>(9));
  EXPECT_EQ(parseCgroupStat(stat, "file"), std::nullopt);
}

TEST(MemoryBudget, UsableMemoryIsWhatIsAvailableWithinTheGroupsRoom) {
  struct Case {
    const char* name;
    // Filled in the order available, physical, group room; a physical of 0 counts as unknown.
    MemoryFigures figures;
    std::size_t usable;
  };
  const Case cases[] = {
      {"available, not physical", {20 * kGiB, 23 * kGiB, std::nullopt}, 20 * kGiB},
      {"physical without MemAvailable", {std::nullopt, 23 * kGiB, std::nullopt}, 23 * kGiB},
      {"a tighter group limit", {20 * kGiB, 23 * kGiB, 4 * kGiB}, 4 * kGiB},
      {"a looser group limit", {20 * kGiB, 23 * kGiB, 30 * kGiB}, 20 * kGiB},
      {"only the group's room", {std::nullopt, 0, 2 * kGiB}, 2 * kGiB},
      {"nothing known", {std::nullopt, 0, std::nullopt}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(usableMemoryFrom(c.figures), c.usable) << c.name;
}

TEST(MemoryBudget, ThisMachineGivesWhatIsAvailableAtMostPhysical) {
  const MemoryFigures figures = currentMemoryFigures();
  ASSERT_TRUE(figures.available.has_value()) << "this kernel gives MemAvailable";
  EXPECT_GT(usableMemoryBytes(), 0u);
  EXPECT_LE(usableMemoryBytes(), figures.physical);
}

TEST(MemoryBudget, ExactGeometryBudgetIsAShareOfUsableMemory) {
  const std::size_t usable = 20000000000ull;
  const auto geometry = [](std::size_t side) { return side * side * 32; };
  // A side of 8193 takes 2148007968 bytes and one of 7200 takes 1658880000, so the budget must
  // fall between them, about 8.3 to 10.7 percent of usable.
  EXPECT_GT(geometry(8193), exactCacheBudgetFrom(usable));
  EXPECT_LT(geometry(7200), exactCacheBudgetFrom(usable));
  EXPECT_LT(exactCacheBudgetFrom(8 * kGiB), exactCacheBudgetFrom(16 * kGiB));
  // Zero, the usable amount when nothing is known, still yields 1 GiB.
  EXPECT_EQ(exactCacheBudgetFrom(0), kGiB);
}

}  // namespace
