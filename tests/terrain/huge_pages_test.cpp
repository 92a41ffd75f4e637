#include "terrain/work/huge_pages.h"

#include <gtest/gtest.h>

// The tunable is added where the kernel gives huge pages on request, kept
// beside other tunables, and never set twice.
TEST(HugePages, TunablesAskForHugePagesOnlyWhereThatChangesSomething) {
  const struct {
    const char* current;
    const char* mode;
    const char* expected;
  } cases[] = {
      {nullptr, "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
      {"", "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.check=3", "always [madvise] never\n", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
      // Already asked (or told not to): the program is not started again.
      {"glibc.malloc.hugetlb=1", "always [madvise] never\n", ""},
      {"glibc.malloc.hugetlb=0", "always [madvise] never\n", ""},
      // Every block gets them anyway, or none does.
      {nullptr, "[always] madvise never\n", ""},
      {nullptr, "always madvise [never]\n", ""},
      // No such file: nothing known, nothing changed.
      {nullptr, "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hugePageTunables(c.current, c.mode), c.expected)
        << (c.current ? c.current : "(unset)") << " / " << c.mode;
}
