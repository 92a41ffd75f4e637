#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "math/rotation.h"
#include "terrain/grid/height_field.h"
#include "terrain/grid/vertical_scale.h"
#include "terrain/readout/pointer_readout.h"
#include "terrain/readout/tiled_ray_cast.h"
#include "terrain/tiles/coarse_level.h"
#include "terrain/tiles/grid_height_source.h"

namespace {

// A rough field with metres, so that neighbouring levels of the pyramid
// differ and a cast against the wrong one shows.
GridHeights roughHeights(int width, int height) {
  std::unique_ptr<HeightField> field = HeightField::create(width, height);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      field->levels()[static_cast<std::size_t>(j) * width + i] = static_cast<float>(
          127.5 + 90.0 * std::sin(i * 0.031) * std::cos(j * 0.022) + 20.0 * std::sin(i * 0.7 + j * 1.3));
  field->setMetres(300.0, 12.5);
  return GridHeights(std::move(field));
}

// Tiles held in a map, filled from a source and changed by the test.
class MapTiles : public ResidentTiles {
 public:
  explicit MapTiles(std::shared_ptr<HeightSource> source) : source_(std::move(source)) {}
  const TilePyramid& pyramid() const override { return source_->pyramid(); }
  std::shared_ptr<const TileHeights> find(const TileKey& key) const override {
    auto found = tiles_.find(key);
    return found == tiles_.end() ? nullptr : found->second;
  }
  void want(const std::vector<TileKey>&) override {}
  TileHeights& load(const TileKey& key) {
    auto tile = std::make_shared<TileHeights>();
    std::string error;
    EXPECT_TRUE(source_->read(key, *tile, error, nullptr)) << error;
    tiles_[key] = tile;
    return *tile;
  }
  // Every tile of the levels from..to.
  void loadLevels(int from, int to) {
    for (int level = from; level <= to; ++level)
      for (int y = 0; y < pyramid().tilesJ(level); ++y)
        for (int x = 0; x < pyramid().tilesI(level); ++x) load({level, x, y});
  }

 private:
  std::shared_ptr<HeightSource> source_;
  std::unordered_map<TileKey, std::shared_ptr<TileHeights>, TileKeyHash> tiles_;
};

// A full grid, its source and the coarse level a tiled model's viewer holds.
// The full grid takes the coarse level's full scale, so that its triangles
// are the tiles' to the bit.
struct TiledModel {
  TerrainGrid full, coarse;
  std::shared_ptr<GridHeightSource> source;
  std::unique_ptr<MapTiles> tiles;
  TiledModel(int width, int height, int coarseSide) {
    full.replace(roughHeights(width, height), nullptr);
    source = std::make_shared<GridHeightSource>(full);
    std::string error;
    coarse.replace(readCoarseLevel(*source, coarseLevelFor(source->pyramid(), coarseSide), error), nullptr);
    setGridScale(coarse, true, 2.0);
    full.setScale(coarse.fullScale());
    tiles = std::make_unique<MapTiles>(source);
  }
  int coarsest() const { return source->pyramid().coarsest(); }
};

struct View {
  const char* name;
  TerrainCamera camera;
};

// From high above, from the start camera, and low and level over the
// ground, where the sight grazes ridges.
std::vector<View> views(const TerrainGrid& grid) {
  std::vector<View> out;
  TerrainCamera start;
  placeCamera(grid, start);
  out.push_back({"start", start});
  TerrainCamera down = start;
  const Vec3 middle = grid.worldVertex(grid.width() / 2, grid.height() / 3);
  down.eye = Vec3(middle.x, middle.y, middle.z + 3000.0);
  down.dir = Vec3(0, 0, -1);
  down.up = Vec3(0, 1, 0);
  out.push_back({"down", down});
  TerrainCamera low = start;
  const Vec3 corner = grid.worldVertex(grid.width() / 5, grid.height() / 5);
  low.eye = Vec3(corner.x, corner.y, corner.z + 400.0);
  low.dir = grid.worldVertex(grid.width() - 1, grid.height() - 1) - low.eye;
  low.dir.z = -0.08 * std::hypot(low.dir.x, low.dir.y);
  low.dir.normalize();
  low.up = Vec3(0, 0, 1);
  out.push_back({"low", low});
  return out;
}

constexpr int kViewWidth = 64, kViewHeight = 48;

TEST(TiledRayCast, WithLevelZeroInMemoryItIsTheWholeGridsCast) {
  for (const auto& size : {std::pair<int, int>{513, 513}, {1000, 700}, {300, 129}}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    TiledModel model(size.first, size.second, 129);
    model.tiles->loadLevels(0, model.coarsest());
    HeightPyramid pyramid;
    pyramid.build(model.full);
    int hits = 0;
    for (const View& view : views(model.coarse))
      for (int y = 0; y < kViewHeight; y += 3)
        for (int x = 0; x < kViewWidth; x += 3) {
          SCOPED_TRACE(std::string(view.name) + " " + std::to_string(x) + "," + std::to_string(y));
          SightSegment segment;
          ASSERT_TRUE(pointerSegment(view.camera, model.coarse, kViewWidth, kViewHeight, x, y, segment));
          const std::optional<TerrainHit> whole = castRay(model.full, pyramid, segment);
          const std::optional<TiledHit> tiled = castTiledRay(*model.tiles, model.coarse.fullScale(), segment);
          ASSERT_EQ(whole.has_value(), tiled.has_value());
          if (!whole) continue;
          ++hits;
          EXPECT_EQ(tiled->t, whole->t);
          const GridIndex point = nearestGridPoint(model.full, *whole);
          EXPECT_EQ(tiled->nearest.i, point.i);
          EXPECT_EQ(tiled->nearest.j, point.j);
          EXPECT_EQ(tiled->level, model.full.level(point.i, point.j));
          EXPECT_EQ(tiled->tile.level, 0);
          EXPECT_FALSE(tiled->approximate);
        }
    EXPECT_GT(hits, 500);
  }
}

TEST(TiledRayCast, WithOnlyCoarserTilesItIsTheirSurfaceAndApproximate) {
  TiledModel model(513, 513, 129);
  model.tiles->loadLevels(1, model.coarsest());
  // Level 1 alone, as a grid of its own at twice the spacing.
  TerrainGrid level1;
  std::string error;
  level1.replace(readCoarseLevel(*model.source, 1, error), nullptr);
  GridScale scale = model.coarse.fullScale();
  scale.spacing *= 2;
  level1.setScale(scale);
  HeightPyramid pyramid;
  pyramid.build(level1);
  int hits = 0;
  for (const View& view : views(model.coarse))
    for (int y = 0; y < kViewHeight; y += 4)
      for (int x = 0; x < kViewWidth; x += 4) {
        SightSegment segment;
        ASSERT_TRUE(pointerSegment(view.camera, model.coarse, kViewWidth, kViewHeight, x, y, segment));
        const std::optional<TerrainHit> want = castRay(level1, pyramid, segment);
        const std::optional<TiledHit> tiled = castTiledRay(*model.tiles, model.coarse.fullScale(), segment);
        ASSERT_EQ(want.has_value(), tiled.has_value()) << view.name << " " << x << "," << y;
        if (!want) continue;
        ++hits;
        EXPECT_EQ(tiled->t, want->t);
        EXPECT_EQ(tiled->tile.level, 1);
        EXPECT_TRUE(tiled->approximate);
        // The full grid's point nearest the point met, and the level of
        // level 1's surface there: between its cell's corners.
        const double s = model.coarse.fullSpacing();
        EXPECT_LE(std::fabs(tiled->nearest.i - tiled->point.x / s), 0.5);
        EXPECT_LE(std::fabs(tiled->nearest.j - tiled->point.y / s), 0.5);
        const GridIndex c{want->cell.i, want->cell.j};
        const double corners[4] = {level1.level(c.i, c.j), level1.level(c.i + 1, c.j), level1.level(c.i, c.j + 1),
                                   level1.level(c.i + 1, c.j + 1)};
        EXPECT_GE(tiled->level, *std::min_element(corners, corners + 4) - 1e-9);
        EXPECT_LE(tiled->level, *std::max_element(corners, corners + 4) + 1e-9);
        if (tiled->nearest.i % 2 == 0 && tiled->nearest.j % 2 == 0) {
          EXPECT_EQ(tiled->level, level1.level(tiled->nearest.i / 2, tiled->nearest.j / 2));
        }
      }
  EXPECT_GT(hits, 200);
}

TEST(TiledRayCast, NothingWithoutTheCoarsestTile) {
  TiledModel model(513, 513, 129);
  model.tiles->loadLevels(0, model.coarsest() - 1);
  SightSegment segment;
  ASSERT_TRUE(pointerSegment(views(model.coarse)[1].camera, model.coarse, kViewWidth, kViewHeight, 32, 24, segment));
  EXPECT_FALSE(castTiledRay(*model.tiles, model.coarse.fullScale(), segment));
}

// The readout's words and what the place words are given, for a grid and
// the tiles it is given.
struct Reading {
  std::string text;
  double column = -1.0, row = -1.0;
};
Reading readAt(const TerrainGrid& grid, const TerrainCamera& camera, int x, int y, const ResidentTiles* tiles) {
  Reading r;
  // One probe a grid, which keeps its height pyramid.
  static PointerProbe fullProbe, coarseProbe;
  PointerProbe& probe = grid.isCoarse() ? coarseProbe : fullProbe;
  r.text = probe.readout(
      grid, camera, kViewWidth, kViewHeight, x, y,
      [&r](double column, double row) {
        r.column = column;
        r.row = row;
        return std::string("here");
      },
      tiles);
  return r;
}

// Straight down on the full grid's point (i, j) from above every level,
// the view's height spanning about 2 x halfRows of the full grid's rows.
TerrainCamera lookingDown(const TerrainGrid& coarse, double i, double j, double halfRows) {
  const double s = coarse.fullSpacing();
  const double top =
      std::max(coarse.heightOffset(), 255.0 * coarse.exaggeration() * coarse.heightScale() + coarse.heightOffset());
  TerrainCamera camera;
  camera.eye = gridToWorld(coarse.frame(), Vec3(i * s, j * s, top + halfRows * s / std::tan(M_PI / 6)));
  camera.dir = Vec3(0, 0, -1);
  camera.up = Vec3(0, 1, 0);
  camera.zFar = 1e9;
  return camera;
}

TEST(PointerProbe, ReadsATiledModelFromItsFinestTilesInMemory) {
  // Strides of 4 both ways: the coarse level's corners are the full grid's
  // to the bit, and so are the lines of sight through the view.
  TiledModel model(513, 385, 129);
  model.tiles->loadLevels(1, model.coarsest());
  // Level 0 in memory over the grid's first tile only.
  model.tiles->load({0, 0, 0});
  const TerrainCamera down = lookingDown(model.coarse, kTileCells, kTileCells, 60);
  const double si = model.coarse.strideI(), sj = model.coarse.strideJ();
  int exact = 0, approximate = 0;
  for (int y = 0; y < kViewHeight; y += 2)
    for (int x = 0; x < kViewWidth; x += 2) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const Reading whole = readAt(model.full, down, x, y, nullptr);
      const Reading tiled = readAt(model.coarse, down, x, y, model.tiles.get());
      ASSERT_FALSE(whole.text.empty());
      ASSERT_FALSE(tiled.text.empty());
      int i = 0, j = 0;
      ASSERT_EQ(std::sscanf(whole.text.c_str(), "x %d  y %d", &i, &j), 2);
      if (i < kTileCells && j < kTileCells) {
        ++exact;
        EXPECT_EQ(tiled.text, whole.text);
        // The place words are given the coarse level's grid position.
        EXPECT_NEAR(tiled.column * si, whole.column, 1e-9);
        EXPECT_NEAR(tiled.row * sj, whole.row, 1e-9);
      } else if (i > kTileCells + 2 || j > kTileCells + 2) {
        ++approximate;
        EXPECT_NE(tiled.text.find(kApproximateWords), std::string::npos) << tiled.text;
      }
    }
  EXPECT_GT(exact, 10);
  EXPECT_GT(approximate, 10);
}

TEST(PointerProbe, ATiledReadoutSaysApproximateWhereItCannotDoBetter) {
  TiledModel model(513, 513, 129);
  const TerrainCamera down = views(model.coarse)[1].camera;
  // No tiles yet: the coarse level's readout.
  const std::string coarse = readAt(model.coarse, down, 32, 24, nullptr).text;
  EXPECT_NE(coarse.find(kApproximateWords), std::string::npos) << coarse;
  EXPECT_EQ(readAt(model.coarse, down, 32, 24, model.tiles.get()).text, coarse);
  // A tile of level 0 made from a coarser one after a failed read.
  model.tiles->loadLevels(0, model.coarsest());
  const std::string exact = readAt(model.coarse, down, 32, 24, model.tiles.get()).text;
  EXPECT_EQ(exact, readAt(model.full, down, 32, 24, nullptr).text);
  for (int y = 0; y < model.source->pyramid().tilesJ(0); ++y)
    for (int x = 0; x < model.source->pyramid().tilesI(0); ++x) model.tiles->load({0, x, y}).approximate = true;
  const std::string made = readAt(model.coarse, down, 32, 24, model.tiles.get()).text;
  const std::size_t place = exact.rfind("  here");
  ASSERT_NE(place, std::string::npos);
  EXPECT_EQ(made, exact.substr(0, place) + kApproximateWords + "  here");
  // A grid read whole is read as ever, tiles or none.
  EXPECT_EQ(readAt(model.full, down, 32, 24, model.tiles.get()).text, readAt(model.full, down, 32, 24, nullptr).text);
  // Over the sky: nothing.
  TerrainCamera up = down;
  up.dir = Vec3(0, 0, 1);
  up.up = Vec3(0, -1, 0);
  EXPECT_EQ(readAt(model.coarse, up, 32, 24, model.tiles.get()).text, "");
}

}  // namespace
