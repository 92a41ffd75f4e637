// Height files through the image readers and GDAL, checked against files
// made by independent tools (GDAL's command-line tools, ImageMagick) and
// against the real SRTM tile of Mount Rainier.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../imageio/support.h"
#include "temp_folder.h"
#include "test_data.h"
#include "imageio/image_format.h"
#include "imageio/read_control.h"
#include "terrain/grid/elevation_levels.h"
#include "terrain/files/gdal_raster.h"
#include "terrain/files/terrain_files.h"

namespace {

using testsupport::quote;
using testsupport::run;

const std::string kRainier = testData("terrain/source/mt_rainier_90m.tif");

void requireTool(const std::string& tool) {
  if (!testsupport::haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
}

// The command's own output is thrown away, so a failure shows only the command line; callers quote
// the paths in it.
void mustRun(const std::string& command) {
  const testsupport::CommandResult result = run(command + " >/dev/null 2>&1");
  ASSERT_EQ(result.status, 0) << command;
}

// An ESRI ASCII grid of the given heights; nodata, when given, marks voids.
void writeAsciiGrid(const std::string& name, int width, int height, const std::vector<double>& z,
                    const char* nodata = nullptr) {
  std::ostringstream text;
  // Ten significant digits: the default six would write 1012.3456 as 1012.35, an error larger than
  // the 1e-3 of a level that expectNoTerraces allows.
  text.precision(10);
  text << "ncols " << width << "\nnrows " << height << "\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  if (nodata) text << "NODATA_value " << nodata << "\n";
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) text << (i ? " " : "") << z[j * width + i];
    text << "\n";
  }
  testsupport::writeText(name, text.str());
}

// A 16-bit binary greymap (P5, most significant byte first).
void writeWidePgm(const std::string& name, int width, int height, const std::vector<int>& samples) {
  // The maximum of 65535, being over 255, is what makes each sample two bytes. Samples must fit 0
  // to 65535: 10123 goes out as 39 and 139, since 39 * 256 + 139 = 10123.
  std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
  for (int s : samples) {
    bytes += static_cast<char>(s >> 8);
    bytes += static_cast<char>(s & 0xFF);
  }
  testsupport::writeText(name, bytes);
}

// Smooth heights over more points than there are levels, so that most
// neighbours differ by less than one of 255 steps.
std::vector<double> gentleSurface(int width, int height) {
  // At 400 by 60 points the heights run from 1000 to about 1041.9, so one of 255 steps is about
  // 0.16. A column adds 0.06 to 0.14, the 0.1 slope with the wave's own 0.04 either way, which is
  // less than a step.
  std::vector<double> z(static_cast<std::size_t>(width) * height);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) z[j * width + i] = 1000.0 + 0.1 * i + 2.0 * std::sin(i / 50.0) * std::cos(j / 20.0);
  return z;
}

// The levels must follow the source heights affinely, lowest 0 and highest
// 255: no neighbour pair may differ by a whole step where the source differs
// by less, and no differing pair may come out equal.
void expectNoTerraces(const HeightField& field, const std::vector<double>& z) {
  const int width = field.width(), height = field.height();
  ASSERT_EQ(z.size(), static_cast<std::size_t>(width) * height);
  double lowest = z[0], highest = z[0];
  for (double v : z) lowest = std::min(lowest, v), highest = std::max(highest, v);
  // The surface must not be flat, as its range is the divisor. For heights from 1000 to 1041.9,
  // perUnit is about 6.09, so a rise of 0.1 should be about 0.61 of a level.
  const double perUnit = 255.0 / (highest - lowest);
  int fractional = 0;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // Each pair is met once: step 1 looks at the neighbour to the right and step width at the
      // one below; the last column and last row have none there.
      for (const int step : {1, width}) {
        if ((step == 1 && i + 1 == width) || (step == width && j + 1 == height)) continue;
        const std::size_t k = static_cast<std::size_t>(j) * width + i;
        const double source = (z[k + step] - z[k]) * perUnit;
        const double level = static_cast<double>(field.levels()[k + step]) - field.levels()[k];
        ASSERT_NEAR(level, source, 1e-3) << i << "," << j;
        // Only pairs that rounding to whole levels could merge or push a full step apart are
        // counted; differences up to 1e-3 are left out, as they lie within the tolerance just
        // allowed.
        if (std::fabs(source) < 0.999 && std::fabs(source) > 1e-3) {
          ++fractional;
          ASSERT_NE(level, 0.0) << i << "," << j;
          ASSERT_LT(std::fabs(level), 1.0) << i << "," << j;
        }
      }
    }
  }
  // There are nearly two pairs a point, 47,540 for 400 by 60, so over half of them have to be
  // fractional for the test to mean anything.
  EXPECT_GT(fractional, width * height) << "the surface must be gentle enough to show terraces";
  // The pairs above fix only differences; one absolute level rules out a constant shift of them
  // all.
  EXPECT_NEAR(field.level(0, 0), (z[0] - lowest) * perUnit, 1e-3);
}

std::vector<float> levelsOf(const HeightField& field) {
  return std::vector<float>(field.levels(), field.levels() + static_cast<std::size_t>(field.width()) * field.height());
}

TEST(ElevationLevels, LowestIsZeroHighestIs255FractionsKept) {
  std::unique_ptr<HeightField> field = HeightField::create(4, 1);
  const float heights[] = {263.0f, 4371.0f, 263.5f, std::nanf("")};
  std::memcpy(field->levels(), heights, sizeof heights);
  HeightRange range;
  ASSERT_TRUE(heightsToLevels(*field, 1.0, &range));
  EXPECT_EQ(range.lowest, 263.0);
  EXPECT_EQ(range.highest, 4371.0);
  EXPECT_EQ(field->level(0, 0), 0.0f);
  EXPECT_EQ(field->level(1, 0), 255.0f);
  // Half a metre in a range of 4371 - 263 = 4108 is about 0.031 of a level, which rounding to
  // whole levels would lose.
  EXPECT_FLOAT_EQ(field->level(2, 0), 0.5f * 255.0f / 4108.0f);
  EXPECT_EQ(field->level(3, 0), 0.0f) << "a point with no height sits at the bottom";
  ASSERT_TRUE(field->hasMetres());
  EXPECT_DOUBLE_EQ(field->metresAt(0.0), 263.0);
  EXPECT_DOUBLE_EQ(field->metresAt(255.0), 4371.0);
}

TEST(ElevationLevels, FlatUnknownUnitsAndNoHeights) {
  // A flat field has no range to divide by and gets level 0 throughout; a unit size of 0.0 stands
  // for an unknown unit, so no metres are recorded.
  std::unique_ptr<HeightField> flat = HeightField::create(2, 2);
  for (int k = 0; k < 4; ++k) flat->levels()[k] = -7.5f;
  ASSERT_TRUE(heightsToLevels(*flat, 0.0));
  EXPECT_FALSE(flat->hasMetres());
  for (int k = 0; k < 4; ++k) EXPECT_EQ(flat->levels()[k], 0.0f);

  // Metres come from the source unit: 100 * 0.3048 = 30.48 at level 0 and 1100 * 0.3048 = 335.28
  // at level 255.
  std::unique_ptr<HeightField> feet = HeightField::create(2, 1);
  feet->levels()[0] = 100.0f;
  feet->levels()[1] = 1100.0f;
  ASSERT_TRUE(heightsToLevels(*feet, 0.3048));
  EXPECT_DOUBLE_EQ(feet->metresAt(0.0), 30.48);
  EXPECT_DOUBLE_EQ(feet->metresAt(255.0), 335.28);

  // Neither NaN nor infinity counts as a height, so there is no lowest or highest to scale by.
  std::unique_ptr<HeightField> none = HeightField::create(2, 1);
  none->levels()[0] = std::nanf("");
  none->levels()[1] = INFINITY;
  EXPECT_FALSE(heightsToLevels(*none, 1.0));
  EXPECT_TRUE(std::isnan(none->levels()[0])) << "left unchanged";
}

TEST(RainierTile, GeoTiffGivesLevelsMetresAndFilledVoids) {
  RasterHeights raster = readRaster(kRainier.c_str());
  ASSERT_TRUE(raster.heights);
  EXPECT_EQ(raster.voids, 9033);
  EXPECT_EQ(raster.metresPerUnit, 1.0) << "a georeferenced elevation model without a unit is in metres";

  const GridHeights heights = readHeights(kRainier.c_str());
  ASSERT_TRUE(heights.field());
  EXPECT_FALSE(heights.picture());
  const HeightField& field = *heights.field();
  ASSERT_EQ(field.width(), 1201);
  ASSERT_EQ(field.height(), 1201);
  ASSERT_TRUE(field.hasMetres());
  EXPECT_DOUBLE_EQ(field.metresAt(0.0), 263.0);
  EXPECT_DOUBLE_EQ(field.metresAt(255.0), 4371.0);
  // The summit, 4371 m at column 287, row 177: north up as the pixels lie.
  EXPECT_EQ(field.level(287, 177), 255.0f);
  float lowest = 255.0f;
  for (float level : levelsOf(field)) {
    ASSERT_TRUE(std::isfinite(level));
    lowest = std::min(lowest, level);
  }
  EXPECT_EQ(lowest, 0.0f);
  // Every level gives back its point's height, the filled voids' included.
  const float* metres = raster.heights->levels();
  const std::vector<float> levels = levelsOf(field);
  // A level is 4108 / 255, about 16.1 m here, so whole levels could be off by some 8 m; the 1e-3
  // tolerance holds only with the fractions kept.
  for (std::size_t k = 0; k < levels.size(); ++k) ASSERT_NEAR(field.metresAt(levels[k]), metres[k], 1e-3) << k;
}

TEST(RainierTile, VoidsFilledAsGdalsOwnFillToolFillsThem) {
  requireTool("gdal_fillnodata.py");
  TempFolder dir;
  // In Float32, so that the tool keeps the fractions as the viewer does.
  const std::string wide = dir.path("float.tif"), filled = dir.path("filled.tif");
  mustRun("gdal_translate -q -ot Float32 " + quote(kRainier) + " " + quote(wide));
  // The reach of 100 points must be the same as the reader's own, which
  // VoidsBeyondTheFillsReachTakeTheLowestHeight pins down.
  mustRun("gdal_fillnodata.py -q -md 100 " + quote(wide) + " " + quote(filled));
  const RasterHeights ours = readRaster(kRainier.c_str());
  const RasterHeights tool = readRaster(filled.c_str());
  ASSERT_TRUE(ours.heights);
  ASSERT_TRUE(tool.heights);
  // With no voids left in the tool's file, readRaster has nothing to fill there and the comparison
  // is with the tool's values alone.
  EXPECT_EQ(tool.voids, 0);
  const std::size_t count = 1201 * 1201;
  std::size_t differing = 0;
  // Exact comparison, which also counts a point left NaN on either side, as NaN equals nothing.
  for (std::size_t k = 0; k < count; ++k) differing += ours.heights->levels()[k] != tool.heights->levels()[k];
  EXPECT_EQ(differing, 0u);
}

TEST(RainierTile, SrtmHgtGivesTheSameLevels) {
  requireTool("gdal_translate");
  TempFolder dir;
  // An SRTM tile has no header: GDAL takes its place on the globe from the name, here 46 north and
  // 122 west, so the name can't be chosen freely.
  const std::string hgt = dir.path("N46W122.hgt");
  mustRun("gdal_translate -q -of SRTMHGT " + quote(kRainier) + " " + quote(hgt));
  // Listed after the conversion, which may write files of its own, and before the reading, so any
  // file that reading adds shows up.
  const std::vector<std::string> made = dir.entries();
  const GridHeights tif = readHeights(kRainier.c_str());
  const GridHeights srtm = readHeights(hgt.c_str());
  ASSERT_TRUE(tif.field());
  ASSERT_TRUE(srtm.field());
  EXPECT_EQ(levelsOf(*srtm.field()), levelsOf(*tif.field()));
  EXPECT_EQ(dir.entries(), made) << "reading wrote a file beside the tile";
  ASSERT_TRUE(srtm.field()->hasMetres());
  EXPECT_DOUBLE_EQ(srtm.field()->metresAt(0.0), 263.0);
  EXPECT_DOUBLE_EQ(srtm.field()->metresAt(255.0), 4371.0);
}

class HeightFiles : public ::testing::Test {
 protected:
  TempFolder dir;
};

TEST_F(HeightFiles, Float32GeoTiffAndAsciiGridHaveNoTerraces) {
  requireTool("gdal_translate");
  const int width = 400, height = 60;
  const std::vector<double> z = gentleSurface(width, height);
  const std::string grid = dir.path("gentle.asc"), tif = dir.path("gentle_float.tif");
  writeAsciiGrid(grid, width, height, z);
  // The coordinate system is what marks the copy as georeferenced; the ASCII grid has none, so its
  // unit stays unknown.
  mustRun("gdal_translate -q -ot Float32 -a_srs EPSG:32610 " + quote(grid) + " " + quote(tif));
  for (const std::string& name : {grid, tif}) {
    const GridHeights heights = readHeights(name.c_str());
    ASSERT_TRUE(heights.field()) << name;
    expectNoTerraces(*heights.field(), z);
  }
  // Only the georeferenced copy says it is in metres.
  EXPECT_FALSE(readHeights(grid.c_str()).field()->hasMetres());
  const GridHeights metres = readHeights(tif.c_str());
  ASSERT_TRUE(metres.field()->hasMetres());
  EXPECT_NEAR(metres.field()->metresAt(0.0), *std::min_element(z.begin(), z.end()), 1e-3);
}

TEST_F(HeightFiles, SixteenBitPngTiffAndPgmAreReadAtFullPrecision) {
  requireTool("convert");
  const int width = 400, height = 60;
  const std::vector<double> z = gentleSurface(width, height);
  std::vector<int> samples;
  std::vector<double> stored;
  for (double v : z) {
    // Moved and scaled to fit 16 bits: 1000 becomes 10000 and the highest, about 1041.9, about
    // 51,900. The levels are then compared with the rounded samples in stored, not with z, so that
    // rounding here does not count as an error of the reader.
    samples.push_back(static_cast<int>(std::lround((v - 990.0) * 1000.0)));
    stored.push_back(samples.back());
  }
  const std::string pgm = dir.path("wide.pgm"), ppm = dir.path("wide.ppm");
  writeWidePgm(pgm, width, height, samples);
  writeWidePgm(ppm, width, height, samples);
  const std::string png = dir.path("wide.png"), tif = dir.path("wide.tif");
  mustRun("convert " + quote(pgm) + " -depth 16 " + quote(png));
  mustRun("convert " + quote(pgm) + " -depth 16 -compress none " + quote(tif));
  std::vector<float> first;
  for (const std::string& name : {pgm, ppm, png, tif}) {
    const GridHeights heights = readHeights(name.c_str());
    ASSERT_TRUE(heights.field()) << name;
    EXPECT_FALSE(heights.field()->hasMetres()) << name;
    expectNoTerraces(*heights.field(), stored);
    // The first file's levels become the reference, and the others must match them exactly,
    // whichever reader took them.
    if (first.empty()) {
      first = levelsOf(*heights.field());
    } else {
      EXPECT_EQ(levelsOf(*heights.field()), first) << name;
    }
  }
}

TEST_F(HeightFiles, VoidsAreFilledNotTakenAsTheLowest) {
  const int width = 40, height = 30;
  std::vector<double> z(width * height);
  // A plane from 500 at the top left to 500 + 78 + 87 = 665 at the far corner, so each void's true
  // height is known.
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) z[j * width + i] = 500.0 + 2.0 * i + 3.0 * j;
  // A block inside, a run along the top edge and the far corner are voids.
  std::vector<int> voids;
  for (int j = 10; j < 16; ++j)
    for (int i = 20; i < 27; ++i) voids.push_back(j * width + i);
  for (int i = 5; i < 15; ++i) voids.push_back(i);
  voids.push_back(width * height - 1);
  std::vector<double> holed = z;
  for (int k : voids) holed[k] = -9999;
  const std::string grid = dir.path("holes.asc");
  writeAsciiGrid(grid, width, height, holed, "-9999");

  RasterHeights raster = readRaster(grid.c_str());
  ASSERT_TRUE(raster.heights);
  EXPECT_EQ(raster.voids, static_cast<long long>(voids.size()));
  const float* filled = raster.heights->levels();
  for (int k : voids) {
    ASSERT_TRUE(std::isfinite(filled[k])) << k;
    // Interpolated from the plane around: near it, and within its range.
    EXPECT_NEAR(filled[k], z[k], 12.0) << k;
    EXPECT_GT(filled[k], 500.0f) << k;
    // The plane's top, 665, is itself a void; the highest height left to fill from is 663, so a
    // fill that stays within its sources ends below z.back().
    EXPECT_LT(filled[k], z.back()) << k;
  }
  for (int k = 0; k < width * height; ++k) {
    if (holed[k] != -9999) {
      ASSERT_EQ(filled[k], static_cast<float>(z[k])) << k;
    }
  }

  const GridHeights heights = readHeights(grid.c_str());
  ASSERT_TRUE(heights.field());
  // The plane's lowest point is level 0 and its highest valid point 255;
  // the far corner was a void, so 255 is at its neighbour.
  EXPECT_EQ(heights.field()->level(0, 0), 0.0f);
  float highest = 0.0f;
  for (float level : levelsOf(*heights.field())) highest = std::max(highest, level);
  EXPECT_EQ(highest, 255.0f);
  // A void taken as the lowest would have level 0. The lowest true height among them is 510, at
  // column 5 of the top row, or (510 - 500) * 255 / 163 = 15.6 levels, so 5 leaves room for the
  // fill's error.
  for (int k : voids) EXPECT_GT(heights.field()->levels()[k], 5.0f) << k;
}

TEST_F(HeightFiles, VoidsAcrossTheFillsTilesAsGdalsOwnFillToolFillsThem) {
  requireTool("gdal_fillnodata.py");
  // Voids on both sides of the fill's tile edge at column 1024, and one
  // farther than the reach from it.
  const int width = 1300, height = 40;
  std::vector<double> z = gentleSurface(width, height);
  // 25 rows by 70 columns around column 1024, 1750 voids; the full column at 1150, 126 from that
  // edge, adds 40. The sum is what ours.voids must give.
  for (int j = 5; j < 30; ++j)
    for (int i = 990; i < 1060; ++i) z[j * width + i] = -9999;
  for (int j = 0; j < height; ++j) z[j * width + 1150] = -9999;
  const std::string grid = dir.path("tiles.asc"), filled = dir.path("filled.tif");
  writeAsciiGrid(grid, width, height, z, "-9999");
  mustRun("gdal_fillnodata.py -q -md 100 " + quote(grid) + " " + quote(filled));
  const RasterHeights ours = readRaster(grid.c_str());
  const RasterHeights tool = readRaster(filled.c_str());
  ASSERT_TRUE(ours.heights);
  ASSERT_TRUE(tool.heights);
  EXPECT_EQ(ours.voids, 25 * 70 + height);
  EXPECT_EQ(tool.voids, 0);
  for (int k = 0; k < width * height; ++k) ASSERT_EQ(ours.heights->levels()[k], tool.heights->levels()[k]) << k;
}

TEST_F(HeightFiles, VoidsBeyondTheFillsReachTakeTheLowestHeight) {
  // Heights 10 to 14 at the west end of a row of 250, voids after them.
  const int width = 250;
  // The last height is at column 4, so with a reach of 100 the fill gets to column 104, index 5 +
  // 99, and stops before 105.
  std::vector<double> z(width, -1.0);
  for (int i = 0; i < 5; ++i) z[i] = 10.0 + i;
  const std::string grid = dir.path("far.asc");
  writeAsciiGrid(grid, width, 1, z, "-1");
  RasterHeights raster = readRaster(grid.c_str());
  ASSERT_TRUE(raster.heights);
  EXPECT_EQ(raster.voids, width - 5);
  const float* heights = raster.heights->levels();
  EXPECT_TRUE(std::isfinite(heights[5 + 99])) << "100 points from a height are filled";
  EXPECT_TRUE(std::isnan(heights[5 + 100])) << "101 points from a height stay void";
  const GridHeights levels = readHeights(grid.c_str());
  ASSERT_TRUE(levels.field());
  EXPECT_GT(levels.field()->level(50, 0), 0.0f);
  // Still NaN after the fill, the far end gets level 0, the same as the true lowest height 10 at
  // column 0.
  EXPECT_EQ(levels.field()->level(width - 1, 0), 0.0f);
  EXPECT_EQ(levels.field()->level(0, 0), 0.0f);
}

TEST_F(HeightFiles, EightBitPicturesKeepTheImageReaders) {
  requireTool("convert");
  const std::string tif = testData("terrain/rainier/rainier_1201_height.tif");
  const std::string ppm = dir.path("rainier_1201_height.ppm");
  mustRun("convert " + quote(tif) + " -depth 8 pgm:" + quote(ppm));
  const std::string names[] = {tif, ppm, testData("terrain/rainier/formats/rainier_1201_height.png"),
                               testData("terrain/rainier/formats/rainier_1201_height_deflate.tif"),
                               testData("terrain/rainier/formats/rainier_1201_height_gray.jpg"),
                               testData("terrain/rainier/rainier_1201_texture.tif")};
  for (const std::string& path : names) {
    const std::unique_ptr<Image> expected = readImage(path.c_str());
    ASSERT_TRUE(expected) << path;
    const GridHeights heights = readHeights(path.c_str());
    ASSERT_TRUE(heights.picture()) << path;
    EXPECT_FALSE(heights.field());
    // The first channel of what the image readers give, one byte a point.
    ASSERT_EQ(heights.picture()->channels, 1) << path;
    ASSERT_EQ(heights.width(), expected->width) << path;
    ASSERT_EQ(heights.height(), expected->height) << path;
    EXPECT_EQ(heights.bytes(), static_cast<std::size_t>(expected->width) * expected->height) << path;
    int differ = 0;
    // One byte a point on our side against the first of each pixel's channels on the other: with
    // three channels, point 10 is compared with byte 30.
    for (std::size_t k = 0; k < heights.bytes(); ++k)
      differ += heights.picture()->pixels[k] != expected->pixels[k * expected->channels];
    EXPECT_EQ(differ, 0) << path;
  }
}

TEST_F(HeightFiles, EightBitRasterOfAnotherFormatKeepsItsBytes) {
  // A .pgm name is no image format of the viewer's: GDAL reads it, and its
  // bytes are its levels, as a picture's are.
  std::string bytes = "P5\n3 2\n255\n";
  const unsigned char levels[] = {0, 7, 255, 128, 1, 64};
  // Appended with its length, since a zero among the levels would end a C string at once.
  bytes.append(reinterpret_cast<const char*>(levels), sizeof levels);
  const std::string pgm = dir.path("z.pgm");
  testsupport::writeText(pgm, bytes);
  const GridHeights heights = readHeights(pgm.c_str());
  ASSERT_TRUE(heights.picture());
  ASSERT_EQ(heights.picture()->width, 3);
  ASSERT_EQ(heights.picture()->height, 2);
  ASSERT_EQ(heights.picture()->channels, 1);
  EXPECT_EQ(std::memcmp(heights.picture()->pixels, levels, sizeof levels), 0);
}

TEST_F(HeightFiles, UnitsOffsetAndScaleOfAVirtualRaster) {
  const int width = 3, height = 2;
  const std::string grid = dir.path("raw.asc"), vrt = dir.path("feet.vrt");
  // With scale 2 and offset 100, raw 0 to 50 becomes 100 to 200 ft. Column 1 of row 1 is raw 40,
  // so 180 ft and level 80 / 100 * 255 = 204.
  writeAsciiGrid(grid, width, height, {0, 10, 20, 30, 40, 50});
  testsupport::writeText(
      vrt, "<VRTDataset rasterXSize=\"3\" rasterYSize=\"2\">\n"
           " <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
           "  <UnitType>ft</UnitType><Offset>100</Offset><Scale>2</Scale>\n"
           "  <SimpleSource><SourceFilename relativeToVRT=\"1\">raw.asc</SourceFilename>"
           "<SourceBand>1</SourceBand></SimpleSource>\n"
           " </VRTRasterBand>\n</VRTDataset>\n");
  const GridHeights heights = readHeights(vrt.c_str());
  ASSERT_TRUE(heights.field());
  ASSERT_TRUE(heights.field()->hasMetres());
  EXPECT_DOUBLE_EQ(heights.field()->metresAt(0.0), 100 * 0.3048);
  EXPECT_NEAR(heights.field()->metresAt(255.0), 200 * 0.3048, 1e-9);
  EXPECT_FLOAT_EQ(heights.field()->level(1, 1), 204.0f);
}

// Damaged and hostile files: none is read, GDAL's errors come out on lines
// of their own, and nothing is allocated for a hostile size.
TEST_F(HeightFiles, DamagedAndHostileFilesAreRefusedWithAMessage) {
  // Ten billion points promised and three given; as floats they would take 40 GB, so the size has
  // to be refused before any allocation.
  const std::string huge = dir.path("huge.asc");
  testsupport::writeText(huge, "ncols 100000\nnrows 100000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n");
  const std::string shortGrid = dir.path("short.asc");
  testsupport::writeText(shortGrid, "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3 4\n5 6\n");
  const std::string allVoid = dir.path("void.asc");
  writeAsciiGrid(allVoid, 2, 2, {-1, -1, -1, -1}, "-1");
  const std::string garbage = dir.path("N46W122.hgt");
  testsupport::writeText(garbage, "not an elevation model");
  // A virtual raster reading raw memory at an address it names.
  const std::string memory = dir.path("memory.vrt");
  testsupport::writeText(
      memory, "<VRTDataset rasterXSize=\"100\" rasterYSize=\"100\"><VRTRasterBand dataType=\"Int16\" band=\"1\">"
              "<SimpleSource><SourceFilename relativeToVRT=\"0\">"
              "MEM:::DATAPOINTER=0x10,PIXELS=100,LINES=100,DATATYPE=Int16</SourceFilename>"
              "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>\n");
  const struct {
    std::string name;
    // False asks for nothing: such a file must be refused, but a GDAL line is neither required nor
    // forbidden.
    bool gdalSays;
  } cases[] = {{huge, false},       {shortGrid, true},         {allVoid, false}, {garbage, true},
               {memory, true},      {dir.path("absent.tif"), true}, {dir.path(""), true}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const GridHeights heights = readHeights(c.name.c_str());
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(heights.empty()) << c.name;
    if (c.gdalSays) {
      EXPECT_NE(messages.find("GDAL: "), std::string::npos) << c.name << ": " << messages;
    }
    // Nothing in GDAL's own format: its messages come out only as lines of ours.
    EXPECT_EQ(messages.find("ERROR 1:"), std::string::npos) << c.name << ": " << messages;
  }
}

// The peak virtual size of this process, in KiB.
long peakVirtualKib() {
  // Linux gives this as a line such as "VmPeak:  123456 kB"; the seven characters of the key are
  // cut off, and stol skips the blanks and stops at the unit. Without the file or the line the
  // result is -1, which the caller must check.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmPeak:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// A 64-byte strip in a file whose 3,000 samples a point, interleaved, make
// a block of 64 x 8192 points 1.5 GB (two strips, so GDAL does not read
// the one as many): refused without asking for it.
TEST_F(HeightFiles, InterleavedBlockOfThousandsOfBandsIsRefusedUnasked) {
  const std::string name = dir.path("bands.tif");
  {
    // Closed at the end of this block, so the file is complete on disk before the child reads it.
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(name.c_str(), "w"), TIFFClose);
    ASSERT_TRUE(tif);
    const int samples = 3000;
    // A greyscale point has one sample of its own, so the other 2999 have to be declared as extra.
    const std::vector<std::uint16_t> extra(samples - 1, EXTRASAMPLE_UNSPECIFIED);
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, 8193);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, samples - 1, extra.data());
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
    // 8192 of 8193 rows in the first strip makes two strips; a whole one unpacked would take 64 *
    // 8192 * 3000 = 1,572,864,000 bytes, against the 64 written below.
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 8192);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    unsigned char strip[64] = {};
    ASSERT_EQ(TIFFWriteRawStrip(tif.get(), 0, strip, sizeof strip), static_cast<tmsize_t>(sizeof strip));
  }
  // In a child, so the peak is this read's alone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const long before = peakVirtualKib();
    testing::internal::CaptureStderr();
    const bool read = !readHeights(name.c_str()).empty();
    testing::internal::GetCapturedStderr();
    const long grown = peakVirtualKib() - before;
    // The child reports only by its exit code: 1 if the file was read, 2 if the peak grew past
    // 524,288 KiB (512 MiB) or could not be read, 0 otherwise. _exit leaves out the exit handlers
    // and the flushing of buffers copied from the parent, so nothing is written twice.
    _exit(read ? 1 : before < 0 || grown > (512L << 10) ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exit code exists only after a normal exit; a child killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "read as heights";
  EXPECT_NE(WEXITSTATUS(status), 2) << "half a gigabyte or more asked for";
}

TEST_F(HeightFiles, TruncatedGeoTiffIsRefused) {
  testsupport::Bytes bytes = testsupport::readBytes(kRainier);
  bytes.resize(bytes.size() / 2);
  const std::string cut = dir.path("cut.tif");
  testsupport::writeBytes(cut, bytes);
  testing::internal::CaptureStderr();
  const GridHeights heights = readHeights(cut.c_str());
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(heights.empty());
  EXPECT_NE(messages.find("GDAL: "), std::string::npos) << messages;
}

}  // namespace

namespace {

// The Rainier tile through GDAL and a wide PGM under a read control: the
// share read is reported, and a cancelled read gives nothing and says
// nothing, where the image readers and GDAL would otherwise both try.
TEST(HeightFilesUnderControl, ReportTheirShareAndStopQuietlyWhenCancelled) {
  TempFolder dir;
  const std::string pgm = dir.path("wide.ppm");
  writeWidePgm(pgm, 300, 200, std::vector<int>(300 * 200, 4000));
  const std::string picture = dir.path("picture.tif");
  ASSERT_TRUE(writeImage(picture.c_str(), *testsupport::pattern(300, 2000, 1)));
  for (const std::string& name : {kRainier, pgm, picture}) {
    std::vector<double> shares;
    const std::atomic<bool> go{false};
    {
      // readHeights is not handed the control: it takes effect by being alive during the call, so
      // each one sits in a block of its own that ends before the next begins. The flag is passed
      // by address and declared outside the block, so it outlives the control.
      ReadControl control(&go, [&shares](double share) { shares.push_back(share); });
      EXPECT_FALSE(readHeights(name.c_str()).empty()) << name;
    }
    EXPECT_FALSE(shares.empty()) << name;
    // Set before the read starts, so the cancelling does not depend on timing.
    const std::atomic<bool> stop{true};
    testing::internal::CaptureStderr();
    {
      ReadControl control(&stop, nullptr);
      EXPECT_TRUE(readHeights(name.c_str()).empty()) << name;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
  }
}

}  // namespace
