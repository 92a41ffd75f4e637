/*
 * Runs a size benchmark as parent or child, depending on the arguments. The parent finds its own
 * executable, then starts it again with --case for each size and core set, one child after
 * another, and hands the figures after RESULT to printFigures. A failed child costs only its own
 * row: the loop goes on and the return value stays 0.
 */
#include "bench_children.h"

#include "child_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// This program's own path; empty when it cannot be found.
std::string ownPath() {
  char self[4096];
  // readlink adds no terminating null, so n alone marks the end of the path.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  return std::string(self, static_cast<std::size_t>(n));
}

// What follows "RESULT " on the last such line the child printed; empty
// when it printed none (it failed).
std::string runCaseChild(const std::string& self, int size, bool twoCores) {
  return resultOf(childCommand(self, "--case " + std::to_string(size), twoCores));
}

std::vector<int> sizesFrom(int argc, char** argv, const std::vector<int>& defaults) {
  if (argc != 3 || std::string(argv[1]) != "--sizes") return defaults;
  std::vector<int> sizes;
  std::istringstream in(argv[2]);
  std::string item;
  // atoi gives 0 for text, so "1,x,512" leaves just 512.
  while (std::getline(in, item, ','))
    if (std::atoi(item.c_str()) >= 2) sizes.push_back(std::atoi(item.c_str()));
  return sizes;
}

}  // namespace

int runSizeBenchmark(int argc, char** argv, const std::vector<int>& defaults, int (*runCase)(int size),
                     const std::function<void()>& printHeading,
                     const std::function<void(std::istringstream& figures)>& printFigures) {
  // Tested first, or a child would start children of its own.
  if (argc == 3 && std::string(argv[1]) == "--case") return runCase(std::atoi(argv[2]));
  const std::vector<int> sizes = sizesFrom(argc, argv, defaults);
  const std::string self = ownPath();
  if (self.empty()) return 1;
  printHeading();
  for (int size : sizes)
    for (bool twoCores : {false, true}) {
      std::printf("%6d %5s", size, twoCores ? "2" : "all");
      const std::string line = runCaseChild(self, size, twoCores);
      if (line.empty()) {
        std::printf("  failed\n");
        continue;
      }
      std::istringstream figures(line);
      printFigures(figures);
    }
  return 0;
}
