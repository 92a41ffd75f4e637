// Reads and writes a 4096 x 4096 grey and RGB picture in every format and
// prints our times and peak memory beside ImageMagick's time to decode the
// same files. Each measured step runs in a fresh process of this program, so
// its peak memory is its own.
//
//   imageio_bench [FOLDER]   (files go to FOLDER, default a new temp folder)

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_command.h"
#include "imageio/image_format.h"
#include "imageio/tiff.h"

namespace {

// Runs as parent or as child, chosen by the arguments in main. The parent restarts its own
// executable through best and runProcess, first to write a file and then to read it back, and
// afterwards times convert on that same file, so the order of the three steps matters. A child
// does its one step and prints the seconds on stdout, which reach the parent through a pipe, while
// the kernel supplies the peak memory when the child is reaped. The peak of a child that does
// nothing is subtracted from the other peaks of this program.
constexpr int kSize = 4096;
constexpr int kRepeats = 3;

// Seconds on a monotonic clock, so only differences between two calls mean anything, and clock
// adjustments cannot distort them.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The benchmark picture: the resampled Rainier terrain when the test data is
// there, otherwise a synthetic landscape with fine noise.
std::unique_ptr<Image> picture(int channels) {
  const std::string data = IMAGEIO_BENCH_TESTDATA;
  const std::string file = data + "/terrain/rainier/rainier_4096_resampled_" +
                           (channels == 1 ? "height" : "texture") + ".tif";
  if (std::filesystem::exists(file)) {
    std::unique_ptr<Image> image = readTIFF(file.c_str());
    // A file of another size or channel count falls through to the synthetic picture, because the
    // printed bounds assume exactly kSize x kSize pixels.
    if (image && image->width == kSize && image->height == kSize && image->channels == channels) return image;
  }
  std::unique_ptr<Image> image = Image::create(kSize, kSize, channels);
  // The fixed seed gives every repeat of the write step the same pixels, so the runs can be
  // compared.
  unsigned state = 1;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      for (int k = 0; k < channels; ++k) {
        state = state * 1103515245u + 12345u;
        // The top four bits of the state give noise from -8 to 7, so v stays between 128 - 60 - 40
        // - 8 = 20 and 128 + 60 + 40 + 7 = 235.
        const double v = 128 + 60 * std::sin(x / (97.0 + 11 * k)) * std::cos(y / 131.0) +
                         40 * std::sin((x + y) / 53.0) + static_cast<int>(state >> 28) - 8;
        // Channels are interleaved: with three of them, x = 2, y = 1, k = 1 lands at (4096 + 2) *
        // 3 + 1 = 12295.
        image->pixels[(static_cast<std::size_t>(y) * kSize + x) * channels + k] =
            static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return image;
}

// Child modes. Each prints the seconds its one step took.
int childRead(ImageFormat format, const char* name) {
  const double start = now();
  std::unique_ptr<Image> image = readImage(name, format);
  const double seconds = now() - start;
  if (!image) return 1;
  std::printf("%.6f\n", seconds);
  return 0;
}

int childWrite(ImageFormat format, const char* name, int channels) {
  // Making the picture is kept out of the timed span, but its memory still counts towards the
  // process's peak.
  std::unique_ptr<Image> image = picture(channels);
  const double start = now();
  const bool written = writeImage(name, *image, format);
  const double seconds = now() - start;
  if (!written) return 1;
  std::printf("%.6f\n", seconds);
  return 0;
}

struct Run {
  bool ok = false;
  double inside = 0;   // seconds the step reported
  double process = 0;  // wall seconds of the whole process
  double peakMiB = 0;  // peak resident memory of the process
};

// Runs a program with its output captured; waits and takes its peak memory.
Run runProcess(const std::vector<std::string>& args, bool quiet) {
  Run run;
  int pipeFds[2];
  // Returning early leaves ok false, which is how callers learn of a failure.
  if (pipe(pipeFds) != 0) return run;
  const double start = now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    if (quiet) {
      std::FILE* devnull = std::fopen("/dev/null", "w");
      if (devnull) dup2(fileno(devnull), STDERR_FILENO);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which stay alive until exec replaces the process.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when exec fails. _exit skips the stdio flush, which would otherwise print the
    // parent's buffered output a second time.
    _exit(127);
  }
  // The parent must drop its copy of the write end, or the read loop would never see end of file.
  close(pipeFds[1]);
  std::string output;
  char buffer[256];
  // The pipe is drained before waiting, since a child blocked on a full pipe would never exit.
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  // wait4 reports the usage of this one child, where getrusage would give the maximum over all
  // children reaped so far.
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.process = now() - start;
  // Linux gives ru_maxrss in KiB, so 51200 becomes 50 MiB.
  run.peakMiB = usage.ru_maxrss / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.inside = std::atof(output.c_str());
  return run;
}

// The best of a few runs for time, the largest for memory.
Run best(const std::vector<std::string>& args, bool quiet = false) {
  Run result;
  for (int i = 0; i < kRepeats; ++i) {
    const Run run = runProcess(args, quiet);
    if (!run.ok) return run;
    if (!result.ok || run.process < result.process) {
      const double peak = std::max(result.peakMiB, run.peakMiB);
      result = run;
      result.peakMiB = peak;
    } else {
      result.peakMiB = std::max(result.peakMiB, run.peakMiB);
    }
  }
  return result;
}

std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

double fileMiB(const std::string& name) {
  std::error_code error;
  return static_cast<double>(std::filesystem::file_size(name, error)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  // The child modes are tested before runOnBothCoreSets, so a measured child goes straight to its
  // step.
  if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return childRead(std::atoi(argv[2]), argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
    return childWrite(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
  }
  if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) return 0;
  if (const int both = runOnBothCoreSets(argc, argv); both >= 0) return both;

  std::string folder;
  if (argc == 2) {
    folder = argv[1];
    std::filesystem::create_directories(folder);
  } else {
    // mkdtemp fills in the X's in place, hence the writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "imageio-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    folder = pattern;
  }
  const std::string self = selfPath();
  const Run idle = best({self, "--idle"});
  const double mib = 1024.0 * 1024.0;
  const double pixels = static_cast<double>(kSize) * kSize;

  std::printf("imageio benchmark: %d x %d, best of %d runs; memory is peak resident size above an idle process "
              "(%.1f MiB)\n",
              kSize, kSize, kRepeats, idle.peakMiB);
  std::printf("%-5s %-4s %8s | %8s %9s | %8s %8s %9s %9s | %8s %6s\n", "fmt", "chan", "file MiB", "write s",
              "write MiB", "read s", "proc s", "read MiB", "bound MiB", "IM s", "ours/IM");
  bool allFaster = true;
  bool tiffWithin = true;
  for (int channels : {1, 3}) {
    for (ImageFormat format = 0; format < 4; ++format) {
      const std::string name = folder + "/bench" + std::to_string(channels) + "." + formatExtension(format);
      const Run write = best({self, "--write", std::to_string(format), name, std::to_string(channels)});
      const Run read = best({self, "--read", std::to_string(format), name});
      // Raw output to /dev/null leaves mainly the decoding to be timed. Without convert the exec
      // fails, the run is not ok and the IM columns show 0.
      const Run magick = best({"convert", name, std::string(channels == 1 ? "gray" : "rgb") + ":/dev/null"}, true);
      if (!write.ok || !read.ok) {
        std::printf("%-5s %-4d failed to %s\n", formatName(format), channels, write.ok ? "read" : "write");
        allFaster = false;
        continue;
      }
      const double readMiB = read.peakMiB - idle.peakMiB;
      // The record plus the library's RGBA raster: the TIFF reader's budget.
      const double bound = pixels * (4 + channels) / mib;
      // Our whole process against ImageMagick's whole process.
      const double ratio = magick.ok ? read.process / magick.process : 0;
      if (!magick.ok || ratio > 1.0) allFaster = false;
      if (format == kFormatTIFF && readMiB > bound + 8) tiffWithin = false;
      std::printf("%-5s %-4d %8.1f | %8.3f %9.1f | %8.3f %8.3f %9.1f %9.1f | %8.3f %6.2f\n", formatName(format),
                  channels, fileMiB(name), write.inside, write.peakMiB - idle.peakMiB, read.inside, read.process,
                  readMiB, bound, magick.ok ? magick.process : 0.0, ratio);
    }
  }
  std::printf("write s: the whole write, through a temporary file flushed to the disk and renamed into place.\n");
  std::printf("read s: the read call alone; proc s: our whole reading process, compared with ImageMagick's "
              "whole decoding process (IM s). write MiB includes the %.0f or %.0f MiB source record.\n",
              pixels / mib, pixels * 3 / mib);
  std::printf("our read no slower than ImageMagick on every format: %s\n", allFaster ? "yes" : "NO");
  std::printf("TIFF read peak within width x height x (4 + channels) + 8 MiB: %s\n", tiffWithin ? "yes" : "NO");
  // A folder named by the user keeps its files; only the temporary one is deleted.
  if (argc != 2) std::filesystem::remove_all(folder);
  return 0;
}
