#pragma once

#include <string>
#include <vector>

// How the benchmarks measure a case twice, each time in a child process of
// its own: once on all cores and once on two (taskset -c 0,1 with
// LP_NUM_THREADS=2). A child is this program run with --case and the
// case's arguments; it prints its figures on one line starting "RESULT ".

// This program's own path; empty when it cannot be found.
std::string ownPath();

// Runs `self --case caseArguments`, on two cores where asked, and gives
// what follows "RESULT " on the last such line it printed: empty when it
// printed none (it failed).
std::string runCaseChild(const std::string& self, const std::string& caseArguments, bool twoCores);

// The sizes given as "--sizes N,N,..." (those of 2 or more), else the
// defaults.
std::vector<int> sizesFrom(int argc, char** argv, std::vector<int> defaults);
