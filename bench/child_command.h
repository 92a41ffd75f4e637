#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// The cores the benchmarks' second runs are pinned to: BENCH_TWO_CORES, a
// taskset list of two cores such as "2,3" or "4-5", so that two benchmarks
// on one machine can keep apart; "0,1" when it is unset or not such a list
// (only digits, commas and dashes reach the shell).
inline std::string twoCoreSet() {
  const char* chosen = std::getenv("BENCH_TWO_CORES");
  std::string set = chosen ? chosen : "";
  bool plain = !set.empty() && std::isdigit(static_cast<unsigned char>(set.front())) &&
               std::isdigit(static_cast<unsigned char>(set.back()));
  for (char c : set) plain = plain && (std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '-');
  return plain ? set : "0,1";
}

// The shell command that runs the benchmark at self with args, on two cores
// (taskset -c twoCoreSet(), LP_NUM_THREADS=2) or on all, its errors dropped.
inline std::string childCommand(const std::string& self, const std::string& args, bool twoCores) {
  const std::string pin = twoCores ? "LP_NUM_THREADS=2 taskset -c " + twoCoreSet() + " " : std::string();
  return pin + "'" + self + "' " + args + " 2>/dev/null";
}

// What follows "RESULT " on the last such line the command printed, its
// line end kept; empty when it printed none (it failed).
inline std::string resultOf(const std::string& command) {
  std::string result;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
      if (std::string(line).rfind("RESULT ", 0) == 0) result = line + 7;
    pclose(pipe);
  }
  return result;
}

// For a benchmark measured in one run of its own: runs this program again
// with the same arguments, on all cores and then on two, each run's output
// under a heading, and returns 0 when both succeeded; -1 in those runs
// themselves (BENCH_CORE_RUN is set), which then measure.
inline int runOnBothCoreSets(int argc, char** argv) {
  if (std::getenv("BENCH_CORE_RUN")) return -1;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  std::string args;
  for (int k = 1; k < argc; ++k) {
    args += " '";
    for (const char* c = argv[k]; *c; ++c) args += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    args += "'";
  }
  int status = 0;
  for (bool twoCores : {false, true}) {
    std::printf(twoCores ? "== 2 cores (taskset -c %s)\n" : "== all cores%s\n", twoCores ? twoCoreSet().c_str() : "");
    std::fflush(stdout);
    if (std::system(("BENCH_CORE_RUN=1 " + childCommand(self, args, twoCores)).c_str()) != 0) status = 1;
  }
  return status;
}
