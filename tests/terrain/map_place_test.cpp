// Where the grids of georeferenced height files lie, against GDAL's
// command-line tools (gdalinfo for the transform and reference system,
// gdaltransform for map places and ground distances, gdallocationinfo for
// the pixel and value at a place) and libtiff's tiffinfo for the tie point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../imageio/support.h"
#include "command.h"
#include "temp_folder.h"
#include "test_data.h"
#include "terrain/files/gdal_raster.h"
#include "terrain/files/map_locator.h"
#include "terrain/files/terrain_files.h"
#include "terrain/grid/terrain_grid.h"
#include "terrain/grid/vertical_scale.h"

namespace {

using testsupport::quote;

const char* const kTiles[] = {"mt_rainier_90m.tif", "mt_everest_90m.tif", "mt_fuji_90m.tif"};

// A real tile of the larger sets; these tests fail rather than skip
// without them.
std::string realTile(const std::string& name) {
  std::string path;
  if (!largerTestData("terrain/source/" + name, path)) ADD_FAILURE() << "these tests need " << path;
  return path;
}

std::string mustOutput(const std::string& command) {
  const testsupport::CommandResult result = testsupport::run(command + " 2>/dev/null");
  EXPECT_EQ(result.status, 0) << command;
  return std::string(result.output.begin(), result.output.end());
}

void mustRun(const std::string& command) { mustOutput(command + " >/dev/null"); }

struct Point {
  double x, y;
};

// The points as lines of "x y" for a tool's standard input.
std::string pointLines(const std::vector<Point>& points) {
  std::ostringstream text;
  text.precision(17);
  for (const Point& p : points) text << p.x << " " << p.y << "\n";
  return text.str();
}

// gdaltransform of the points, read from a file in the folder: its
// arguments say from and to what.
std::vector<Point> gdaltransform(const TempFolder& dir, const std::string& arguments,
                                 const std::vector<Point>& points) {
  const std::string input = dir.path("points.txt");
  testsupport::writeText(input, pointLines(points));
  std::istringstream output(mustOutput("gdaltransform " + arguments + " < " + quote(input)));
  std::vector<Point> result;
  Point p{};
  double z = 0.0;
  while (output >> p.x >> p.y >> z) result.push_back(p);
  EXPECT_EQ(result.size(), points.size()) << arguments;
  return result;
}

// What gdallocationinfo reports at a WGS 84 longitude and latitude.
struct Location {
  int pixel = -1, line = -1;
  double value = 0.0;
};

std::string attribute(const std::string& text, std::size_t from, const std::string& name) {
  const std::size_t start = text.find(name + "=\"", from);
  if (start == std::string::npos) return "";
  const std::size_t value = start + name.size() + 2;
  return text.substr(value, text.find('"', value) - value);
}

std::vector<Location> locationsAt(const TempFolder& dir, const std::string& file,
                                  const std::vector<Point>& lonLat) {
  const std::string input = dir.path("places.txt");
  testsupport::writeText(input, pointLines(lonLat));
  const std::string xml = mustOutput("gdallocationinfo -xml -wgs84 " + quote(file) + " < " + quote(input));
  std::vector<Location> result;
  for (std::size_t at = xml.find("<Report"); at != std::string::npos; at = xml.find("<Report", at + 1)) {
    Location location;
    location.pixel = std::atoi(attribute(xml, at, "pixel").c_str());
    location.line = std::atoi(attribute(xml, at, "line").c_str());
    const std::size_t value = xml.find("<Value>", at);
    if (value != std::string::npos) location.value = std::atof(xml.c_str() + value + 7);
    result.push_back(location);
  }
  EXPECT_EQ(result.size(), lonLat.size()) << file;
  return result;
}

// What gdalinfo -json says of a file's georeferencing: the geotransform
// (empty without one) and its WKT's kind and name (empty without one).
struct InfoGeoreference {
  std::vector<double> transform;
  std::string kind, name;
};

InfoGeoreference gdalinfo(const std::string& file) {
  const std::string json = mustOutput("gdalinfo -json " + quote(file));
  InfoGeoreference info;
  const std::size_t transform = json.find("\"geoTransform\":[");
  if (transform != std::string::npos) {
    const char* at = json.c_str() + transform + 16;
    for (int k = 0; k < 6; ++k) {
      char* end = nullptr;
      info.transform.push_back(std::strtod(at, &end));
      at = end + 1;
    }
  }
  const std::size_t wkt = json.find("\"wkt\":\"");
  if (wkt != std::string::npos) {
    const std::size_t kind = wkt + 7, open = json.find("[\\\"", kind);
    info.kind = json.substr(kind, open - kind);
    info.name = json.substr(open + 3, json.find("\\\"", open + 3) - open - 3);
  }
  return info;
}

void expectTransformAsGdalinfo(const Georeference& georeference, const InfoGeoreference& info) {
  ASSERT_EQ(info.transform.size(), 6u);
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(georeference.transform[k], info.transform[k], 1e-12 * (1.0 + std::fabs(info.transform[k]))) << k;
  EXPECT_EQ(georeference.systemName, info.name);
  EXPECT_EQ(georeference.projected, info.kind == "PROJCRS") << info.kind;
  EXPECT_EQ(georeference.columnsRunEast, info.transform[1] > 0.0);
  EXPECT_EQ(georeference.rowsRunSouth, info.transform[5] < 0.0);
}

// The WGS 84 UTM zone around a place, as "EPSG:326zz" (or 327zz south).
std::string utmZoneAt(const Point& lonLat) {
  const int zone = static_cast<int>(std::floor((lonLat.x + 180.0) / 6.0)) + 1;
  return "EPSG:" + std::to_string((lonLat.y >= 0.0 ? 32600 : 32700) + zone);
}

double distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The ground length of a cell along a row and down a column at the middle
// of a width x height grid: pixel centres ten cells apart taken to the
// local UTM zone by gdaltransform. Near the tiles UTM's scale is within
// 0.05 % of true, half what the checks allow.
std::pair<double, double> utmCellMetres(const TempFolder& dir, const std::string& file, int width, int height) {
  const double x = width / 2.0, y = height / 2.0;
  const std::vector<Point> middle = gdaltransform(dir, "-t_srs EPSG:4326 " + quote(file), {{x, y}});
  if (middle.size() != 1) return {0.0, 0.0};
  const std::vector<Point> utm = gdaltransform(dir, "-t_srs " + utmZoneAt(middle[0]) + " " + quote(file),
                                               {{x - 5, y}, {x + 5, y}, {x, y - 5}, {x, y + 5}});
  if (utm.size() != 4) return {0.0, 0.0};
  return {distance(utm[0], utm[1]) / 10.0, distance(utm[2], utm[3]) / 10.0};
}

// Grid positions of a width x height tile (of 1201 points a side):
// corners, the middle, odd points and fractional positions, none halfway
// between points.
std::vector<Point> gridPositions(int width, int height) {
  const double w = width - 1, h = height - 1;
  return {{0, 0},     {w, 0},     {0, h},       {w, h},         {std::round(w / 2), std::round(h / 2)},
          {1, h - 1}, {333, 777}, {12.3, 900.8}, {598.6, 600.2}, {w, 599.7},
          {905.7, 0.2}};
}

// Checks each grid position's place against gdaltransform of its pixel
// centre, and gdallocationinfo at the place against the nearest grid
// point and the height the file holds there.
void expectPlacesAsGdal(const std::string& file, const RasterHeights& raster, const std::vector<Point>& positions) {
  ASSERT_TRUE(raster.heights && raster.georeference) << file;
  const Georeference& georeference = *raster.georeference;
  const MapLocator locator(georeference);
  ASSERT_TRUE(locator.valid()) << file;
  TempFolder dir;
  std::vector<Point> pixels;
  for (const Point& p : positions) pixels.push_back({p.x + 0.5, p.y + 0.5});
  const std::vector<Point> lonLat = gdaltransform(dir, "-t_srs EPSG:4326 " + quote(file), pixels);
  const std::vector<Point> map = gdaltransform(dir, quote(file), pixels);
  std::vector<Point> located;
  for (std::size_t k = 0; k < positions.size() && k < lonLat.size() && k < map.size(); ++k) {
    const std::optional<MapPlace> place = locator.locate(positions[k].x, positions[k].y);
    ASSERT_TRUE(place) << file << " " << positions[k].x << "," << positions[k].y;
    // The same transformation as GDAL's tool, to about a centimetre.
    EXPECT_NEAR(place->longitude, lonLat[k].x, 1e-7) << file << " " << k;
    EXPECT_NEAR(place->latitude, lonLat[k].y, 1e-7) << file << " " << k;
    EXPECT_EQ(place->projected, georeference.projected);
    if (georeference.projected) {
      EXPECT_NEAR(place->easting, map[k].x, 1e-6) << file << " " << k;
      EXPECT_NEAR(place->northing, map[k].y, 1e-6) << file << " " << k;
    }
    located.push_back({place->longitude, place->latitude});
  }
  const std::vector<Location> found = locationsAt(dir, file, located);
  for (std::size_t k = 0; k < found.size() && k < positions.size(); ++k) {
    const int i = static_cast<int>(std::lround(positions[k].x)), j = static_cast<int>(std::lround(positions[k].y));
    EXPECT_EQ(found[k].pixel, i) << file << " " << k;
    EXPECT_EQ(found[k].line, j) << file << " " << k;
    EXPECT_EQ(found[k].value, raster.heights->level(i, j)) << file << " at " << i << "," << j;
  }
}

TEST(MapPlaces, RealTilesHaveGdalinfosTransformAndTrueScaleCells) {
  for (const char* tile : kTiles) {
    const std::string file = realTile(tile);
    const RasterHeights raster = readRaster(file.c_str());
    ASSERT_TRUE(raster.heights) << file;
    ASSERT_TRUE(raster.georeference) << file;
    const Georeference& georeference = *raster.georeference;
    expectTransformAsGdalinfo(georeference, gdalinfo(file));
    EXPECT_FALSE(georeference.wkt.empty());
    TempFolder dir;
    const auto [columnMetres, rowMetres] = utmCellMetres(dir, file, raster.heights->width(), raster.heights->height());
    EXPECT_NEAR(georeference.columnMetres, columnMetres, 1e-3 * columnMetres) << file;
    EXPECT_NEAR(georeference.rowMetres, rowMetres, 1e-3 * rowMetres) << file;
  }
}

TEST(MapPlaces, RealTilesGridPointsLieWhereGdalPutsThem) {
  for (const char* tile : kTiles) {
    const std::string file = realTile(tile);
    const RasterHeights raster = readRaster(file.c_str());
    ASSERT_TRUE(raster.heights) << file;
    expectPlacesAsGdal(file, raster, gridPositions(raster.heights->width(), raster.heights->height()));
  }
}

TEST(MapPlaces, ProjectedGridsGiveTheirMapCoordinatesAndWgs84) {
  const struct {
    const char* system;
    const char* cell;
    const char* nameHas;
  } cases[] = {
      {"EPSG:32610", "90", "UTM"},
      // NAD83(HARN) / Washington South in US survey feet.
      {"EPSG:2927", "300", "(ftUS)"},
  };
  const std::string rainier = realTile(kTiles[0]);
  for (const auto& c : cases) {
    TempFolder dir;
    const std::string crop = dir.path("crop.tif"), file = dir.path("projected.tif");
    mustRun("gdal_translate -q -srcwin 150 80 300 300 " + quote(rainier) + " " + quote(crop));
    mustRun(std::string("gdalwarp -q -r near -t_srs ") + c.system + " -tr " + c.cell + " " + c.cell + " " +
            quote(crop) + " " + quote(file));
    const RasterHeights raster = readRaster(file.c_str());
    ASSERT_TRUE(raster.heights && raster.georeference) << c.system;
    const Georeference& georeference = *raster.georeference;
    EXPECT_TRUE(georeference.projected) << c.system;
    EXPECT_NE(georeference.systemName.find(c.nameHas), std::string::npos) << georeference.systemName;
    expectTransformAsGdalinfo(georeference, gdalinfo(file));
    const int width = raster.heights->width(), height = raster.heights->height();
    const auto [columnMetres, rowMetres] = utmCellMetres(dir, file, width, height);
    EXPECT_NEAR(georeference.columnMetres, columnMetres, 1e-3 * columnMetres) << c.system;
    EXPECT_NEAR(georeference.rowMetres, rowMetres, 1e-3 * rowMetres) << c.system;
    // Inside the warped crop, away from the empty corners the warp leaves.
    const double w = width - 1, h = height - 1;
    expectPlacesAsGdal(file, raster,
                       {{std::round(w / 2), std::round(h / 2)},
                        {std::round(0.2 * w), std::round(0.7 * h)},
                        {std::round(0.85 * w) + 0.3, std::round(0.15 * h) - 0.4},
                        {std::round(0.33 * w) - 0.2, std::round(0.9 * h) + 0.1}});
  }
}

// The tie point as tiffinfo prints it: raster (0, 0) and the map point there.
Point tiePoint(const std::string& file) {
  const std::string text = mustOutput("tiffinfo " + quote(file));
  const std::size_t tag = text.find("Tag 33922: ");
  Point p{NAN, NAN};
  if (tag == std::string::npos) return p;
  std::vector<double> values;
  std::istringstream fields(text.substr(tag + 11, text.find('\n', tag) - tag - 11));
  for (std::string field; std::getline(fields, field, ',');) values.push_back(std::atof(field.c_str()));
  if (values.size() == 6 && values[0] == 0.0 && values[1] == 0.0) p = Point{values[3], values[4]};
  return p;
}

TEST(MapPlaces, PixelIsPointTiePointIsTheFirstGridPoint) {
  // Written Area, the tie point is the first pixel's corner; written Point,
  // it is the first grid point itself.
  const std::string rainier = realTile(kTiles[0]);
  for (const char* meaning : {"Area", "Point"}) {
    TempFolder dir;
    const std::string file = dir.path("crop.tif");
    mustRun(std::string("gdal_translate -q -srcwin 0 0 40 30 -mo AREA_OR_POINT=") + meaning + " " + quote(rainier) +
            " " + quote(file));
    const RasterHeights raster = readRaster(file.c_str());
    ASSERT_TRUE(raster.georeference) << meaning;
    const double* t = raster.georeference->transform;
    const std::optional<MapPlace> place = MapLocator(*raster.georeference).locate(0, 0);
    ASSERT_TRUE(place) << meaning;
    Point expected = tiePoint(file);
    if (std::string(meaning) == "Area") expected = Point{expected.x + t[1] / 2, expected.y + t[5] / 2};
    EXPECT_NEAR(place->longitude, expected.x, 1e-6) << meaning;
    EXPECT_NEAR(place->latitude, expected.y, 1e-6) << meaning;
  }
}

TEST(MapPlaces, FilesWithoutATransformOrASystemHaveNoGeoreference) {
  TempFolder dir;
  const std::string png = testData("terrain/dem/rainier_64_16bit.png");
  const std::string baseline = dir.path("baseline.tif"), systemOnly = dir.path("system_only.tif"),
                    transformOnly = dir.path("transform_only.tif");
  // No side files, which would carry what the TIFF leaves out.
  const std::string translate = "gdal_translate -q --config GDAL_PAM_ENABLED NO ";
  mustRun(translate + "-srcwin 500 100 50 40 -co PROFILE=BASELINE " + quote(realTile(kTiles[0])) + " " +
          quote(baseline));
  mustRun(translate + "-a_srs EPSG:4326 " + quote(png) + " " + quote(systemOnly));
  mustRun(translate + "-a_ullr 0 64 64 0 " + quote(png) + " " + quote(transformOnly));
  for (const std::string& file :
       {png, testData("terrain/dem/rainier_64.asc"), baseline, systemOnly, transformOnly}) {
    const InfoGeoreference info = gdalinfo(file);
    EXPECT_TRUE(info.transform.empty() || info.name.empty()) << file << " is georeferenced";
    const RasterHeights raster = readRaster(file.c_str());
    ASSERT_TRUE(raster.heights) << file;
    EXPECT_FALSE(raster.georeference) << file;
    const GridHeights heights = readHeights(file.c_str());
    ASSERT_TRUE(heights.field()) << file;
    EXPECT_EQ(heights.field()->georeference(), nullptr) << file;
  }
}

TEST(MapPlaces, HeightFieldCarriesTheRastersGeoreference) {
  const std::string file = realTile(kTiles[1]);
  const RasterHeights raster = readRaster(file.c_str());
  ASSERT_TRUE(raster.georeference);
  const GridHeights heights = readHeights(file.c_str());
  ASSERT_TRUE(heights.field());
  const Georeference* carried = heights.field()->georeference();
  ASSERT_NE(carried, nullptr);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(carried->transform[k], raster.georeference->transform[k]) << k;
  EXPECT_EQ(carried->wkt, raster.georeference->wkt);
  EXPECT_EQ(carried->systemName, raster.georeference->systemName);
  EXPECT_EQ(carried->columnMetres, raster.georeference->columnMetres);
  EXPECT_EQ(carried->rowMetres, raster.georeference->rowMetres);
}

TEST(MapPlaces, SystemsGdalCannotTakeToWgs84GiveAnInvalidLocator) {
  TempFolder dir;
  const std::string local = dir.path("local.tif");
  mustRun("gdal_translate -q -srcwin 500 100 50 40 -a_srs 'LOCAL_CS[\"arbitrary\"]' " + quote(realTile(kTiles[0])) +
          " " + quote(local));
  const RasterHeights raster = readRaster(local.c_str());
  ASSERT_TRUE(raster.georeference) << "GDAL reads the file as having a local system";
  EXPECT_EQ(raster.georeference->systemName, gdalinfo(local).name);
  Georeference garbled = *raster.georeference;
  garbled.wkt = "PROJCS[\"broken\",GEOGCS[";
  for (const Georeference& georeference : {*raster.georeference, garbled, Georeference()}) {
    const MapLocator locator(georeference);
    EXPECT_FALSE(locator.valid()) << georeference.wkt;
    EXPECT_FALSE(locator.locate(10, 10)) << georeference.wkt;
  }
}

TEST(MapPlaces, MovedLocatorKeepsItsTransformation) {
  const RasterHeights raster = readRaster(realTile(kTiles[2]).c_str());
  ASSERT_TRUE(raster.georeference);
  MapLocator first(*raster.georeference);
  const std::optional<MapPlace> before = first.locate(600, 600);
  ASSERT_TRUE(before);
  MapLocator second(std::move(first));
  EXPECT_FALSE(first.valid());
  const std::optional<MapPlace> after = second.locate(600, 600);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->latitude, before->latitude);
  EXPECT_EQ(after->longitude, before->longitude);
  MapLocator third(Georeference{});
  third = std::move(second);
  EXPECT_TRUE(third.valid());
  EXPECT_FALSE(second.valid());
}

}  // namespace

namespace {

// The lowest and highest heights, as gdalinfo computes them.
std::pair<double, double> gdalinfoMinMax(const std::string& file) {
  const std::string info = mustOutput("gdalinfo -mm " + quote(file));
  const std::size_t at = info.find("Computed Min/Max=");
  if (at == std::string::npos) return {0.0, 0.0};
  double low = 0.0, high = 0.0;
  std::sscanf(info.c_str() + at, "Computed Min/Max=%lf,%lf", &low, &high);
  return {low, high};
}

// At true scale a real tile is drawn in its metres: its extents east-west
// and north-south across the middle as far as UTM measures them, its relief
// the file's, times the factor; the fixed scale stays for a picture.
TEST(TrueScale, RealTilesAreDrawnInTheirOwnMetres) {
  for (const char* tile : kTiles) {
    const std::string file = realTile(tile);
    GridHeights heights = readHeights(file.c_str());
    ASSERT_TRUE(heights.field()) << file;
    TerrainGrid grid;
    grid.replace(std::move(heights), nullptr);
    ASSERT_TRUE(hasTrueScale(grid)) << file;
    const int w = grid.width(), h = grid.height();
    TempFolder dir;
    const std::vector<Point> centre = gdaltransform(dir, "-t_srs EPSG:4326 " + quote(file), {{w / 2.0, h / 2.0}});
    ASSERT_EQ(centre.size(), 1u);
    const std::vector<Point> utm = gdaltransform(dir, "-t_srs " + utmZoneAt(centre[0]) + " " + quote(file),
                                                 {{0.5, h / 2.0}, {w - 0.5, h / 2.0}, {w / 2.0, 0.5}, {w / 2.0, h - 0.5}});
    ASSERT_EQ(utm.size(), 4u);
    const auto [low, high] = gdalinfoMinMax(file);
    for (double factor : {1.0, 2.0}) {
      setGridScale(grid, true, factor);
      const Vec3 west = grid.worldVertex(0, h / 2), east = grid.worldVertex(w - 1, h / 2);
      const Vec3 north = grid.worldVertex(w / 2, 0), south = grid.worldVertex(w / 2, h - 1);
      EXPECT_NEAR(east.x - west.x, distance(utm[0], utm[1]), 0.01 * distance(utm[0], utm[1])) << file;
      EXPECT_NEAR(north.y - south.y, distance(utm[2], utm[3]), 0.01 * distance(utm[2], utm[3])) << file;
      double lowest = 1e30, highest = -1e30;
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
          lowest = std::min(lowest, grid.vertex(i, j).z);
          highest = std::max(highest, grid.vertex(i, j).z);
        }
      EXPECT_NEAR(highest - lowest, factor * (high - low), 0.01 * factor * (high - low)) << file;
      EXPECT_NEAR(lowest, low, 1e-6 * std::fabs(low) + 1e-6) << file;
    }
  }
  // A picture keeps the fixed scale, true scale or not.
  TerrainGrid picture;
  picture.replace(readHeights(testData("terrain/rainier/rainier_1201_height.tif").c_str()), nullptr);
  ASSERT_TRUE(picture.hasHeights());
  EXPECT_FALSE(hasTrueScale(picture));
  setGridScale(picture, true, 1.0);
  EXPECT_EQ(picture.spacing(), 4096.0 / 1201 * 60.0);
  EXPECT_EQ(picture.frame().x, 1.0);
  EXPECT_EQ(picture.frame().y, -1.0);
  EXPECT_EQ(picture.vertex(0, 0).z, picture.level(0, 0) * 3.6 * 10.004 + 284.0);
}

}  // namespace

namespace {

// A file whose rows run north lies the other way up in the world: its
// first row is the grid's southern edge, still with east on the right.
TEST(TrueScale, RowsRunningNorthAreNotTurnedOver) {
  TempFolder dir;
  const std::string file = dir.path("rows_north.tif");
  mustRun("gdal_translate -q -a_srs EPSG:4326 -a_ullr 10 45 11 46 " +
          quote(testData("terrain/dem/rainier_64_int16.tif")) + " " + quote(file));
  GridHeights heights = readHeights(file.c_str());
  ASSERT_TRUE(heights.field() && heights.field()->georeference());
  EXPECT_FALSE(heights.field()->georeference()->rowsRunSouth);
  TerrainGrid grid;
  grid.replace(std::move(heights), nullptr);
  for (bool trueScale : {false, true}) {
    setGridScale(grid, trueScale, 1.0);
    EXPECT_LT(grid.worldVertex(0, 0).y, grid.worldVertex(0, 63).y) << trueScale;
    EXPECT_LT(grid.worldVertex(0, 0).x, grid.worldVertex(63, 0).x) << trueScale;
  }
}

}  // namespace
