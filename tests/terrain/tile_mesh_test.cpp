#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "terrain/gen/procedural_terrain.h"
#include "terrain/grid/point_normal.h"
#include "terrain/grid/terrain_cell.h"
#include "terrain/tiles/grid_height_source.h"
#include "terrain/tiles/tile_mesh.h"
#include "terrain/tiles/tile_select.h"
#include "terrain/view/terrain_camera.h"

namespace {

// A generated 300 x 260 grid: 3 x 3 tiles at level 0, the last ones short.
class TileMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.replace(GridHeights(generateHeights(300, 260, 3)), nullptr);
    setGridScale(grid);
    source = std::make_unique<GridHeightSource>(grid);
  }
  TileHeights read(const TileKey& key) {
    TileHeights tile;
    std::string error;
    EXPECT_TRUE(source->read(key, tile, error, nullptr));
    return tile;
  }
  // A normal of the tile's frame (x, y in grid points, z in levels) in the
  // grid's.
  Vec3 inGrid(const std::int16_t* n) const {
    Vec3 v(n[0] / grid.spacing(), n[1] / grid.spacing(), n[2] / (grid.exaggeration() * grid.heightScale()));
    v.normalize();
    return v;
  }

  TerrainGrid grid;
  std::unique_ptr<GridHeightSource> source;
};

void expectNear(const Vec3& a, const Vec3& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 2e-4) << what;
  EXPECT_NEAR(a.y, b.y, 2e-4) << what;
  EXPECT_NEAR(a.z, b.z, 2e-4) << what;
}

// At level 0 a tile's normals are the grid's own: its points' normals
// (reaching into the neighbours at its edges, one-sided at the grid's) and,
// on the vertex each cell's triangles end at, the cell's normal.
TEST_F(TileMeshTest, NormalsAreTheGridsOwnAtLevelZero) {
  for (const TileKey key : {TileKey{0, 1, 1}, TileKey{0, 2, 2}, TileKey{0, 0, 0}}) {
    const TileHeights tile = read(key);
    TileHeights beside[4];
    TileNeighbours neighbours;
    const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (int side = 0; side < 4; ++side) {
      const TileKey next{0, key.x + dx[side], key.y + dy[side]};
      if (!source->pyramid().contains(next)) continue;
      beside[side] = read(next);
      neighbours.side[side] = &beside[side];
    }
    const TileMesh mesh = buildTileMesh(source->pyramid(), tile, neighbours);
    const std::size_t lines = tileBlockLines(tile.samplesI).size() * tile.samplesJ +
                              tileBlockLines(tile.samplesJ).size() * tile.samplesI;
    ASSERT_EQ(mesh.vertices, static_cast<int>(tile.samplesI * tile.samplesJ + lines));
    const TilePyramid::Span span = source->pyramid().span(key);
    for (int l = 0; l < tile.samplesJ; ++l)
      for (int k = 0; k < tile.samplesI; ++k) {
        const std::size_t v = static_cast<std::size_t>(k + l * tile.samplesI) * 3;
        const int i = span.i0 + k, j = span.j0 + l;
        const std::string at = std::to_string(i) + ", " + std::to_string(j);
        EXPECT_EQ(mesh.positions[v], k);
        EXPECT_EQ(mesh.positions[v + 1], l);
        EXPECT_EQ(mesh.positions[v + 2], static_cast<float>(grid.level(i, j)));
        expectNear(inGrid(&mesh.smoothNormals[v]), pointNormal(grid, i, j), "smooth " + at);
        if (k > 0 && l + 1 < tile.samplesJ)
          expectNear(inGrid(&mesh.flatNormals[v]), terrainCell(grid, i - 1, j).normal, "flat " + at);
      }
  }
}

// A coarser tile at the grid's far corner: its last samples are the grid's
// last points, nearer than a stride; the skirts hang from the blocks' edges.
TEST_F(TileMeshTest, CoarseTilesEndAtTheGridsLastPointAndHangTheirSkirts) {
  const TileKey key{1, 1, 1};
  const TileHeights tile = read(key);
  const TileMesh mesh = buildTileMesh(source->pyramid(), tile, TileNeighbours{});
  const TilePyramid::Span span = source->pyramid().span(key);
  ASSERT_EQ(span.i1, 299);
  const int ni = tile.samplesI, nj = tile.samplesJ;
  EXPECT_EQ(mesh.positions[static_cast<std::size_t>(ni - 1) * 3], 299 - span.i0);
  EXPECT_EQ(mesh.positions[static_cast<std::size_t>(ni - 2) * 3], 2 * (ni - 2));
  const float skirt = tileSkirtLevel(tile.lowest, tile.highest);
  EXPECT_LT(skirt, tile.lowest);
  for (int v = ni * nj; v < mesh.vertices; ++v) EXPECT_EQ(mesh.positions[static_cast<std::size_t>(v) * 3 + 2], skirt);
  // Under each line of blocks' edges, first those of constant k.
  const std::vector<int> linesI = tileBlockLines(ni), linesJ = tileBlockLines(nj);
  EXPECT_EQ(linesI.back(), ni - 1);
  std::size_t v = static_cast<std::size_t>(ni) * nj;
  for (int k : linesI)
    for (int l = 0; l < nj; ++l, ++v) {
      EXPECT_EQ(mesh.positions[v * 3], mesh.positions[static_cast<std::size_t>(k + l * ni) * 3]);
      EXPECT_EQ(mesh.positions[v * 3 + 1], mesh.positions[static_cast<std::size_t>(k + l * ni) * 3 + 1]);
    }
  for (int l : linesJ)
    for (int k = 0; k < ni; ++k, ++v) {
      EXPECT_EQ(mesh.positions[v * 3], mesh.positions[static_cast<std::size_t>(k + l * ni) * 3]);
      EXPECT_EQ(mesh.positions[v * 3 + 1], mesh.positions[static_cast<std::size_t>(k + l * ni) * 3 + 1]);
    }
  EXPECT_EQ(v, static_cast<std::size_t>(mesh.vertices));
}

// Block by block, two triangles a cell, both ending at the cell's vertex
// (k + 1, l); skirts of two triangles an edge segment, each joining edge
// vertices to the copies hung under them (at the same place across).
TEST(TileIndices, BlocksEndTheirCellsAtTheFlatNormalsVertex) {
  for (const auto& [ni, nj] : {std::pair{129, 129}, std::pair{2, 2}, std::pair{45, 7}}) {
    SCOPED_TRACE(std::to_string(ni) + "x" + std::to_string(nj));
    const TileIndices t = tileIndices(ni, nj);
    const std::vector<int> linesI = tileBlockLines(ni), linesJ = tileBlockLines(nj);
    const std::size_t vertices = static_cast<std::size_t>(ni) * nj + linesI.size() * nj + linesJ.size() * ni;
    std::size_t total = 0;
    for (std::size_t by = 0; by + 1 < linesJ.size(); ++by)
      for (std::size_t bx = 0; bx + 1 < linesI.size(); ++bx) {
        const TileIndices::Block& b = t.blocks[bx + by * kTileBlocks];
        const int k0 = linesI[bx], k1 = linesI[bx + 1], l0 = linesJ[by], l1 = linesJ[by + 1];
        ASSERT_EQ(b.surface, 6u * (k1 - k0) * (l1 - l0));
        EXPECT_EQ(b.sides[0], 6u * (l1 - l0));
        EXPECT_EQ(b.sides[2], 6u * (k1 - k0));
        std::size_t at = b.first;
        for (int l = l0; l < l1; ++l)
          for (int k = k0; k < k1; ++k, at += 6) {
            EXPECT_EQ(t.indices[at + 2], (k + 1) + l * ni);
            EXPECT_EQ(t.indices[at + 5], (k + 1) + l * ni);
          }
        total += b.surface + b.sides[0] + b.sides[1] + b.sides[2] + b.sides[3];
        // The lower-k skirt: vertices of column k0 and their copies.
        for (std::size_t m = at; m < at + b.sides[0]; ++m) {
          const int index = t.indices[m];
          EXPECT_TRUE(index >= ni * nj ? (index - ni * nj) / nj == static_cast<int>(bx) : index % ni == k0);
        }
      }
    EXPECT_EQ(t.indices.size(), total);
    for (std::uint16_t index : t.indices) EXPECT_LT(index, vertices);
  }
}

}  // namespace
