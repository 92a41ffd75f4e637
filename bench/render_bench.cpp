// render_bench: frame times of the immediate-mode reference and the cached
// render path on generated and real terrains. Run under xvfb-run -a.
//   render_bench [--sizes N,N,...] [--choices C]
//                                      the table (default 512,1024,2048,4096
//                                      and the Rainier pair); C: textured (the
//                                      default), or lit under flat, smooth,
//                                      sun, height or all
// Each path of each case runs in a child process of its own, so that its
// peak resident memory is its own: once on all cores, once on two
// (BENCH_TWO_CORES, see child_command.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_command.h"
#include "render_bench_case.h"

namespace {

// Both file paths go on a child's command line, so the files must exist until the case's last
// child has ended.
struct BenchCase {
  std::string name;
  std::string heightFile;
  std::string textureFile;
};

// Inside single quotes the shell takes every character literally except the quote itself, which is
// written as a closing quote, an escaped quote and a reopening one: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A stream from popen must be closed with pclose, which also waits for the child, so one
// measurement has ended before the next begins.
struct PipeCloser {
  void operator()(FILE* f) const { pclose(f); }
};

// Runs the command and returns its output line that starts with RESULT.
bool runChild(const std::string& command, CaseResult& result) {
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) return false;
  char line[1024];
  bool found = false;
  // Reads to the end of the output even after a match, so the child can finish writing. A RESULT
  // line holds the tag and ten numbers, well within the buffer.
  while (std::fgets(line, sizeof line, pipe.get()))
    if (parseResult(line, result)) found = true;
  return found;
}

// Keeps the order given and drops whatever atoi reads as less than 2, text included:
// "512,abc,1,2048" gives 512 and 2048. An empty list gives no sizes.
std::vector<int> parseSizes(const std::string& list) {
  std::vector<int> sizes;
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    if (std::atoi(item.c_str()) >= 2) sizes.push_back(std::atoi(item.c_str()));
  return sizes;
}

void printHeader() {
  std::printf("%-12s %5s %-9s %9s %9s %9s %9s %8s %7s", "case", "cores", "path", "upload", "build", "1st frame", "start-up",
              "peak RSS", "B/point");
  for (int c = 0; c < kCameraCount; ++c) std::printf(" %10s", cameraName(c));
  std::printf("\n%-12s %5s %-9s %9s %9s %9s %9s %8s %7s", "", "", "", "ms", "ms", "ms", "ms", "MB", "");
  for (int c = 0; c < kCameraCount; ++c) std::printf(" %10s", "ms/frame");
  std::printf("\n");
}

void printRow(const std::string& name, const char* cores, const char* path, const CaseResult& r) {
  std::printf("%-12s %5s %-9s %9.0f %9.0f %9.0f %9.0f %8.0f %7.1f", name.c_str(), cores, path, r.uploadMs, r.buildMs,
              r.firstFrameMs, r.uploadMs + r.buildMs + r.firstFrameMs, r.peakRssMb, r.bytesPerPoint);
  for (double ms : r.medianMs) std::printf(" %10.1f", ms);
  std::printf("\n");
}

void printRatio(const CaseResult& reference, const CaseResult& cached) {
  std::printf("%-12s %5s %-9s %9s %9s %9s %9.2f %8s %7s", "", "", "ratio", "", "", "",
              (reference.uploadMs + reference.firstFrameMs) / (cached.uploadMs + cached.buildMs + cached.firstFrameMs),
              "", "");
  for (int c = 0; c < kCameraCount; ++c) std::printf(" %10.2f", reference.medianMs[c] / cached.medianMs[c]);
  std::printf("\n");
}

int runChildMode(int argc, char** argv) {
  if (argc != 6) return 2;
  CaseResult result;
  std::string error;
  if (!measureCase(argv[2], argv[3], argv[4], argv[5], result, error)) {
    std::cerr << "render_bench: " << error << "\n";
    return 1;
  }
  std::cout << formatResult(result) << std::endl;
  // The program object and its window go with the process.
  std::_Exit(0);
}

// Both paths of a case on all cores or on two, each in a child of its own;
// false when either failed.
bool measureBoth(const std::string& self, const std::string& choices, const BenchCase& c, bool twoCores) {
  const char* cores = twoCores ? "2" : "all";
  CaseResult results[2];
  const char* paths[2] = {"reference", "cached"};
  bool ok = true;
  for (int p = 0; p < 2 && ok; ++p) {
    const std::string args = std::string("--child ") + paths[p] + " " + choices + " " + shellQuoted(c.heightFile) +
                             " " + shellQuoted(c.textureFile);
    ok = runChild(childCommand(self, args, twoCores), results[p]);
    if (ok) printRow(c.name, cores, paths[p], results[p]);
  }
  if (ok && !results[1].cached) std::printf("%-12s cached path fell back to the reference\n", c.name.c_str());
  if (ok) printRatio(results[0], results[1]);
  if (!ok) std::printf("%-12s %5s failed\n", c.name.c_str(), cores);
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--child") return runChildMode(argc, argv);
  std::vector<int> sizes = {512, 1024, 2048, 4096};
  bool rainier = true;
  std::string choices = "textured";
  for (int k = 1; k < argc; k += 2) {
    const std::string option = argv[k];
    if (k + 1 < argc && option == "--sizes") {
      sizes = parseSizes(argv[k + 1]);
      rainier = false;
    } else if (k + 1 < argc && option == "--choices" && knownChoices(argv[k + 1])) {
      choices = argv[k + 1];
    } else {
      std::cerr << "usage: render_bench [--sizes N,N,...] [--choices textured|flat|smooth|sun|height|all]\n";
      return 2;
    }
  }

  char folder[] = "/tmp/render_bench.XXXXXX";
  if (!mkdtemp(folder)) {
    std::cerr << "render_bench: no temporary folder\n";
    return 1;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<BenchCase> cases;
  for (int n : sizes) {
    const std::string base = std::string(folder) + "/gen" + std::to_string(n);
    BenchCase c{"gen " + std::to_string(n), base + "_height.tif", base + "_texture.tif"};
    const std::string command = shellQuoted(RENDER_BENCH_TERRAIN_GEN) + " --size " + std::to_string(n) + " " +
                                shellQuoted(c.heightFile) + " " + shellQuoted(c.textureFile);
    if (std::system(command.c_str()) != 0) {
      std::cerr << "render_bench: terrain-gen failed for " << n << "\n";
      continue;
    }
    cases.push_back(c);
  }
  const std::string rainierFolder = std::string(RENDER_BENCH_TESTDATA) + "/terrain/rainier/";
  struct stat st;
  if (rainier && stat((rainierFolder + "rainier_1201_height.tif").c_str(), &st) == 0)
    cases.push_back({"rainier 1201", rainierFolder + "rainier_1201_height.tif", rainierFolder + "rainier_1201_texture.tif"});

  std::printf("640 x 480 view, %s; median of 3 to 15 frames after a warm-up, each ended by glFinish\n",
              choices == "textured" ? "textured" : ("lit, " + choices).c_str());
  printHeader();
  std::fflush(stdout);
  int status = 0;
  for (const BenchCase& c : cases)
    for (bool twoCores : {false, true})
      if (!measureBoth(self, choices, c, twoCores)) status = 1;
  std::filesystem::remove_all(folder);
  return status;
}
