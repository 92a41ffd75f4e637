// Damaged rasters read through GDAL are refused, whole and as tiles, where
// GDAL says it failed (or libjpeg that it met damaged data) even when its
// read call succeeds; valid files, some of them with GDAL warnings, read
// as GDAL's own translation of them. The damaged files are written by
// gdal_translate and then truncated or overwritten in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../imageio/support.h"
#include "command.h"
#include "temp_folder.h"
#include "terrain/files/gdal_raster.h"
#include "terrain/files/gdal_tile_source.h"
#include "terrain/tiles/tile_cache.h"
#include "test_data.h"

namespace {

using testsupport::Bytes;
using testsupport::quote;
using testsupport::readBytes;
using testsupport::writeBytes;

void requireTools() {
  for (const char* tool : {"gdal_translate", "gdal_edit.py"})
    if (!testsupport::haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
}

void mustRun(const std::string& command) {
  ASSERT_EQ(testsupport::run(command + " >/dev/null 2>&1").status, 0) << command;
}

// A 600 x 450 Int16 GeoTIFF of a smooth surface, heights 40 to 250, with
// statistics (opening it as tiles then reads no samples) unless said not to.
std::string writeSurface(const TempFolder& folder, bool statistics = true) {
  std::ostringstream text;
  text << "ncols 600\nnrows 450\nxllcorner 0\nyllcorner 0\ncellsize 30\n";
  for (int j = 0; j < 450; ++j) {
    for (int i = 0; i < 600; ++i)
      text << (i ? " " : "") << std::lround(145.0 + 100.0 * std::sin(i / 41.0) * std::cos(j / 29.0) + 0.01 * i);
    text << "\n";
  }
  const std::string ascii = folder.path("surface.asc"), tiff = folder.path("surface.tif");
  testsupport::writeText(ascii, text.str());
  mustRun("gdal_translate -q -ot Int16 " + quote(ascii) + " " + quote(tiff));
  if (statistics) mustRun("GDAL_PAM_ENABLED=NO gdal_edit.py -setstats 40 250 145 50 " + quote(tiff));
  return tiff;
}

// Cut at a share of the file, or 64 of its bytes there overwritten with
// noise or with 0xFF (in JPEG data, the start of a marker).
enum class Damage { truncated, noise, markerBytes };

void damage(const std::string& name, Damage kind, double share) {
  Bytes bytes = readBytes(name);
  const std::size_t at = static_cast<std::size_t>(bytes.size() * share);
  if (kind == Damage::truncated) {
    bytes.resize(at);
  } else {
    for (std::size_t k = at; k < std::min(bytes.size(), at + 64); ++k)
      bytes[k] = kind == Damage::noise ? static_cast<unsigned char>(k * 151 + 7) : 0xFF;
  }
  writeBytes(name, bytes);
}

// GDAL's own samples of the first band, as Float32, by gdal_translate.
std::vector<float> gdalSamples(const TempFolder& folder, const std::string& name) {
  const std::string raw = folder.path("oracle.raw");
  mustRun("gdal_translate -q -b 1 -ot Float32 -of ENVI " + quote(name) + " " + quote(raw));
  const Bytes bytes = readBytes(raw);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

struct TileReads {
  int read = 0;
  int failed = 0;
  std::string error;
};

// Every level-0 tile of the file, or nothing when it does not open as tiles.
TileReads readLevelZero(const std::string& name) {
  TileReads reads;
  std::string error;
  const std::shared_ptr<GdalHeightSource> source = GdalHeightSource::open(name.c_str(), error);
  EXPECT_TRUE(source) << name << ": " << error;
  if (!source) return reads;
  const TilePyramid& pyramid = source->pyramid();
  for (int y = 0; y < pyramid.tilesJ(0); ++y) {
    for (int x = 0; x < pyramid.tilesI(0); ++x) {
      TileHeights tile;
      if (source->read({0, x, y}, tile, error, nullptr)) {
        ++reads.read;
      } else {
        ++reads.failed;
        reads.error = error;
      }
    }
  }
  return reads;
}

struct DamageCase {
  const char* name;
  const char* options;  // gdal_translate's, from the Int16 surface
  Damage kind;
  double share;
};

// Truncated and overwritten tiles and strips of lossless codecs (GDAL's
// read fails), and JPEG data damaged inside a TIFF's tile or a JPEG file
// (the read succeeds; libjpeg warns of corrupt data or of the file's end).
const DamageCase kDamaged[] = {
    {"deflate_truncated.tif", "-co TILED=YES -co COMPRESS=DEFLATE", Damage::truncated, 0.7},
    {"lzw_overwritten.tif", "-co TILED=YES -co COMPRESS=LZW", Damage::noise, 0.6},
    {"zstd_strips_truncated.tif", "-co COMPRESS=ZSTD", Damage::truncated, 0.5},
    {"jpeg_tiles_overwritten.tif", "-ot Byte -scale 40 250 0 255 -co TILED=YES -co COMPRESS=JPEG",
     Damage::markerBytes, 0.6},
    {"jpeg_overwritten.jpg", "-of JPEG -ot Byte -scale 40 250 0 255", Damage::noise, 0.6},
    {"jpeg_truncated.jpg", "-of JPEG -ot Byte -scale 40 250 0 255", Damage::truncated, 0.6},
};

TEST(DamagedRaster, IsRefusedWholeAndItsDamagedTilesFailWhileItsTwinReads) {
  requireTools();
  TempFolder folder;
  const std::string surface = writeSurface(folder);
  for (const DamageCase& c : kDamaged) {
    SCOPED_TRACE(c.name);
    const std::string twin = folder.path(std::string("twin_") + c.name), damaged = folder.path(c.name);
    mustRun("gdal_translate -q " + std::string(c.options) + " " + quote(surface) + " " + quote(twin));
    mustRun("cp " + quote(twin) + " " + quote(damaged));
    damage(damaged, c.kind, c.share);

    const RasterHeights whole = readRaster(damaged.c_str());
    EXPECT_FALSE(whole.bytes || whole.heights);
    const RasterHeights twinWhole = readRaster(twin.c_str());
    EXPECT_TRUE(twinWhole.bytes || twinWhole.heights);

    const TileReads tiles = readLevelZero(damaged);
    EXPECT_GT(tiles.failed, 0);
    EXPECT_NE(tiles.error.find("could not be read"), std::string::npos) << tiles.error;
    const TileReads twinTiles = readLevelZero(twin);
    EXPECT_EQ(twinTiles.failed, 0) << twinTiles.error;
    EXPECT_EQ(twinTiles.read, tiles.read + tiles.failed);
  }
}

// Without statistics in the file, opening it as tiles reads the whole band
// for its range: a damaged one is refused with GDAL's reason.
TEST(DamagedRaster, OpeningAsTilesSaysGdalsReasonWhenTheRangePassFails) {
  requireTools();
  TempFolder folder;
  const std::string name = folder.path("deflate_truncated.tif");
  mustRun("gdal_translate -q -co TILED=YES -co COMPRESS=DEFLATE " + quote(writeSurface(folder, false)) + " " +
          quote(name));
  damage(name, Damage::truncated, 0.7);
  std::string error;
  EXPECT_FALSE(GdalHeightSource::open(name.c_str(), error));
  EXPECT_EQ(error.rfind("GDAL could not read it: ", 0), 0u) << error;
}

// A level-0 tile whose JPEG data is damaged is made from a coarser tile (the
// overviews are whole), also when it is tried again, and the cache says so
// once.
TEST(DamagedRaster, TheCacheMakesADamagedTileFromACoarserOneAndSaysSoOnce) {
  requireTools();
  if (!testsupport::haveTool("gdaladdo")) GTEST_SKIP() << "gdaladdo is not installed";
  TempFolder folder;
  const std::string name = folder.path("jpeg_tiles.tif");
  mustRun("gdal_translate -q -ot Byte -scale 40 250 0 255 -co TILED=YES -co BLOCKXSIZE=128 -co BLOCKYSIZE=128 "
          "-co COMPRESS=JPEG " + quote(writeSurface(folder)) + " " + quote(name));
  mustRun("gdaladdo -q -r average " + quote(name) + " 2 4");
  // The full band's tiles come first in the file, its overviews after them.
  damage(name, Damage::markerBytes, 0.3);
  std::string error;
  const std::shared_ptr<GdalHeightSource> source = GdalHeightSource::open(name.c_str(), error);
  ASSERT_TRUE(source) << error;
  TileCache cache(source, {64u << 20, 2});
  const TilePyramid& pyramid = source->pyramid();
  std::vector<TileKey> wanted;
  for (int y = 0; y < pyramid.tilesJ(0); ++y)
    for (int x = 0; x < pyramid.tilesI(0); ++x) wanted.push_back({0, x, y});
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<const TileHeights>> tiles;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    cache.want(wanted);
    tiles.clear();
    for (const TileKey& key : wanted)
      if (std::shared_ptr<const TileHeights> tile = cache.find(key)) tiles.push_back(tile);
    if (tiles.size() == wanted.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(tiles.size(), wanted.size());
  // The cache tries a failed tile again after half a second: the second
  // read must fail too, not take what GDAL kept of the first.
  for (int k = 0; k < 30; ++k) {
    cache.want(wanted);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  tiles.clear();
  for (const TileKey& key : wanted)
    if (std::shared_ptr<const TileHeights> tile = cache.find(key)) tiles.push_back(tile);
  ASSERT_EQ(tiles.size(), wanted.size());
  const auto approximate = std::count_if(tiles.begin(), tiles.end(), [](const auto& tile) { return tile->approximate; });
  EXPECT_GT(approximate, 0);
  EXPECT_LT(approximate, static_cast<long>(tiles.size()));
  const std::vector<std::string> messages = cache.takeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("could not be read"), std::string::npos) << messages[0];
}

// The whole read gives GDAL's own samples where the file has heights:
// only the voids, filled, differ.
void expectGdalSamples(const std::string& file) {
  SCOPED_TRACE(file);
  TempFolder folder;
  const RasterHeights read = readRaster(file.c_str());
  ASSERT_TRUE(read.bytes || read.heights);
  const std::vector<float> expected = gdalSamples(folder, file);
  long long differing = 0;
  if (read.bytes) {
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(read.bytes->width) * read.bytes->height);
    for (std::size_t k = 0; k < expected.size(); ++k) differing += read.bytes->pixels[k] != expected[k];
  } else {
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(read.heights->width()) * read.heights->height());
    const float* heights = read.heights->levels();
    for (std::size_t k = 0; k < expected.size(); ++k) differing += heights[k] != expected[k];
  }
  EXPECT_EQ(differing, read.voids);
}

// Real terrain (SRTM with voids), 16-bit PNGs, LZW and JPEG-compressed TIFFs.
TEST(DamagedRaster, ValidFilesReadAsGdalTranslatesThem) {
  requireTools();
  for (const char* file : {"terrain/source/mt_rainier_90m.tif", "terrain/dem/rainier_64_int16.tif",
                           "terrain/dem/rainier_64_float32.tif", "pngsuite/png/basn0g16.png",
                           "pngsuite/png/basi0g16.png", "tiff/generated/gray16_lzw.tif",
                           "tiff/generated/rgb8_jpeg.tif", "tiff/libtiffpic/ycbcr-cat.tif"})
    expectGdalSamples(testData(file));
}

// Files GDAL reads right with a warning: old-style LZW codes, old-style JPEG.
TEST(DamagedRaster, FilesReadWithGdalsWarningsReadAsGdalTranslatesThem) {
  requireTools();
  for (const char* larger : {"tiff/libtiffpic/quad-lzw.tif", "tiff/libtiffpic/zackthecat.tif",
                             "tiff/libtiff-test-images/ojpeg_chewey_subsamp21_multi_strip.tiff"}) {
    std::string path;
    if (!largerTestData(larger, path)) return;
    expectGdalSamples(path);
  }
}

}  // namespace
