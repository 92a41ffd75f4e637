#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lod_views.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/grid/height_field.h"
#include "terrain/grid/map_frame.h"
#include "terrain/tiles/grid_height_source.h"
#include "terrain/tiles/resident_tiles.h"
#include "terrain/tiles/tile_error.h"
#include "terrain/tiles/tile_select.h"
#include "terrain/view/terrain_camera.h"
#include "view_matrices.h"

namespace {

// A generated 1025 x 1025 grid (levels 0 to 3, 8 x 8 tiles at level 0),
// its tiles read at once from the grid.
class TileSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.replace(GridHeights(generateHeights(1025, 1025, 5)), nullptr);
    setGridScale(grid);
    tiles = std::make_unique<SynchronousTiles>(std::make_shared<GridHeightSource>(grid));
    // The lowest point of a part of the grid inside tile (1, 1) of level 1.
    for (int j = 260; j < 500; ++j)
      for (int i = 260; i < 500; ++i)
        if (grid.level(i, j) < grid.level(valleyI, valleyJ)) {
          valleyI = i;
          valleyJ = j;
        }
  }

  TileLookup lookup() const {
    return [this](const TileKey& key) {
      TileState state;
      const auto tile = tiles->find(key);
      if (!tile) return state;
      state = measureTile(tiles->pyramid(), *tile);
      state.presence = TilePresence::kDrawable;
      return state;
    };
  }

  void loadAll() {
    for (int level = 0; level < tiles->pyramid().levels(); ++level) ASSERT_TRUE(tiles->loadLevel(level));
  }

  // A camera in the grid's frame, looking from eye towards a grid point.
  TerrainCamera camera(const Vec3& eye, const Vec3& target) const {
    TerrainCamera c;
    placeCamera(grid, c);
    c.eye = gridToWorld(grid.frame(), eye);
    c.dir = unit(gridToWorld(grid.frame(), target) - c.eye);
    c.up = upFor(c.dir);
    return c;
  }

  TileChoice choose(const TerrainCamera& c, double tolerance, std::size_t budget = 0) const {
    LodView view = lodView(c, 640, 480, tolerance);
    view.triangleBudget = budget;
    return selectTiles(tiles->pyramid(), grid.scale(), view, lookup());
  }

  // Over the whole grid from high above, and low over its middle looking
  // along it.
  TerrainCamera overview(double height) const {
    const double s = grid.spacing() * 512;
    return camera(Vec3(s, s * 0.999, height), Vec3(s, s, 0.0));
  }
  TerrainCamera low() const {
    const double s = grid.spacing();
    return camera(Vec3(valleyI * s, valleyJ * s, eyeZ()), Vec3((valleyI + 20) * s, (valleyJ + 600) * s, 0.0));
  }
  double eyeZ() const { return grid.vertex(valleyI, valleyJ).z + 2 * grid.spacing(); }

  // The grid points a block spans.
  TilePyramid::Span span(const BlockKey& b) const {
    const TilePyramid& p = tiles->pyramid();
    const BlockSamples s = blockSamples(p, b);
    return {p.gridI(blockTile(b), s.k0), p.gridI(blockTile(b), s.k1), p.gridJ(blockTile(b), s.l0),
            p.gridJ(blockTile(b), s.l1)};
  }
  // How many drawn blocks cover each cell.
  std::vector<int> cover(const std::vector<DrawnBlock>& drawn) const {
    std::vector<int> n(static_cast<std::size_t>(grid.width() - 1) * (grid.height() - 1), 0);
    for (const DrawnBlock& d : drawn) {
      const TilePyramid::Span s = span(d.key);
      for (int j = s.j0; j < s.j1; ++j)
        for (int i = s.i0; i < s.i1; ++i) ++n[static_cast<std::size_t>(j) * (grid.width() - 1) + i];
    }
    return n;
  }
  std::set<int> levels(const TileChoice& c) const {
    std::set<int> out;
    for (const DrawnBlock& d : c.drawn) out.insert(d.key.level);
    return out;
  }

  TerrainGrid grid;
  std::unique_ptr<SynchronousTiles> tiles;
  int valleyI = 260, valleyJ = 260;
};

TEST_F(TileSelect, AFarCameraTakesTheCoarsestTileOnly) {
  loadAll();
  const TileChoice c = choose(overview(grid.spacing() * 1e6), 1.0);
  EXPECT_EQ(c.drawn.size(), static_cast<std::size_t>(kBlocksPerTile));
  EXPECT_EQ(levels(c), (std::set<int>{3}));
  EXPECT_EQ(c.drawnTiles, (std::vector<TileKey>{{3, 0, 0}}));
  EXPECT_TRUE(c.wanted.empty());
  EXPECT_FALSE(c.reduced);
  EXPECT_EQ(c.triangles, 2u * kTileCells * kTileCells);
}

TEST_F(TileSelect, ANearCameraRefinesUnderItAndStaysCoarseFarAway) {
  loadAll();
  const TileChoice c = choose(low(), 4.0);
  bool underEye = false;
  for (const DrawnBlock& d : c.drawn)
    underEye = underEye || (d.key == BlockKey{0, valleyI / kTileBlockCells, valleyJ / kTileBlockCells});
  EXPECT_TRUE(underEye);
  EXPECT_EQ(*levels(c).begin(), 0);
  EXPECT_GT(*levels(c).rbegin(), 0);
  EXPECT_TRUE(c.wanted.empty());
  EXPECT_TRUE(c.toPrepare.empty());
}

// Every cell under exactly one drawn tile, whatever is in memory and the
// budget; a view of part of the grid covers none twice.
TEST_F(TileSelect, TheCutCoversTheGridExactlyOnce) {
  struct Case {
    const char* name;
    int finestLoaded;
    std::size_t budget;
  };
  const Case cases[] = {{"all", 0, 0}, {"down to level 1", 1, 0}, {"coarsest", 3, 0}, {"budget", 0, 60000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int level = 3; level >= k.finestLoaded; --level) ASSERT_TRUE(tiles->loadLevel(level));
    const TileChoice whole = choose(overview(grid.spacing() * 1500), 0.25, k.budget);
    for (int n : cover(whole.drawn)) ASSERT_EQ(n, 1);
    const TileChoice part = choose(low(), 0.25, k.budget);
    const std::vector<int> n = cover(part.drawn);
    EXPECT_EQ(*std::max_element(n.begin(), n.end()), 1);
    EXPECT_EQ(n[static_cast<std::size_t>(valleyJ + 10) * (grid.width() - 1) + valleyI + 5], 1);
    for (const TileKey& key : part.drawnTiles) EXPECT_TRUE(tiles->find(key)) << key.level;
  }
}

// Skirts hang where a neighbour may differ: every side facing a block of
// another level or tile has one, no side on the grid's edge has.
TEST_F(TileSelect, SkirtsHangWhereNeighboursMayDiffer) {
  loadAll();
  const TileChoice c = choose(overview(grid.spacing() * 1500), 0.25, 60000);
  ASSERT_GT(levels(c).size(), 1u);
  const int cellsI = grid.width() - 1, cellsJ = grid.height() - 1;
  std::vector<int> owner(static_cast<std::size_t>(cellsI) * cellsJ, -1);
  for (std::size_t k = 0; k < c.drawn.size(); ++k) {
    const TilePyramid::Span s = span(c.drawn[k].key);
    for (int j = s.j0; j < s.j1; ++j)
      for (int i = s.i0; i < s.i1; ++i) owner[static_cast<std::size_t>(j) * cellsI + i] = static_cast<int>(k);
  }
  int differing = 0;
  for (const DrawnBlock& d : c.drawn) {
    const TilePyramid::Span s = span(d.key);
    // The cell beyond the middle of each side.
    const int ci[4] = {s.i0 - 1, s.i1, (s.i0 + s.i1) / 2, (s.i0 + s.i1) / 2};
    const int cj[4] = {(s.j0 + s.j1) / 2, (s.j0 + s.j1) / 2, s.j0 - 1, s.j1};
    for (int side = 0; side < 4; ++side) {
      const bool skirt = d.sides >> side & 1u;
      if (ci[side] < 0 || cj[side] < 0 || ci[side] >= cellsI || cj[side] >= cellsJ) {
        EXPECT_FALSE(skirt);
        continue;
      }
      const int beyond = owner[static_cast<std::size_t>(cj[side]) * cellsI + ci[side]];
      ASSERT_GE(beyond, 0);
      const DrawnBlock& next = c.drawn[beyond];
      if (next.key.level != d.key.level || !(blockTile(next.key) == blockTile(d.key))) {
        EXPECT_TRUE(skirt);
        ++differing;
      }
    }
  }
  EXPECT_GT(differing, 0);
}

TEST_F(TileSelect, MissingTilesFallBackToTheirParentAndAreWantedNearestFirst) {
  // A missing tile is judged by its parent's heights; the eye is within
  // them, so the tile under it is nearest.
  ASSERT_TRUE(tiles->loadLevel(3));
  const auto within = [&](const TileKey& key) {
    const auto tile = tiles->find(key);
    return tile && eyeZ() < tile->highest * grid.exaggeration() * grid.heightScale() + grid.heightOffset();
  };
  ASSERT_TRUE(within({3, 0, 0}));
  TileChoice c = choose(low(), 1.0);
  EXPECT_EQ(levels(c), (std::set<int>{3}));
  ASSERT_FALSE(c.wanted.empty());
  for (const TileKey& key : c.wanted) EXPECT_EQ(key.level, 2);
  EXPECT_EQ(c.wanted[0], (TileKey{2, 0, 0}));

  // Levels 3 and 2 in memory, none of level 1: level 2 is drawn near the
  // eye and only level 1 wanted, the tile under the eye first.
  ASSERT_TRUE(tiles->loadLevel(2));
  ASSERT_TRUE(within({2, 0, 0}));
  c = choose(low(), 1.0);
  std::set<int> wantedLevels;
  for (const TileKey& key : c.wanted) wantedLevels.insert(key.level);
  EXPECT_EQ(wantedLevels, (std::set<int>{1}));
  ASSERT_FALSE(c.wanted.empty());
  EXPECT_EQ(c.wanted[0], (TileKey{1, 1, 1}));
  EXPECT_EQ(*levels(c).begin(), 2);
}

TEST_F(TileSelect, TheBudgetHoldsAndSaysItHeldDetailBack) {
  loadAll();
  const TileChoice free = choose(low(), 0.25);
  ASSERT_GT(free.triangles, 100000u);
  EXPECT_FALSE(free.reduced);
  for (std::size_t budget : {std::size_t{70000}, std::size_t{100000}, free.triangles}) {
    SCOPED_TRACE(budget);
    const TileChoice held = choose(low(), 0.25, budget);
    std::size_t sum = 0;
    for (const DrawnBlock& d : held.drawn) sum += blockTriangles(tiles->pyramid(), d.key);
    EXPECT_EQ(sum, held.triangles);
    EXPECT_LE(held.triangles, budget);
    EXPECT_EQ(held.reduced, budget < free.triangles);
    EXPECT_EQ(held.tolerance > 0.25, held.reduced);
  }
}

TEST_F(TileSelect, TilesOutOfViewAreLeftOut) {
  loadAll();
  const double s = grid.spacing();
  const TileChoice away = choose(camera(Vec3(-100 * s, -100 * s, 500 * s), Vec3(-2000 * s, -2000 * s, 500 * s)), 1.0);
  EXPECT_TRUE(away.drawn.empty());
  EXPECT_TRUE(away.wanted.empty());
  // Looking at one corner, the far corner's tiles are not drawn.
  const TileChoice corner = choose(camera(Vec3(-20 * s, -20 * s, 300 * s), Vec3(60 * s, 60 * s, 0.0)), 1.0);
  ASSERT_FALSE(corner.drawn.empty());
  for (const TileKey& key : corner.drawnTiles) EXPECT_FALSE(key.level <= 1 && key.x == 7 >> key.level && key.y == 7 >> key.level);
}

// The error a block shows: none at level 0 or on a sloping plane; a bump
// of 30 levels shows in full at the level whose samples hold it at an odd
// place, half at the levels where it is a coarser sample beside odd ones,
// and not at all where no sample holds it; only in the block that holds
// it. Its tilt likewise: at an odd place the facets beside it slope by
// half the bump a sample's spacing both ways against the coarser flat
// facet; at an even one by a quarter of it along each axis more than the
// coarser facets leaning to it.
TEST(TileError, MeasuresTheCoarserLevelsDepartureBlockByBlock) {
  struct Case {
    const char* name;
    int bumpI, bumpJ;  // -1: none
    float error[4];    // at levels 0 to 3
    float tilt[4];     // levels per grid point
  };
  const float r2 = std::sqrt(2.0f);
  const Case cases[] = {{"plane", -1, -1, {0, 0, 0, 0}, {0, 0, 0, 0}},
                        {"odd at level 1", 6, 8, {0, 30, 0, 0}, {0, 15 * r2, 0, 0}},
                        {"odd at level 3", 8, 8, {0, 15, 15, 30}, {0, 7.5f * r2, 3.75f * r2, 3.75f * r2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = 1025;  // levels 0 to 3
    std::unique_ptr<HeightField> field = HeightField::create(n, n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) field->levels()[static_cast<std::size_t>(j) * n + i] = 50.0f + 0.02f * i + 0.01f * j;
    if (c.bumpI >= 0) field->levels()[static_cast<std::size_t>(c.bumpJ) * n + c.bumpI] += 30.0f;
    TerrainGrid grid;
    grid.replace(GridHeights(std::move(field)), nullptr);
    GridHeightSource source(grid);
    for (int level = 0; level < 4; ++level) {
      TileHeights tile;
      std::string error;
      ASSERT_TRUE(source.read({level, 0, 0}, tile, error, nullptr));
      const TileState state = measureTile(source.pyramid(), tile);
      EXPECT_NEAR(state.blockError[0], c.error[level], 1e-3) << level;
      EXPECT_NEAR(state.blockTilt[0], c.tilt[level], 1e-3) << level;
      for (int b = 1; b < kBlocksPerTile; ++b) {
        EXPECT_NEAR(state.blockError[b], 0.0f, 1e-3) << level << " " << b;
        EXPECT_NEAR(state.blockTilt[b], 0.0f, 1e-3) << level << " " << b;
      }
      EXPECT_EQ(state.lowest, tile.lowest);
      EXPECT_LE(state.blockHighest[0], tile.highest);
      EXPECT_GE(state.blockLowest[kBlocksPerTile - 1], tile.lowest);
    }
  }
}

// A sloping plane tilts nowhere, also in the last cells of a grid whose
// last sample is nearer than a level's spacing.
TEST(TileError, APlaneTiltsNowhereUpToTheGridsEdge) {
  const int w = 1031, h = 1026;
  std::unique_ptr<HeightField> field = HeightField::create(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) field->levels()[static_cast<std::size_t>(j) * w + i] = 20.0f + 0.1f * i + 0.05f * j;
  TerrainGrid grid;
  grid.replace(GridHeights(std::move(field)), nullptr);
  GridHeightSource source(grid);
  for (int level = 1; level < source.pyramid().levels(); ++level)
    for (int y = 0; y < source.pyramid().tilesJ(level); ++y)
      for (int x = 0; x < source.pyramid().tilesI(level); ++x) {
        TileHeights tile;
        std::string error;
        ASSERT_TRUE(source.read({level, x, y}, tile, error, nullptr));
        const TileState state = measureTile(source.pyramid(), tile);
        for (int b = 0; b < kBlocksPerTile; ++b)
          EXPECT_NEAR(state.blockTilt[b], 0.0f, 1e-4) << level << " " << x << " " << y << " " << b;
      }
}

}  // namespace
