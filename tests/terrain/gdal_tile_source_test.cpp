// Tiles of rasters read through GDAL, against the whole read of the same
// files: files written by GDAL's own tools (tiled GeoTIFFs with and without
// overviews, Int16 with voids, Float32 with a scale and offset, an 8-bit
// band, a virtual raster of two halves).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../imageio/support.h"
#include "command.h"
#include "temp_folder.h"
#include "terrain/files/gdal_raster.h"
#include "terrain/files/gdal_tile_source.h"
#include "terrain/files/terrain_files.h"
#include "terrain/tiles/tile_cache.h"

namespace {

using testsupport::quote;

// 600 x 450 points: levels 0 to 3, 5 x 4 tiles at level 0.
constexpr int kWidth = 600, kHeight = 450;

void requireTools() {
  for (const char* tool : {"gdal_translate", "gdaladdo", "gdalbuildvrt", "gdal_edit.py"})
    if (!testsupport::haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
}

// The command's output is thrown away, so a failure shows the command line itself. The helper
// returns void because gtest's ASSERT macros leave by a plain return, which a function with a
// result could not compile.
void mustRun(const std::string& command) {
  ASSERT_EQ(testsupport::run(command + " >/dev/null 2>&1").status, 0) << command;
}

// The wave spans 200 to 800 and the slope adds at most about 45 at column 639, so heights stay
// between 200 and 845. They therefore fit Int16, the 0 to 1000 input range of the 8-bit test and
// the 0 to 2000 statistics set further down, and cannot collide with the void value -9999.
double surface(int i, int j) { return 500.0 + 300.0 * std::sin(i / 37.0) * std::cos(j / 53.0) + 0.07 * i; }

// Voids: a disc on the corner of four level-0 tiles, one inside a tile, and
// a strip across the border of level 0's and level 1's tiles.
bool isVoid(int i, int j) {
  // Squared distances in whole numbers, so the rim belongs to the disc: with r = 6, the point six
  // columns from the centre is still a void.
  const auto near = [&](int ci, int cj, int r) { return (i - ci) * (i - ci) + (j - cj) * (j - cj) <= r * r; };
  // The strip's columns 250 to 262 straddle column 256, where a level-0 and a level-1 border
  // coincide, and its rows cross the borders at 128 and 256. The second disc spans columns 291 to
  // 309, so it also lies across column 300, where the virtual raster's two halves join.
  return near(128, 128, 6) || near(300, 200, 9) || (i >= 250 && i <= 262 && j >= 40 && j <= 300);
}

// An ESRI ASCII grid of the surface, whole numbers, voids as -9999.
std::string writeSurface(const TempFolder& folder, bool voids, int width = kWidth, int height = kHeight) {
  std::ostringstream text;
  // The void value is declared even when no voids are written; the surface never reaches it, so a
  // plain grid simply has no sample that matches.
  text << "ncols " << width << "\nnrows " << height << "\nxllcorner 0\nyllcorner 0\ncellsize 30\n"
       << "NODATA_value -9999\n";
  // Rows go from the top down, as the format has them, so j here is the same row index that the
  // whole read and the pyramid use in the comparisons.
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i)
      text << (i ? " " : "") << (voids && isVoid(i, j) ? -9999 : std::lround(surface(i, j)));
    text << "\n";
  }
  // The name depends on the voids alone, not on the size: a second call in the same folder with
  // the same choice overwrites the first grid. Callers translate the grid to a TIFF of its own
  // name before asking for another.
  const std::string name = folder.path(voids ? "voids.asc" : "plain.asc");
  testsupport::writeText(name, text.str());
  return name;
}

// DEFLATE is lossless, which the exact comparisons of samples rely on. The large-raster test also
// expects the block width of 128 set here to come back from describeRaster.
const std::string kTiled = "-co TILED=YES -co BLOCKXSIZE=128 -co BLOCKYSIZE=128 -co COMPRESS=DEFLATE";

// The options go into the command unquoted so that the shell splits them into arguments, while
// both file names are quoted. An option holding a space or a shell character would need its own
// quoting.
std::string translate(const TempFolder& folder, const std::string& from, const std::string& name,
                      const std::string& options) {
  const std::string to = folder.path(name);
  mustRun("gdal_translate -q -of GTiff " + options + " " + quote(from) + " " + quote(to));
  return to;
}

// The result can be null: the failed EXPECT records the reason but does not stop the test, so
// callers assert the pointer before they use it.
std::shared_ptr<GdalHeightSource> openSource(const std::string& name) {
  std::string error;
  std::shared_ptr<GdalHeightSource> source = GdalHeightSource::open(name.c_str(), error);
  EXPECT_TRUE(source) << name << ": " << error;
  return source;
}

// The null last argument means that no cancel flag is given. A failed read is recorded as a test
// failure, but the tile is returned all the same, so comparisons after it may fail as well.
TileHeights readTile(HeightSource& source, const TileKey& key) {
  TileHeights tile;
  std::string error;
  EXPECT_TRUE(source.read(key, tile, error, nullptr)) << error;
  return tile;
}

// Keys run row by row, x fastest, and cover one level completely.
std::vector<TileKey> tilesOf(const TilePyramid& pyramid, int level) {
  std::vector<TileKey> keys;
  for (int y = 0; y < pyramid.tilesJ(level); ++y)
    for (int x = 0; x < pyramid.tilesI(level); ++x) keys.push_back({level, x, y});
  return keys;
}

// Every level-0 tile's samples are the whole read's levels, bit for bit.
void expectWholeReadLevels(HeightSource& source, const GridHeights& whole) {
  // The sizes must agree before any sample is compared, because the pyramid's grid positions are
  // used directly as indices into the whole read.
  const TilePyramid& pyramid = source.pyramid();
  ASSERT_EQ(pyramid.width(), whole.width());
  ASSERT_EQ(pyramid.height(), whole.height());
  for (const TileKey& key : tilesOf(pyramid, 0)) {
    // gridI and gridJ turn a sample's place in the tile into a point of the full grid: sample (5,
    // 9) of tile (1, 1) is point (133, 137) at level 0.
    const TileHeights tile = readTile(source, key);
    ASSERT_EQ(tile.samplesI, pyramid.samplesI(key));
    for (int l = 0; l < tile.samplesJ; ++l)
      for (int k = 0; k < tile.samplesI; ++k)
        ASSERT_EQ(tile.level(k, l), static_cast<float>(whole.level(pyramid.gridI(key, k), pyramid.gridJ(key, l))))
            << "tile " << key.x << "," << key.y << " sample " << k << "," << l;
  }
}

// Tiles of one level hold the same samples where they meet.
void expectNeighboursAgree(HeightSource& source) {
  const TilePyramid& pyramid = source.pyramid();
  for (int level = 0; level < pyramid.levels(); ++level) {
    for (const TileKey& key : tilesOf(pyramid, level)) {
      // Looking right and below is enough, since the pair to the left or above is checked from
      // that other tile. On 5 x 4 tiles this makes 16 pairs side by side and 15 one above the
      // other.
      const TileHeights tile = readTile(source, key);
      if (key.x + 1 < pyramid.tilesI(level)) {
        const TileHeights right = readTile(source, {level, key.x + 1, key.y});
        // Tiles overlap by one line of samples: index kTileCells is the last column of this tile
        // and column 0 of the next. Filled voids on a border must therefore come out the same from
        // two separate reads.
        for (int l = 0; l < tile.samplesJ; ++l) ASSERT_EQ(tile.level(kTileCells, l), right.level(0, l)) << level;
      }
      if (key.y + 1 < pyramid.tilesJ(level)) {
        const TileHeights below = readTile(source, {level, key.x, key.y + 1});
        for (int k = 0; k < tile.samplesI; ++k) ASSERT_EQ(tile.level(k, kTileCells), below.level(k, 0)) << level;
      }
    }
  }
}

struct FileCase {
  const char* name;
  bool voids;
  const char* options;
};

TEST(GdalTileSource, LevelZeroTilesAreTheWholeReadsLevelsAndNeighboursAgree) {
  requireTools();
  TempFolder folder;
  const FileCase cases[] = {
      {"int16_voids.tif", true, "-ot Int16 -a_srs EPSG:32610"},
      {"float_scaled.tif", true, "-ot Float32 -a_srs EPSG:32610 -a_scale 0.5 -a_offset 100"},
      {"float_plain.tif", false, "-ot Float32 -a_srs EPSG:32610"},
      {"striped.tif", true, "-ot Int16 -a_srs EPSG:32610 -co TILED=NO"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Tiling is added unless the case asks for strips, so that the same checks run on both block
    // layouts. The scale and offset options leave the stored samples alone and only say how to
    // turn them into heights: a stored 500 stands for 500 * 0.5 + 100 = 350.
    const std::string file = translate(folder, writeSurface(folder, c.voids), c.name,
                                       std::string(c.options).find("TILED=NO") == std::string::npos
                                           ? std::string(c.options) + " " + kTiled
                                           : std::string(c.options));
    const auto source = openSource(file);
    ASSERT_TRUE(source);
    // These files are given no statistics and are small enough for a pass over the band, so the
    // range must come from the samples.
    EXPECT_EQ(source->rangeFrom(), GdalHeightSource::RangeFrom::wholeBand);
    EXPECT_FALSE(source->hasOverviews());
    const GridHeights whole = readHeights(file.c_str());
    ASSERT_FALSE(whole.empty());
    expectWholeReadLevels(*source, whole);
    expectNeighboursAgree(*source);
    ASSERT_TRUE(source->hasMetres());
    // Levels 0 and 255 are the two ends of the range, so a different lowest or highest height, or
    // a scale or offset left out, would show here even where the levels themselves agree.
    EXPECT_DOUBLE_EQ(source->metresAt(0.0), whole.metresAt(0.0));
    EXPECT_DOUBLE_EQ(source->metresAt(255.0), whole.metresAt(255.0));
  }
}

TEST(GdalTileSource, AnEightBitBandKeepsItsBytes) {
  requireTools();
  TempFolder folder;
  // The scaling maps height 0 to byte 0 and 1000 to 255, so a height of 400 is stored as 102. The
  // surface uses just part of the byte range, which lets the test notice levels stretched to 0 to
  // 255.
  const std::string file =
      translate(folder, writeSurface(folder, false), "bytes.tif", "-ot Byte -scale 0 1000 0 255 " + kTiled);
  const auto source = openSource(file);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->rangeFrom(), GdalHeightSource::RangeFrom::bytes);
  EXPECT_FALSE(source->hasMetres());
  const RasterHeights whole = readRaster(file.c_str());
  ASSERT_TRUE(whole.bytes);
  const TilePyramid& pyramid = source->pyramid();
  for (const TileKey& key : tilesOf(pyramid, 0)) {
    const TileHeights tile = readTile(*source, key);
    // Levels of an 8-bit band are the stored bytes with no rescaling, so they are compared
    // exactly. Pixels lie row by row: point (133, 137) is at index 133 + 137 * 600 = 82333.
    for (int l = 0; l < tile.samplesJ; ++l)
      for (int k = 0; k < tile.samplesI; ++k)
        ASSERT_EQ(tile.level(k, l), whole.bytes->pixels[pyramid.gridI(key, k) + pyramid.gridJ(key, l) * kWidth]);
  }
}

// Each sample of a level read from an overview of factor `from` at `step`
// overview pixels a sample is the mean over that overview pixel's square,
// which starts at the sample's point (the last sample, past the overview,
// takes its last pixel).
void expectOverviewMeans(const TileHeights& tile, const GridHeights& whole, int from, int step) {
  const int width = whole.width(), height = whole.height();
  for (int l = 0; l < tile.samplesJ; ++l) {
    for (int k = 0; k < tile.samplesI; ++k) {
      // For example, with from = 4 and step = 2, sample 10 of the first tile takes overview pixel
      // 20, whose square is columns 80 to 83. At width 640 and from = 2 the clamp stops at pixel
      // 319, so the square ends at column 639 and stays inside the grid.
      const int i0 = std::min((tile.key.x * kTileCells + k) * step, width / from - 1) * from;
      const int j0 = std::min((tile.key.y * kTileCells + l) * step, height / from - 1) * from;
      // Levels are a linear function of height, so the mean of the levels equals the level of the
      // mean height. That holds only without voids and with the same range for both files, which
      // is why this is used on the plain surface.
      double sum = 0.0;
      for (int j = j0; j < j0 + from; ++j)
        for (int i = i0; i < i0 + from; ++i) sum += whole.level(i, j);
      // The tolerance is for rounding: the overview's means are stored as Float32 heights before
      // they become levels.
      ASSERT_NEAR(tile.level(k, l), sum / (from * from), 2e-3) << tile.key.level << " " << k << "," << l;
    }
  }
}

TEST(GdalTileSource, OverviewTilesAreTheMeansFromEachSamplePointAndCloseToDecimatedOnes) {
  requireTools();
  TempFolder folder;
  // Sides the factors divide, so that each overview pixel is the mean of
  // exactly its square.
  const std::string asc = writeSurface(folder, false, 640, 448);
  // Three equal copies are needed because gdaladdo writes the overviews into the file it is given.
  // Float32 keeps the means unrounded; Int16 overviews would turn a mean of 500.5 into a whole
  // number and break the tolerance.
  const std::string plain = translate(folder, asc, "plain.tif", "-ot Float32 " + kTiled);
  const std::string all = translate(folder, asc, "all.tif", "-ot Float32 " + kTiled);
  const std::string some = translate(folder, asc, "some.tif", "-ot Float32 " + kTiled);
  mustRun("gdaladdo -q -r average " + quote(all) + " 2 4 8");
  mustRun("gdaladdo -q -r average " + quote(some) + " 2 4");
  const auto decimated = openSource(plain);
  const auto overviews = openSource(all);
  const auto fewer = openSource(some);
  ASSERT_TRUE(decimated && overviews && fewer);
  EXPECT_TRUE(overviews->hasOverviews());
  EXPECT_EQ(describeRaster(all.c_str()).overviews, 3);
  const GridHeights whole = readHeights(plain.c_str());
  const TilePyramid& pyramid = overviews->pyramid();
  ASSERT_EQ(pyramid.levels(), 4);
  for (int level = 1; level < pyramid.levels(); ++level) {
    // The stride is the number of grid points between samples, 2, 4 and 8 for levels 1 to 3, the
    // same as the factors of the overviews added to the full copy.
    const int factor = TilePyramid::stride(level);
    double largest = 0.0, total = 0.0;
    int count = 0;
    for (const TileKey& key : tilesOf(pyramid, level)) {
      // The same key gives a mean from one file and a single grid point from the other. A mean
      // over a square of 8 is centred 3.5 points right of and below its sample, so the two differ
      // by an amount that grows with the factor.
      const TileHeights fromOverview = readTile(*overviews, key), sampled = readTile(*decimated, key);
      expectOverviewMeans(fromOverview, whole, factor, 1);
      // Level 3 of the file without its overview: every other pixel of 4's.
      expectOverviewMeans(readTile(*fewer, key), whole, std::min(factor, 4), factor / std::min(factor, 4));
      for (int l = 0; l < fromOverview.samplesJ; ++l) {
        for (int k = 0; k < fromOverview.samplesI; ++k) {
          EXPECT_EQ(sampled.level(k, l),
                    static_cast<float>(whole.level(pyramid.gridI(key, k), pyramid.gridJ(key, l))));
          const double difference = std::fabs(fromOverview.level(k, l) - sampled.level(k, l));
          largest = std::max(largest, difference);
          total += difference;
          ++count;
        }
      }
    }
    // Within the surface's change over the half square the mean lies off.
    EXPECT_LT(total / count, 1.0 * factor) << level;
    // The limits are in levels and scale with the factor: at level 3 the average difference must
    // stay below 8 and the largest below 16.
    EXPECT_LT(largest, 2.0 * factor) << level;
  }
}

TEST(GdalTileSource, AVirtualRasterOfTwoHalvesGivesTheWholeFilesTiles) {
  requireTools();
  TempFolder folder;
  const std::string asc = writeSurface(folder, true);
  const std::string file = translate(folder, asc, "whole.tif", "-ot Int16 " + kTiled);
  // The window is column offset, row offset, width and height, so the left half ends at column 299
  // and the right begins at 300 with nothing shared. Column 300 lies inside a level-0 tile (256 to
  // 384), so some tiles must be put together from both files.
  translate(folder, file, "left.tif", "-srcwin 0 0 300 450 " + kTiled);
  translate(folder, file, "right.tif", "-srcwin 300 0 300 450 " + kTiled);
  const std::string vrt = folder.path("halves.vrt");
  mustRun("gdalbuildvrt -q " + quote(vrt) + " " + quote(folder.path("left.tif")) + " " + quote(folder.path("right.tif")));
  const auto halves = openSource(vrt);
  const auto single = openSource(file);
  ASSERT_TRUE(halves && single);
  // A full width shows that the halves were placed side by side, without a gap or overlap, before
  // their tiles are compared.
  EXPECT_EQ(halves->pyramid().width(), kWidth);
  for (int level = 0; level < single->pyramid().levels(); ++level)
    for (const TileKey& key : tilesOf(single->pyramid(), level))
      ASSERT_EQ(readTile(*halves, key).levels, readTile(*single, key).levels) << level << " " << key.x << "," << key.y;
}

TEST(GdalTileSource, TheFilesStatisticsGiveTheRangeWhereItHasThem) {
  requireTools();
  TempFolder folder;
  const std::string file = translate(folder, writeSurface(folder, false), "stats.tif", "-ot Int16 " + kTiled);
  // The arguments are minimum, maximum, mean and standard deviation. The range is wider than the
  // surface's own on purpose, so that a range measured from the samples could not pass. Turning
  // PAM off keeps the statistics in the TIFF rather than in a file beside it.
  mustRun("GDAL_PAM_ENABLED=NO gdal_edit.py -setstats 0 2000 500 100 " + quote(file));
  const auto source = openSource(file);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->rangeFrom(), GdalHeightSource::RangeFrom::statistics);
  EXPECT_EQ(source->lowestHeight(), 0.0f);
  EXPECT_EQ(source->highestHeight(), 2000.0f);
  const RasterHeights whole = readRaster(file.c_str());
  ASSERT_TRUE(whole.heights);
  const TileHeights tile = readTile(*source, {0, 1, 1});
  // The tile's level follows the range from the statistics: a height of 500 becomes 500 / 2000 *
  // 255 = 63.75. The whole read's samples are plain heights here, hence the conversion on that
  // side.
  EXPECT_NEAR(tile.level(5, 9), whole.heights->level(kTileCells + 5, kTileCells + 9) / 2000.0 * 255.0, 1e-4);
}

TEST(GdalTileSource, ALargeRasterTakesItsRangeFromACoarseLevel) {
  requireTools();
  if (!testsupport::haveTool("gdal_create")) GTEST_SKIP() << "gdal_create is not installed";
  TempFolder folder;
  // Too large for a pass over the whole band: heights 7 with a 16 x 16
  // patch of 1000 that the coarsest level's samples (every 64th point)
  // miss and the overviews of 8 and 16 hold.
  const std::string base = folder.path("base.tif"), patch = folder.path("patch.tif"), vrt = folder.path("both.vrt");
  mustRun("gdal_create -of GTiff -outsize 4200 4100 -burn 7 -ot Int16 -a_ullr 0 4100 4200 0 " + quote(base));
  // The corners put the patch on columns and rows 16 to 31, since 4100 - 4084 = 16. The overview
  // of 16 then has one pixel that covers exactly the patch, so its average is 1000 and not a blend
  // with the 7 around it.
  mustRun("gdal_create -of GTiff -outsize 16 16 -burn 1000 -ot Int16 -a_ullr 16 4084 32 4068 " + quote(patch));
  // The patch is named last because gdalbuildvrt lets later files cover earlier ones; the other
  // way round the base would hide it.
  mustRun("gdalbuildvrt -q " + quote(vrt) + " " + quote(base) + " " + quote(patch));
  const std::string plain = translate(folder, vrt, "plain.tif", kTiled);
  const std::string withOverviews = translate(folder, vrt, "overviews.tif", kTiled);
  mustRun("gdaladdo -q -r average " + quote(withOverviews) + " 2 4 8 16");
  const RasterDescription description = describeRaster(plain.c_str());
  EXPECT_TRUE(description.readable);
  EXPECT_EQ(description.width, 4200);
  EXPECT_EQ(description.height, 4100);
  EXPECT_EQ(description.sampleType, "Int16");
  EXPECT_EQ(description.overviews, 0);
  EXPECT_EQ(description.blockWidth, 128);
  struct Case {
    std::string file;
    float highest;
  };
  // Both files hold the same full-size samples, so the different highest heights come from the
  // overviews alone. Without them the range is flat, 7 to 7.
  for (const Case& c : {Case{plain, 7.0f}, Case{withOverviews, 1000.0f}}) {
    const auto source = openSource(c.file);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->rangeFrom(), GdalHeightSource::RangeFrom::coarseLevel);
    EXPECT_EQ(source->lowestHeight(), 7.0f);
    EXPECT_EQ(source->highestHeight(), c.highest) << c.file;
    // This tile starts at column and row 2560, far from the patch, so its height is 7, the lowest.
    // Level 0 is expected for the flat range too, where lowest and highest are equal.
    EXPECT_EQ(readTile(*source, {0, 20, 20}).level(3, 3), 0.0f);
  }
}

TEST(GdalTileSource, SaysWhatItCannotReadAndHowToAddOverviews) {
  TempFolder folder;
  std::string error;
  // A file that does not open gives a null source with a reason in the error, while describeRaster
  // reports it through its readable flag.
  EXPECT_FALSE(GdalHeightSource::open(folder.path("missing.tif").c_str(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(describeRaster(folder.path("missing.tif").c_str()).readable);
  // The local message must hold a command that can be run as it stands, with the file's own path
  // in it.
  const std::string local = noOverviewsMessage("/data/big.tif");
  EXPECT_NE(local.find("gdaladdo -r average /data/big.tif"), std::string::npos) << local;
  EXPECT_NE(local.find("terrain-gen --cog"), std::string::npos) << local;
  // What follows the question mark in a remote name can be an access key, so the message must not
  // repeat it.
  const std::string remote = noOverviewsMessage("https://example.org/dem.tif?key=secret");
  EXPECT_EQ(remote.find("secret"), std::string::npos) << remote;
  EXPECT_NE(remote.find("cloud-optimised GeoTIFF"), std::string::npos) << remote;
}

TEST(GdalTileSource, ReadsOnManyThreadsAsOnOneAndFailsWithAMessageWhenTheFileGoes) {
  requireTools();
  TempFolder folder;
  const std::string file = translate(folder, writeSurface(folder, true), "threads.tif", "-ot Int16 " + kTiled);
  const auto source = openSource(file);
  ASSERT_TRUE(source);
  std::vector<TileKey> keys;
  for (int level = 0; level < source->pyramid().levels(); ++level)
    for (const TileKey& key : tilesOf(source->pyramid(), level)) keys.push_back(key);
  // The reference is read on this one thread straight from the source, before the cache exists,
  // and the tiles from the cache must match it exactly.
  std::vector<std::vector<float>> expected;
  for (const TileKey& key : keys) expected.push_back(readTile(*source, key).levels);
  {
    TileCache cache(source, {64u << 20, 4});
    cache.want(keys);
    // Polls for at least ten seconds in all, then gives up, so a cache that never finishes fails
    // the next assertion instead of hanging the test.
    for (int wait = 0; wait < 10000 && cache.missing() > 0; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(cache.missing(), 0u);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const auto tile = cache.find(keys[k]);
      ASSERT_TRUE(tile);
      // An approximate tile is one made from a coarser tile after a failed read. None may appear
      // here, and the cache must have no message to report either.
      EXPECT_FALSE(tile->approximate);
      EXPECT_EQ(tile->levels, expected[k]);
    }
    EXPECT_TRUE(cache.takeMessages().empty());
  }
  // A thread that opens the file after it is gone cannot read it (a fresh
  // source: a new thread may take the id of one of the cache's).
  const auto later = openSource(file);
  ASSERT_TRUE(later);
  // On POSIX systems unlink removes the name, but a handle that is already open can still read the
  // data. That is why the read below is made on a new thread, which has to open the file by name.
  ASSERT_EQ(unlink(file.c_str()), 0);
  bool read = true;
  std::string error;
  // Joining at once makes it sound to look at the result and the error without a lock. The flag
  // starts as true, so a false can only have come from the read.
  std::thread([&] {
    TileHeights tile;
    read = later->read({0, 0, 0}, tile, error, nullptr);
  }).join();
  EXPECT_FALSE(read);
  EXPECT_NE(error.find("could not be read"), std::string::npos) << error;
  // A read asked to stop does.
  std::atomic<bool> cancel{true};
  TileHeights tile;
  EXPECT_FALSE(later->read({0, 1, 1}, tile, error, &cancel));
}

}  // namespace
