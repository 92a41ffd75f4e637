#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "camera_views.h"
#include "lod_views.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/grid/height_field.h"
#include "terrain/lod/lod_mesh.h"
#include "terrain/lod/lod_select.h"

namespace {

struct Grid {
  TerrainGrid grid;
  explicit Grid(GridHeights heights) {
    grid.replace(std::move(heights), nullptr);
    setGridScale(grid);
  }
};

// A gentle slope under noise of `rough` levels at every point: a surface
// rough at cell scale, as buildings and trees make it; 0 leaves the plane.
GridHeights roughField(int width, int height, double rough) {
  std::unique_ptr<HeightField> field = HeightField::create(width, height);
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, static_cast<float>(rough));
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      field->levels()[static_cast<std::size_t>(j) * width + i] =
          100.0f + 0.1f * i + (rough > 0.0 ? std::clamp(noise(random), -90.0f, 90.0f) : 0.0f);
  return GridHeights(std::move(field));
}

// The chunks chosen and what the choice came to.
struct Chosen {
  std::vector<int> chunks;
  LodChoice choice;
};

Chosen choose(const LodMesh& mesh, LodView view, std::size_t budget) {
  view.triangleBudget = budget;
  Chosen c;
  c.choice = selectLodChunks(mesh, view, mesh.chunks.size(), c.chunks);
  return c;
}

std::size_t triangles(const LodMesh& mesh, const TerrainGrid& grid, const std::vector<int>& chunks) {
  std::size_t n = 0;
  for (int k : chunks) n += lodChunkGeometry(mesh, grid, k).surfaceIndices / 3;
  return n;
}

// What a stored chunk counts is its surface; what a finest one reckons at
// the build comes close to the surface made when it is drawn.
TEST(LodBudget, ChunksKnowTheirTriangles) {
  const struct {
    const char* what;
    std::function<GridHeights()> heights;
  } cases[] = {
      {"generated", [] { return GridHeights(generateHeights(301, 233, 7)); }},
      {"rough", [] { return roughField(257, 193, 20.0); }},
      {"plane", [] { return roughField(129, 129, 0.0); }},
  };
  for (const auto& c : cases) {
    Grid g(c.heights());
    const int width = g.grid.width(), height = g.grid.height();
    const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
    ASSERT_TRUE(mesh) << c.what;
    std::size_t reckoned = 0, made = 0, finest = 0;
    for (std::size_t k = 0; k < mesh->chunks.size(); ++k) {
      const LodChunk& chunk = mesh->chunks[k];
      const std::uint32_t surface = lodChunkGeometry(*mesh, g.grid, static_cast<int>(k)).surfaceIndices / 3;
      if (!chunk.onDemand) {
        EXPECT_EQ(chunk.triangles, surface) << c.what << ", chunk " << k;
        continue;
      }
      ++finest;
      reckoned += chunk.triangles;
      made += surface;
      // Inside the grid each chunk on its own is near its count.
      if (chunk.x0 + chunk.cells < width - 1 && chunk.y0 + chunk.cells < height - 1) {
        EXPECT_NEAR(chunk.triangles, surface, 0.1 * surface + 8) << c.what << ", chunk " << k;
      }
    }
    ASSERT_GT(finest, 0u) << c.what;
    EXPECT_NEAR(static_cast<double>(reckoned), static_cast<double>(made), 0.05 * made + 8) << c.what;
  }
}

// Over a rough grid the error bound alone keeps nearly every cell; each
// budget below that is kept, the tolerance rising evenly over the view: every
// chosen chunk that could be refined shows no more than the tolerance in
// force, and smaller budgets raise it further. A budget the bound keeps
// within changes nothing.
TEST(LodBudget, BudgetRaisesTheToleranceEvenlyAndKeepsWithinIt) {
  Grid g(roughField(513, 385, 20.0));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  for (CameraView v : {CameraView::kStart, CameraView::kLow, CameraView::kOverview}) {
    const std::string where = cameraViewName(v);
    const LodView view = lodView(cameraFor(v, g.grid), 640, 480, 1.0);
    const Chosen free = choose(*mesh, view, 0);
    EXPECT_FALSE(free.choice.reduced) << where;
    EXPECT_EQ(free.choice.tolerance, 1.0) << where;
    const double drawn = static_cast<double>(triangles(*mesh, g.grid, free.chunks));
    EXPECT_NEAR(static_cast<double>(free.choice.triangles), drawn, 0.01 * drawn) << where;
    const Chosen roomy = choose(*mesh, view, free.choice.triangles);
    EXPECT_EQ(roomy.chunks, free.chunks) << where;
    EXPECT_FALSE(roomy.choice.reduced) << where;
    double lastTolerance = 1.0;
    std::size_t lastTriangles = free.choice.triangles;
    for (double share : {0.5, 0.2, 0.05}) {
      const std::size_t budget = static_cast<std::size_t>(share * free.choice.triangles);
      const std::string what = where + ", budget " + std::to_string(budget);
      const Chosen tight = choose(*mesh, view, budget);
      EXPECT_TRUE(tight.choice.reduced) << what;
      EXPECT_LE(tight.choice.triangles, budget) << what;
      EXPECT_LT(tight.choice.triangles, lastTriangles) << what;
      EXPECT_GT(tight.choice.tolerance, lastTolerance) << what;
      for (int k : tight.chunks) {
        const LodChunk& c = mesh->chunks[k];
        if (!c.onDemand) {
          EXPECT_LE(lodScreenError(c, view), tight.choice.tolerance * (1 + 1e-9)) << what;
        }
      }
      lastTolerance = tight.choice.tolerance;
      lastTriangles = tight.choice.triangles;
    }
  }
}

// Under a budget the chosen chunks still cover every cell once and keep
// neighbours within one level of each other, which the skirts rely on.
TEST(LodBudget, ChunksChosenWithinABudgetLeaveNoCracks) {
  Grid g(roughField(301, 233, 20.0));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  const LodView view = lodView(cameraFor(CameraView::kOverview, g.grid), 640, 480, 0.5);
  const std::size_t all = choose(*mesh, view, 0).choice.triangles;
  const int cellsI = g.grid.width() - 1, cellsJ = g.grid.height() - 1;
  for (std::size_t budget : {all / 3, all / 10, std::size_t{1}}) {
    const Chosen c = choose(*mesh, view, budget);
    const std::vector<int> cover = cellCover(*mesh, g.grid, c.chunks);
    EXPECT_EQ(std::count_if(cover.begin(), cover.end(), [](int n) { return n != 1; }), 0) << budget;
    std::vector<int> level(static_cast<std::size_t>(cellsI) * cellsJ, -1);
    for (int k : c.chunks) {
      const LodChunk& chunk = mesh->chunks[k];
      for (int j = chunk.y0; j < std::min(chunk.y0 + chunk.cells, cellsJ); ++j)
        for (int i = chunk.x0; i < std::min(chunk.x0 + chunk.cells, cellsI); ++i)
          level[static_cast<std::size_t>(j) * cellsI + i] = chunk.level;
    }
    int steepest = 0;
    for (int j = 0; j < cellsJ; ++j)
      for (int i = 0; i < cellsI; ++i) {
        const int here = level[static_cast<std::size_t>(j) * cellsI + i];
        if (i + 1 < cellsI) steepest = std::max(steepest, std::abs(here - level[static_cast<std::size_t>(j) * cellsI + i + 1]));
        if (j + 1 < cellsJ) steepest = std::max(steepest, std::abs(here - level[static_cast<std::size_t>(j + 1) * cellsI + i]));
      }
    EXPECT_LE(steepest, 1) << budget;
  }
}

}  // namespace
