#pragma once

#include <string>

// Large blocks in transparent huge pages. With the kernel's 4 kB pages a
// 4 GB grid takes about 0.7 s to give back when the program ends (and as
// long to fault in); in 2 MB pages, 30 ms. Where the kernel gives huge
// pages only to memory that asks for them ("madvise", Debian's default),
// glibc's malloc asks once its hugetlb tunable is 1; it reads tunables only
// when the program starts, so the viewer starts itself once more with it.

// The GLIBC_TUNABLES value that adds glibc.malloc.hugetlb=1 to `current`
// (null when unset), given the kernel's mode line (the contents of
// /sys/kernel/mm/transparent_hugepage/enabled, the mode in brackets);
// empty when nothing is to change: the tunable is already set, the kernel
// gives huge pages to every block anyway, or to none.
std::string hugePageTunables(const char* current, const std::string& modeLine);

// Runs the program at /proc/self/exe again with argv and that value, when
// it makes a difference; returns only when it does not, or cannot. Nothing
// changes under a sanitizer or valgrind, which keep their own allocators.
void restartWithHugePages(char** argv);
