/*
 * Tests the choice between opening a file whole or tiled, and the coarse level that stands in for
 * the full grid. The choice is checked from plain facts and strings, with no file opened. For the
 * coarse level, testHeights fills a full grid, a GridHeightSource built on it serves tiles, and
 * readCoarseLevel joins one level of them into a smaller grid. That grid is then compared with the
 * full one by samples, map places, world positions and the pointer's readout.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "terrain/grid/height_field.h"
#include "terrain/grid/vertical_scale.h"
#include "terrain/readout/pointer_readout.h"
#include "terrain/tiles/coarse_level.h"
#include "terrain/tiles/grid_height_source.h"
#include "terrain/tiles/tiling_choice.h"

namespace {

constexpr long long kGiB = 1LL << 30;

TEST(TilingChoice, WhichFilesOpenTiled) {
  const struct {
    const char* what;
    // In order: points, whether the file is remote, usable memory in bytes with 0 for unknown, and
    // a threshold that replaces the default when set.
    TilingFacts facts;
    bool tiled;
  } cases[] = {
      {"small local file", {1201LL * 1201, false, 20 * kGiB, std::nullopt}, false},
      {"at the threshold", {kTileAbovePoints, false, 20 * kGiB, std::nullopt}, false},
      {"over the threshold", {kTileAbovePoints + 1, false, 20 * kGiB, std::nullopt}, true},
      {"16385 squared", {16385LL * 16385, false, 20 * kGiB, std::nullopt}, true},
      {"past the usable memory", {4097LL * 4097, false, 512LL << 20, std::nullopt}, true},
      {"memory unknown", {4097LL * 4097, false, 0, std::nullopt}, false},
      {"small file by URL: its coarse level is itself", {1025LL * 1025, true, 20 * kGiB, std::nullopt}, false},
      {"larger file by URL", {1025LL * 1026, true, 20 * kGiB, std::nullopt}, true},
      {"small file by URL with a threshold of 0", {100, true, 20 * kGiB, 0}, true},
      {"threshold 0 tiles all", {2LL * 2, false, 20 * kGiB, 0}, true},
      {"raised threshold keeps large ones whole", {16385LL * 16385, false, 20 * kGiB, 1LL << 30}, false},
      {"raised threshold, still past memory", {16385LL * 16385, false, 4 * kGiB, 1LL << 30}, true},
      {"nothing to read", {0, false, 20 * kGiB, 0}, false},
  };
  // Memory is a limit of its own: 16385 squared is about 268 million points, under the raised
  // threshold of 1 << 30, and stays whole with 20 GiB but is tiled with 4 GiB. An empty file is
  // not tiled even at threshold 0.
  for (const auto& c : cases) EXPECT_EQ(opensTiled(c.facts), c.tiled) << c.what;
}

TEST(TilingChoice, RemoteNamesAndTheThresholdsWords) {
  for (const char* name : {"/vsicurl/http://127.0.0.1/a.tif", "https://example.org/dem.tif", "HTTP://x/y.tif",
                           "/vsis3/bucket/dem.tif", "ftp://host/dem.tif"})
    EXPECT_TRUE(isRemoteName(name)) << name;
  for (const char* name : {"dem.tif", "/data/http/dem.tif", "./https:/x.tif", "/vsizip/a.zip/dem.tif", ""})
    EXPECT_FALSE(isRemoteName(name)) << name;
  const struct {
    const char* text;
    std::optional<long long> want;
  } words[] = {{"0", 0},          {"1048576", 1048576},     {"", std::nullopt},    {"-5", std::nullopt},
               {"12x", std::nullopt}, {" 12", std::nullopt}, {"1e6", std::nullopt}, {"99999999999999999999", std::nullopt}};
  // The whole text must be a non-negative number that fits: a leading space, an exponent or
  // trailing letters give nothing. Zero is a real threshold that tiles all, so it must stay
  // distinct from nullopt.
  for (const auto& w : words) EXPECT_EQ(parseTileAbovePoints(w.text), w.want) << w.text;
  EXPECT_EQ(parseTileAbovePoints(nullptr), std::nullopt);
}

// A width x height field of distinct levels, with metres and a projected
// georeference.
GridHeights testHeights(int width, int height) {
  std::unique_ptr<HeightField> field = HeightField::create(width, height);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      field->levels()[static_cast<std::size_t>(j) * width + i] =
          static_cast<float>(127.5 + 100.0 * std::sin(i * 0.05) * std::cos(j * 0.03) + (i % 7) * 0.1);
  field->setMetres(300.0, 12.5);
  Georeference place;
  // 30 metres a column and 45 a row, unequal, so mixed-up axes would show. The origin is the outer
  // corner of the first cell, so mapAt puts point (0, 0) at (500015, 5199977.5).
  const double t[6] = {500000.0, 30.0, 0.0, 5200000.0, 0.0, -45.0};
  std::copy(t, t + 6, place.transform);
  place.projected = true;
  place.columnMetres = 30.0;
  place.rowMetres = 45.0;
  field->setGeoreference(place);
  return GridHeights(std::move(field));
}

// Map x and y of a fractional grid position through a georeference.
std::pair<double, double> mapAt(const Georeference& g, double column, double row) {
  // The halves put a point in the middle of its cell. They matter once cells grow: going from 30
  // to 119.88 metres a column with the origin unchanged would move the first point by 44.94
  // metres.
  const double* t = g.transform;
  return {t[0] + (column + 0.5) * t[1] + (row + 0.5) * t[2], t[3] + (column + 0.5) * t[4] + (row + 0.5) * t[5]};
}

// A side of 1025 points still fits by default and 1201 does not. The longer side decides: 40000
// points leave 1251 at level 5, too many, and 626 at level 6.
TEST(CoarseLevel, TheFinestLevelWithinTheSide) {
  EXPECT_EQ(coarseLevelFor(TilePyramid(16385, 16385)), 4);
  EXPECT_EQ(coarseLevelFor(TilePyramid(65537, 65537)), 6);
  EXPECT_EQ(coarseLevelFor(TilePyramid(1201, 1201)), 1);
  EXPECT_EQ(coarseLevelFor(TilePyramid(1025, 1025)), 0);
  EXPECT_EQ(coarseLevelFor(TilePyramid(40000, 300)), 6);
  // Never past the coarsest.
  EXPECT_EQ(coarseLevelFor(TilePyramid(1000, 1000), 2), TilePyramid(1000, 1000).coarsest());
}

TEST(CoarseLevel, HoldsTheLevelsSamplesSpanningTheFullGrid) {
  // An odd size: the level's last cells are shorter, so its points are
  // spread over the full grid's extent.
  const struct {
    int width, height, level;
  } cases[] = {{1000, 700, 2}, {513, 257, 1}, {300, 129, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TerrainGrid full;
    full.replace(testHeights(c.width, c.height), nullptr);
    GridHeightSource source(full);
    std::string error;
    GridHeights coarse = readCoarseLevel(source, c.level, error);
    ASSERT_FALSE(coarse.empty()) << error;
    const TilePyramid& pyramid = source.pyramid();
    ASSERT_EQ(coarse.width(), pyramid.pointsI(c.level));
    ASSERT_EQ(coarse.height(), pyramid.pointsJ(c.level));
    EXPECT_EQ(coarse.fullWidth(), c.width);
    EXPECT_EQ(coarse.fullHeight(), c.height);
    // 1000 points at stride 4 give 251 samples: columns 0, 4 and so on to 996, then 999. The clamp
    // below is for that last one, where i * stride would be 1000.
    const int stride = TilePyramid::stride(c.level);
    for (int j = 0; j < coarse.height(); ++j)
      for (int i = 0; i < coarse.width(); ++i)
        ASSERT_EQ(coarse.level(i, j), full.level(std::min(i * stride, c.width - 1), std::min(j * stride, c.height - 1)))
            << i << "," << j;
    EXPECT_DOUBLE_EQ(coarse.metresAt(10.0), full.metresAt(10.0));
    // The corners and the centre lie on the same map places.
    const Georeference& g = *coarse.georeference();
    const Georeference& f = *full.heights().georeference();
    // Full cells per coarse cell, which is not quite the stride: 999 / 250 = 3.996 in the first
    // case. The short last cell is spread over all of them, so the ends match exactly while inner
    // points sit slightly off their samples' true places.
    const double si = (c.width - 1.0) / (coarse.width() - 1.0), sj = (c.height - 1.0) / (coarse.height() - 1.0);
    for (const auto& [ci, cj] : {std::pair<double, double>{0, 0}, {coarse.width() - 1.0, coarse.height() - 1.0},
                                 {coarse.width() / 2.0, coarse.height() / 3.0}}) {
      const auto a = mapAt(g, ci, cj), b = mapAt(f, ci * si, cj * sj);
      EXPECT_NEAR(a.first, b.first, 1e-6);
      EXPECT_NEAR(a.second, b.second, 1e-6);
    }
    EXPECT_DOUBLE_EQ(g.columnMetres, 30.0 * si);
    EXPECT_DOUBLE_EQ(g.rowMetres, 45.0 * sj);
  }
}

// A source whose reads of one tile fail, or that sees its cancel flag.
class FailingSource : public GridHeightSource {
 public:
  using GridHeightSource::GridHeightSource;
  // The level is not looked at, so tile (1, 0) fails on any level that has it. Other keys go on to
  // the real source together with the cancel flag.
  bool read(const TileKey& key, TileHeights& out, std::string& error, const std::atomic<bool>* cancel) override {
    if (key.x == 1 && key.y == 0) {
      error = "HTTP error 500";
      return false;
    }
    return GridHeightSource::read(key, out, error, cancel);
  }
};

// One failed tile among the 15 of level 0 empties the whole result, so a caller gets no
// half-filled grid, and the source's own words come through in error.
TEST(CoarseLevel, NothingWhenATileFailsOrTheReadIsCancelled) {
  TerrainGrid full;
  full.replace(testHeights(600, 300), nullptr);
  FailingSource failing(full);
  std::string error;
  EXPECT_TRUE(readCoarseLevel(failing, 0, error).empty());
  EXPECT_EQ(error, "HTTP error 500");
  GridHeightSource source(full);
  const std::atomic<bool> cancel{true};
  error.clear();
  EXPECT_TRUE(readCoarseLevel(source, 1, error, &cancel).empty());
  EXPECT_EQ(error, "cancelled");
  EXPECT_TRUE(readCoarseLevel(source, source.pyramid().levels(), error).empty());
}

// The full grid and its coarse level, each with its scale.
struct GridPair {
  TerrainGrid full, coarse;
  // The source is a local that ends with the constructor, while the coarse grid is used long after
  // it. Both grids take the same scale settings, so a difference between their worlds comes from
  // the coarse level itself.
  GridPair(int width, int height, int level, bool trueScale, double factor = 1.0) {
    full.replace(testHeights(width, height), nullptr);
    GridHeightSource source(full);
    std::string error;
    coarse.replace(readCoarseLevel(source, level, error), nullptr);
    setGridScale(full, trueScale, factor);
    setGridScale(coarse, trueScale, factor);
  }
};

TEST(CoarseLevel, TheWorldIsTheFullGrids) {
  for (bool trueScale : {false, true})
    for (double factor : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(trueScale ? "true" : "fixed") + " scale x" + std::to_string(factor));
      GridPair grids(1000, 700, 2, trueScale, factor);
      const TerrainGrid &full = grids.full, &coarse = grids.coarse;
      ASSERT_TRUE(coarse.isCoarse());
      EXPECT_FALSE(full.isCoarse());
      // The coarse grid's last point is (250, 175) and must lie on (999, 699) of the full grid.
      // Spaced by the plain stride of 4, it would end at column 1000 instead.
      const int w = coarse.width() - 1, h = coarse.height() - 1;
      for (const auto& [a, b] : {std::pair<Vec3, Vec3>{coarse.worldVertex(0, 0), full.worldVertex(0, 0)},
                                 {coarse.worldVertex(w, h), full.worldVertex(999, 699)},
                                 {coarse.worldVertex(w, 0), full.worldVertex(999, 0)}}) {
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
        EXPECT_NEAR(a.z, b.z, 1e-6);
      }
      EXPECT_DOUBLE_EQ(coarse.fullSpacing(), full.spacing());
      EXPECT_EQ(trueScaleLabel(coarse), trueScaleLabel(full));
      EXPECT_DOUBLE_EQ(metresPerUnit(coarse), metresPerUnit(full));
    }
}

TEST(CoarseLevel, TheReadoutGivesTheFullGridsPointAndSaysItIsApproximate) {
  GridPair grids(1000, 700, 2, true);
  TerrainCamera camera;
  placeCamera(grids.coarse, camera);
  // Looking straight down on the middle of the grid.
  const Vec3 middle = grids.coarse.worldVertex(grids.coarse.width() / 2, grids.coarse.height() / 2);
  camera.eye = Vec3(middle.x, middle.y, middle.z + 2000.0);
  camera.dir = Vec3(0, 0, -1);
  camera.up = Vec3(0, 1, 0);
  PointerProbe coarseProbe, fullProbe;
  const std::string coarse = coarseProbe.readout(grids.coarse, camera, 64, 48, 32, 24);
  const std::string full = fullProbe.readout(grids.full, camera, 64, 48, 32, 24);
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(full.find(kApproximateWords), std::string::npos);
  ASSERT_NE(coarse.find(kApproximateWords), std::string::npos) << coarse;
  // The same point of the full grid, to the coarse level's stride of 4.
  int ci = 0, cj = 0, fi = 0, fj = 0;
  ASSERT_EQ(std::sscanf(coarse.c_str(), "x %d  y %d", &ci, &cj), 2);
  ASSERT_EQ(std::sscanf(full.c_str(), "x %d  y %d", &fi, &fj), 2);
  EXPECT_NEAR(ci, fi, 4);
  EXPECT_NEAR(cj, fj, 4);
  // Coarse points are named by the full grid's columns, here multiples of 4. The last column, 999,
  // would break this, but the view is on the middle: coarse column 125 is column 500.
  EXPECT_EQ(ci % 4, 0);
}

}  // namespace
