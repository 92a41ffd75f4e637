#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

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
