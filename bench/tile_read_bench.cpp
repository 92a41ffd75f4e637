// tile_read_bench: tiles of a large elevation model read through GDAL and
// the tile cache. The model is a generated 16385 x 16385 Int16 grid written
// at bench time as a cloud-optimised GeoTIFF (gdal_translate -of COG, 256
// blocks, DEFLATE, overviews by average), kept in FOLDER for later runs.
// Printed for it: the time to open it and read the coarsest tile, the tiles
// a second the cache's workers read at level 0 and at two middle levels
// (each a region of its own, so no level finds another's blocks in GDAL's
// cache), the peak resident memory, and the levels level 0's tiles span
// in the region read (beyond 0 to 255 where the range taken from a coarse
// level missed some).
//   tile_read_bench [FOLDER]     (default /tmp/tile-read-bench)
//   tile_read_bench --case FILE  (one measured run, as the children do)
// Each run is a child process of its own, once on all cores and once on
// two (BENCH_TWO_CORES), printed side by side.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_command.h"
#include "terrain/files/gdal_tile_source.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/tiles/tile_cache.h"
#include "terrain/work/clock.h"
#include "terrain/work/cores.h"

namespace {

constexpr int kSide = 16385;
// Tiles read at each measured level: a square of them in the middle.
constexpr int kRegion = 12;

double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// The generated landscape as raw Int16 rows (levels times 12 plus a fine
// ripple, so that heights are not steps of one byte) and a virtual raster
// describing them, then the COG made from it; the raw file is removed.
bool makeModel(const std::string& folder, const std::string& cog) {
  std::unique_ptr<Image> levels = generateHeights(kSide, kSide, 7);
  if (!levels) return false;
  const std::string raw = folder + "/model.raw", vrt = folder + "/model.vrt";
  {
    std::ofstream out(raw, std::ios::binary);
    std::vector<short> row(kSide);
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i)
        row[i] = static_cast<short>(levels->pixels[static_cast<std::size_t>(j) * kSide + i] * 12 + (i * 7 + j * 3) % 11);
      out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size() * sizeof(short)));
    }
    if (!out) return false;
  }
  levels.reset();
  std::ofstream(vrt) << "<VRTDataset rasterXSize=\"" << kSide << "\" rasterYSize=\"" << kSide << "\">\n"
                     << "  <SRS>EPSG:32610</SRS><GeoTransform>500000, 30, 0, 5200000, 0, -30</GeoTransform>\n"
                     << "  <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                     << "    <SourceFilename relativeToVRT=\"1\">model.raw</SourceFilename>\n"
                     << "    <ImageOffset>0</ImageOffset><PixelOffset>2</PixelOffset>\n"
                     << "    <LineOffset>" << 2 * kSide << "</LineOffset><ByteOrder>LSB</ByteOrder>\n"
                     << "  </VRTRasterBand>\n</VRTDataset>\n";
  const std::string command = "gdal_translate -q -of COG -co BLOCKSIZE=256 -co COMPRESS=DEFLATE -co RESAMPLING=AVERAGE "
                              "-co NUM_THREADS=ALL_CPUS '" + vrt + "' '" + cog + "'";
  const bool made = std::system(command.c_str()) == 0;
  std::filesystem::remove(raw);
  std::filesystem::remove(vrt);
  return made;
}

// Seconds until the cache holds every tile of a kRegion square of the level
// around the middle.
double readRegion(TileCache& cache, int level) {
  const TilePyramid& pyramid = cache.pyramid();
  const int side = std::min({kRegion, pyramid.tilesI(level), pyramid.tilesJ(level)});
  const int x0 = (pyramid.tilesI(level) - side) / 2, y0 = (pyramid.tilesJ(level) - side) / 2;
  std::vector<TileKey> keys;
  for (int y = y0; y < y0 + side; ++y)
    for (int x = x0; x < x0 + side; ++x) keys.push_back({level, x, y});
  const double start = steadySeconds();
  cache.want(keys);
  while (cache.missing() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return steadySeconds() - start;
}

// One measured run: "RESULT open coarsest tilesPerSecond0 level1 tps1
// level2 tps2 peak threads".
int runCase(const char* file) {
  const double start = steadySeconds();
  std::string error;
  std::shared_ptr<GdalHeightSource> source = GdalHeightSource::open(file, error);
  if (!source) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double opened = steadySeconds() - start;
  TileCache cache(source);
  const TileKey coarsest{source->pyramid().coarsest(), 0, 0};
  while (!cache.find(coarsest)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double coarsestSeconds = steadySeconds() - start;
  const int middle = source->pyramid().coarsest() / 2, upper = middle + 1;
  const double level0 = readRegion(cache, 0);
  const double at1 = readRegion(cache, middle);
  const double at2 = readRegion(cache, upper);
  const auto perSecond = [&](int level, double seconds) {
    const int side = std::min({kRegion, cache.pyramid().tilesI(level), cache.pyramid().tilesJ(level)});
    return side * side / seconds;
  };
  // How far level 0's levels stray outside 0 to 255 when the range came
  // from a coarse level.
  float lowest = 1e30f, highest = -1e30f;
  for (int y = 0; y < cache.pyramid().tilesJ(0); ++y)
    for (int x = 0; x < cache.pyramid().tilesI(0); ++x)
      if (const auto tile = cache.find({0, x, y})) {
        lowest = std::min(lowest, tile->lowest);
        highest = std::max(highest, tile->highest);
      }
  std::printf("RESULT %.3f %.3f %.0f %d %.0f %d %.0f %.0f %u %.2f %.2f\n", opened, coarsestSeconds, perSecond(0, level0),
              middle, perSecond(middle, at1), upper, perSecond(upper, at2), peakMiB(), backgroundThreads(), lowest,
              highest);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--case") return runCase(argv[2]);
  const std::string folder = argc > 1 ? argv[1] : "/tmp/tile-read-bench";
  std::filesystem::create_directories(folder);
  const std::string cog = folder + "/model-16385-cog.tif";
  if (!std::filesystem::exists(cog)) {
    std::printf("making %s ...\n", cog.c_str());
    std::fflush(stdout);
    const double start = steadySeconds();
    if (!makeModel(folder, cog)) {
      std::fprintf(stderr, "could not make the model (gdal_translate with the COG driver needed)\n");
      return 1;
    }
    std::printf("made in %.1f s\n", steadySeconds() - start);
  }
  std::printf("model %d x %d Int16, COG, 256 blocks, DEFLATE, overviews by average: %.0f MiB\n", kSide, kSide,
              std::filesystem::file_size(cog) / 1048576.0);
  std::printf("tiles of %d cells; %d x %d tiles a level read by the cache's workers\n", kTileCells, kRegion, kRegion);
  std::printf("%5s %7s %7s %10s %12s %12s %12s %8s %13s\n", "cores", "workers", "open_s", "coarsest_s", "L0_tiles/s",
              "mid_tiles/s", "mid_tiles/s", "peak_MiB", "L0_levels");
  for (bool twoCores : {false, true}) {
    const std::string line = resultOf(childCommand(argv[0], "--case '" + cog + "'", twoCores));
    double opened = 0, coarsest = 0, tps0 = 0, tps1 = 0, tps2 = 0, peak = 0, lowest = 0, highest = 0;
    int level1 = 0, level2 = 0;
    unsigned workers = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %d %lf %d %lf %lf %u %lf %lf", &opened, &coarsest, &tps0, &level1, &tps1,
                    &level2, &tps2, &peak, &workers, &lowest, &highest) != 11) {
      std::printf("%5s  failed\n", twoCores ? "2" : "all");
      continue;
    }
    std::printf("%5s %7u %7.3f %10.3f %12.0f %7.0f (L%d) %7.0f (L%d) %8.0f %6.2f..%.2f\n", twoCores ? "2" : "all",
                workers, opened, coarsest, tps0, tps1, level1, tps2, level2, peak, lowest, highest);
  }
  return 0;
}
