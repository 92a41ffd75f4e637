/*
 * Checks how a grid is cut into levels of tiles, then that the tiles read from a grid hold its own
 * levels. A TilePyramid needs just a width and a height, so the first two tests build no heights.
 * The last one fills a grid, reads tiles from it by key and compares them sample by sample,
 * finding each sample's grid point through gridI and gridJ.
 */
#include <gtest/gtest.h>

#include <string>

#include "terrain/gen/procedural_terrain.h"
#include "terrain/tiles/grid_height_source.h"
#include "terrain/tiles/tile_pyramid.h"

namespace {

struct PyramidCase {
  int width, height;
  // A side of n points has n - 1 cells: 1000 points are 999 cells, so 8 tiles of 128 cells, the
  // last one short. Halving 8, 4, 2, 1 gives the 4 levels.
  int levels;
  int tilesI0, tilesJ0;
};

// Levels and tiles of sizes met in practice: a power of two plus one, an
// odd size whose last cells are shorter, one tile only, a thin strip.
const PyramidCase kCases[] = {
    {16385, 16385, 8, 128, 128}, {1000, 700, 4, 8, 6}, {129, 129, 1, 1, 1},
    {130, 2, 2, 2, 1},           {1, 1, 1, 1, 1},
};

TEST(TilePyramid, LevelsTilesAndSpansCoverTheGrid) {
  for (const PyramidCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const TilePyramid pyramid(c.width, c.height);
    EXPECT_EQ(pyramid.levels(), c.levels);
    EXPECT_EQ(pyramid.tilesI(0), c.tilesI0);
    EXPECT_EQ(pyramid.tilesJ(0), c.tilesJ0);
    EXPECT_EQ(pyramid.tilesI(pyramid.coarsest()), 1);
    EXPECT_EQ(pyramid.tilesJ(pyramid.coarsest()), 1);
    for (int level = 0; level < pyramid.levels(); ++level) {
      // Tiles of a level meet at shared border points and end at the grid's
      // last point.
      int i = 0;
      for (int x = 0; x < pyramid.tilesI(level); ++x) {
        const TilePyramid::Span span = pyramid.span({level, x, 0});
        EXPECT_EQ(span.i0, i);
        EXPECT_LE(pyramid.samplesI({level, x, 0}), kTileCells + 1);
        i = span.i1;
      }
      EXPECT_EQ(i, c.width - 1);
      const TileKey last{level, pyramid.tilesI(level) - 1, pyramid.tilesJ(level) - 1};
      EXPECT_EQ(pyramid.span(last).j1, c.height - 1);
      EXPECT_FALSE(pyramid.contains({level, pyramid.tilesI(level), 0}));
    }
  }
}

TEST(TilePyramid, ChildrenLieInTheirParent) {
  const TilePyramid pyramid(1000, 700);
  for (int level = 1; level < pyramid.levels(); ++level)
    for (int y = 0; y < pyramid.tilesJ(level); ++y)
      for (int x = 0; x < pyramid.tilesI(level); ++x) {
        const TileKey key{level, x, y};
        TileKey children[4];
        // Fewer than four where the parent reaches past the grid: 699 cells of height make 3 rows
        // of tiles at level 1, so row 1 of level 2 has just row 2 under it.
        const int count = pyramid.children(key, children);
        EXPECT_GE(count, 1);
        const TilePyramid::Span outer = pyramid.span(key);
        for (int c = 0; c < count; ++c) {
          EXPECT_EQ(pyramid.parent(children[c]), key);
          const TilePyramid::Span inner = pyramid.span(children[c]);
          EXPECT_GE(inner.i0, outer.i0);
          EXPECT_LE(inner.i1, outer.i1);
          EXPECT_GE(inner.j0, outer.j0);
          EXPECT_LE(inner.j1, outer.j1);
        }
      }
}

TEST(GridHeightSource, TilesHoldTheGridsLevelsAtTheirPoints) {
  TerrainGrid grid;
  grid.replace(GridHeights(generateHeights(300, 200, 7)), nullptr);
  GridHeightSource source(grid);
  const TilePyramid& pyramid = source.pyramid();
  // Each of these ends at the grid's short right edge. Tile (1, 1, 0) starts at column 256, steps
  // by 2 to 298 and then ends at 299, which makes 23 samples.
  for (const TileKey key : {TileKey{0, 2, 1}, TileKey{1, 1, 0}, TileKey{pyramid.coarsest(), 0, 0}}) {
    TileHeights tile;
    std::string error;
    ASSERT_TRUE(source.read(key, tile, error, nullptr)) << error;
    EXPECT_EQ(tile.samplesI, pyramid.samplesI(key));
    for (int l = 0; l < tile.samplesJ; ++l)
      for (int k = 0; k < tile.samplesI; ++k)
        ASSERT_EQ(tile.level(k, l), static_cast<float>(grid.level(pyramid.gridI(key, k), pyramid.gridJ(key, l))));
    EXPECT_LE(tile.lowest, tile.highest);
  }
  TileHeights tile;
  std::string error;
  EXPECT_FALSE(source.read({0, 99, 0}, tile, error, nullptr));
}

}  // namespace
