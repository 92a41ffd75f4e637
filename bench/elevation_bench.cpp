// Reads elevation models through the viewer's height-file path and prints,
// per file, the read time (best of three) and the peak memory of a process
// that only reads it, beside the file's size and voids. The files are made
// with GDAL's gdal_translate from the Rainier tile: the tile itself, as an
// SRTM .hgt, and resampled to 4096 x 4096 as Int16 and Float32 GeoTIFFs
// with voids, and as Float32 filled beforehand by gdal_fillnodata.py. Each read runs in a fresh process of this program.
//
//   elevation_bench [FOLDER]   (files go to FOLDER, default a new temp folder)
//   elevation_bench --read FILE   (one read, as the measured processes do)

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "child_command.h"
#include "terrain/files/gdal_raster.h"
#include "terrain/files/terrain_files.h"
#include "terrain/work/clock.h"

namespace {

constexpr int kRepeats = 3;

// One read in this process: prints seconds, peak resident megabytes, size
// and voids on one line for the parent.
int readOnce(const char* name) {
  const double start = steadySeconds();
  const GridHeights heights = readHeights(name);
  const double seconds = steadySeconds() - start;
  if (heights.empty()) return 1;
  const int width = heights.field() ? heights.field()->width() : heights.picture()->width;
  const int height = heights.field() ? heights.field()->height() : heights.picture()->height;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.4f %.1f %d %d\n", seconds, usage.ru_maxrss / 1024.0, width, height);
  return 0;
}

struct Reading {
  double seconds = 0.0;
  double peakMb = 0.0;
  int width = 0;
  int height = 0;
};

bool readInChild(const std::string& self, const std::string& file, Reading& reading) {
  const std::string command = "'" + self + "' --read '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  const int fields = std::fscanf(pipe, "%lf %lf %d %d", &reading.seconds, &reading.peakMb, &reading.width,
                                 &reading.height);
  return pclose(pipe) == 0 && fields == 4;
}

long long voidsOf(const std::string& file) { return readRaster(file.c_str()).voids; }

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--read") return readOnce(argv[2]);
  if (const int both = runOnBothCoreSets(argc, argv); both >= 0) return both;
  const std::string tile = std::string(ELEVATION_BENCH_TESTDATA) + "/terrain/source/mt_rainier_90m.tif";
  std::string folder;
  if (argc > 1) {
    folder = argv[1];
    std::filesystem::create_directories(folder);
  } else {
    char name[] = "/tmp/elevation-bench-XXXXXX";
    if (!mkdtemp(name)) return 1;
    folder = name;
  }
  const std::string hgt = folder + "/N46W122.hgt", int16 = folder + "/rainier_4096_int16.tif",
                    float32 = folder + "/rainier_4096_float32.tif", filled = folder + "/rainier_4096_float32_filled.tif";
  const std::string resample = "gdal_translate -q -outsize 4096 4096 -r cubic ";
  if (!run("gdal_translate -q -of SRTMHGT '" + tile + "' '" + hgt + "'") ||
      !run(resample + "'" + tile + "' '" + int16 + "'") ||
      !run(resample + "-ot Float32 '" + tile + "' '" + float32 + "'") ||
      !run("gdal_fillnodata.py -q '" + tile + "' '" + folder + "/filled.tif'") ||
      !run(resample + "-ot Float32 '" + folder + "/filled.tif' '" + filled + "'")) {
    std::fprintf(stderr, "elevation_bench: gdal_translate could not make the files in %s\n", folder.c_str());
    return 1;
  }
  std::printf("%-34s %11s %9s %9s %9s\n", "file", "size", "voids", "read_s", "peak_MB");
  for (const std::string& file : {tile, hgt, int16, float32, filled}) {
    Reading best;
    for (int k = 0; k < kRepeats; ++k) {
      Reading reading;
      if (!readInChild(argv[0], file, reading)) {
        std::fprintf(stderr, "elevation_bench: could not read %s\n", file.c_str());
        return 1;
      }
      if (k == 0 || reading.seconds < best.seconds) best = reading;
    }
    const std::string size = std::to_string(best.width) + "x" + std::to_string(best.height);
    std::printf("%-34s %11s %9lld %9.3f %9.1f\n", std::filesystem::path(file).filename().c_str(), size.c_str(),
                voidsOf(file), best.seconds, best.peakMb);
  }
  return 0;
}
