#include "bench_children.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

std::string ownPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  return std::string(self, static_cast<std::size_t>(n));
}

std::string runCaseChild(const std::string& self, const std::string& caseArguments, bool twoCores) {
  const std::string command = std::string(twoCores ? "LP_NUM_THREADS=2 taskset -c 0,1 " : "") + "'" + self +
                              "' --case " + caseArguments + " 2>/dev/null";
  std::string result;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
      if (std::string(line).rfind("RESULT ", 0) == 0) result = line + 7;
    pclose(pipe);
  }
  return result;
}

std::vector<int> sizesFrom(int argc, char** argv, std::vector<int> defaults) {
  if (argc != 3 || std::string(argv[1]) != "--sizes") return defaults;
  std::vector<int> sizes;
  std::istringstream in(argv[2]);
  std::string item;
  while (std::getline(in, item, ','))
    if (std::atoi(item.c_str()) >= 2) sizes.push_back(std::atoi(item.c_str()));
  return sizes;
}
