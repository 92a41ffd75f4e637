/*
 * Turns a grid's name into heights and perhaps a texture. loadBenchGrid picks the source: test
 * data read directly, a model resampled by GDAL and cached on disk, that model with noise added,
 * or generated terrain. The resampled and roughened paths report failure through an empty path or
 * empty heights, which loadBenchGrid passes on as a grid without heights.
 */
#include "bench_grids.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imageio/image_format.h"
#include "terrain/files/terrain_files.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/grid/height_field.h"

namespace {

const std::string kTerrain = std::string(BENCH_SHARED_TESTDATA) + "/terrain/";

bool isFile(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The filled model of an area ("rainier", ...) resampled to size x size with
// GDAL's cubic filter, as Float32 so the filter's fractions stay.
std::string resampled(const std::string& area, int size) {
  const std::string source = kTerrain + "filled/" + area + "_filled_int16.tif";
  const std::string target = std::string(kBenchGridCache) + "/" + area + "_" + std::to_string(size) + ".tif";
  // An existing file is reused without a look at its contents or age, so a changed source needs
  // the cached file removed.
  if (isFile(target)) return target;
  mkdir(kBenchGridCache, 0755);
  // Written under another name and renamed only on success, so an interrupted run leaves no
  // half-written file that the check above would take for finished. The format is given by -of
  // because ".part" does not tell it.
  const std::string partial = target + ".part";
  const std::string command = "gdal_translate -q -of GTiff -r cubic -ot Float32 -outsize " + std::to_string(size) + " " +
                              std::to_string(size) + " '" + source + "' '" + partial + "'";
  if (std::system(command.c_str()) != 0 || std::rename(partial.c_str(), target.c_str()) != 0) return std::string();
  return target;
}

// A lattice value in [-1, 1] for octave o at (x, y).
double latticeValue(std::uint32_t x, std::uint32_t y, std::uint32_t o) {
  // A hash with no state: unsigned arithmetic wraps, so the same point and octave give the same
  // value in every run, and neighbouring cells agree on their shared corners.
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ o * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // Uses the low 24 bits: 0 becomes -1 and 0x7fffff becomes 0.
  return (h & 0xffffff) / static_cast<double>(0x7fffff) - 1.0;
}

// Value noise in octaves of 1 to 256 cells, all of the same weight (1/f
// noise), so that every scale down to one cell is rough; scaled to rms.
std::vector<double> fractalDetail(int width, int height, double rms) {
  std::vector<double> detail(static_cast<std::size_t>(width) * height, 0.0);
  for (std::uint32_t o = 0; o <= 8; ++o) {
    const int w = 1 << o;
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) {
        const int x0 = i / w, y0 = j / w;
        // Position within the lattice cell, for blending its four corners. With w = 4 and i = 6,
        // x0 is 1 and fx is 0.5, halfway between lattice columns 1 and 2. At w = 1 both fractions
        // are 0 and the corner value is used as it is.
        const double fx = static_cast<double>(i % w) / w, fy = static_cast<double>(j % w) / w;
        const double top = latticeValue(x0, y0, o) * (1 - fx) + latticeValue(x0 + 1, y0, o) * fx;
        const double bottom = latticeValue(x0, y0 + 1, o) * (1 - fx) + latticeValue(x0 + 1, y0 + 1, o) * fx;
        detail[static_cast<std::size_t>(j) * width + i] += (top * (1 - fy) + bottom * fy);
      }
  }
  double sum2 = 0.0;
  for (double d : detail) sum2 += d * d;
  // The sum's own rms is divided out: if it is 2 and 50 is asked for, everything is multiplied by
  // 25.
  const double scale = rms / std::sqrt(sum2 / detail.size());
  for (double& d : detail) d *= scale;
  return detail;
}

// The model's heights in metres plus detail, as levels 0 to 255 again.
GridHeights roughened(const GridHeights& model, double rms) {
  const HeightField* field = model.field();
  // Detail in metres can only be added to a field that knows its metres; a plain picture gives
  // empty heights.
  if (!field || !field->hasMetres()) return GridHeights();
  const int width = field->width(), height = field->height();
  std::vector<double> metres = fractalDetail(width, height, rms);
  double low = INFINITY, high = -INFINITY;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      // The noise buffer is reused: each entry becomes the final height in metres.
      double& m = metres[static_cast<std::size_t>(j) * width + i];
      m += field->metresAt(field->level(i, j));
      low = std::min(low, m);
      high = std::max(high, m);
    }
  std::unique_ptr<HeightField> out = HeightField::create(width, height);
  // A flat surface would make the scaling below divide by zero.
  if (!out || !(high > low)) return GridHeights();
  for (std::size_t k = 0; k < metres.size(); ++k) out->levels()[k] = static_cast<float>((metres[k] - low) * 255.0 / (high - low));
  // Offset and metres per level undo the scaling above: with heights from 400 to 4480 m a level is
  // 16 m, and 2440 m is stored as 127.5, which gives 400 + 127.5 * 16 = 2440 again.
  out->setMetres(low, (high - low) / 255.0);
  if (const Georeference* place = field->georeference()) out->setGeoreference(*place);
  return GridHeights(std::move(out));
}

}  // namespace

BenchGrid loadBenchGrid(const std::string& name, bool withTexture) {
  BenchGrid g;
  const std::size_t dash = name.find('-');
  // Splits at the first dash only, so "everest-dem-4096" gives "everest" and "dem-4096".
  const std::string area = name.substr(0, dash), rest = dash == std::string::npos ? "" : name.substr(dash + 1);
  if (name == "rainier") {
    g.heights = GridHeights(readImage((kTerrain + "rainier/rainier_1201_height.tif").c_str(), kFormatByExtension));
    g.texture = readImage((kTerrain + "rainier/rainier_1201_texture.tif").c_str(), kFormatByExtension);
  } else if (rest == "dem") {
    g.heights = readHeights((kTerrain + "filled/" + area + "_filled_int16.tif").c_str());
  } else if (rest == "dem-4096") {
    const std::string file = resampled(area, 4096);
    if (!file.empty()) g.heights = readHeights(file.c_str());
  } else if (name == "rough-4096") {
    const std::string file = resampled("rainier", 4096);
    if (!file.empty()) g.heights = roughened(readHeights(file.c_str()), 50.0);
  } else if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
    const int n = std::atoi(name.c_str());
    std::unique_ptr<Image> heights = generateHeights(n, n, 7);
    // Shading has to come before the move below, which leaves heights null.
    if (heights && withTexture) g.texture = shadeTerrain(*heights);
    g.heights = GridHeights(std::move(heights));
  }
  return g;
}
