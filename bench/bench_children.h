#pragma once

#include <functional>
#include <sstream>
#include <vector>

// How the benchmarks measure a case twice, each time in a child process of
// its own: once on all cores and once on two (taskset -c 0,1, or the
// cores BENCH_TWO_CORES names, see child_command.h, with
// LP_NUM_THREADS=2). A child is this program run with --case and the
// case's size; it prints its figures on one line starting "RESULT ".
//
// runSizeBenchmark is the whole of such a benchmark's main. Run with
// "--case N" it is the child and returns runCase(N). Otherwise it prints
// the heading, then for each size asked for ("--sizes N,N,...", those of 2
// or more; else the defaults) a row from the child on all cores and one
// from the child on two: the size and the cores, then "failed" when the
// child printed no result, else what printFigures makes of its figures
// (starting with a space, ending the line).
int runSizeBenchmark(int argc, char** argv, const std::vector<int>& defaults, int (*runCase)(int size),
                     const std::function<void()>& printHeading,
                     const std::function<void(std::istringstream& figures)>& printFigures);
