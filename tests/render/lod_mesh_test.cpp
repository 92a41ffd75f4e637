/*
 * Checks a level-of-detail terrain mesh against the height grid it was built from. The usual path
 * is to wrap generated or loaded heights in a Grid, call buildLodMesh, decode chunks with
 * lodChunkGeometry and compare them with the grid's own vertices. Tests that depend on a view also
 * make a LodView from a camera, a window size and a tolerance in pixels, and selectLodChunks then
 * fills a list of indices into mesh.chunks. Error bounds, coverage, skirts, normals, cancelling
 * and half-float rounding are each tested apart. The tests share no state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera_views.h"
#include "imageio/image_format.h"
#include "math/vec3.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/readout/ray_cast.h"
#include "terrain/lod/half_float.h"
#include "terrain/lod/lod_field.h"
#include "terrain/lod/lod_mesh.h"
#include "terrain/lod/lod_normals.h"
#include "terrain/lod/lod_select.h"
#include "terrain/view/terrain_camera.h"
#include "test_data.h"
#include "lod_views.h"
#include "view_matrices.h"

namespace {

// Window position of a world point, false when it lies outside the view
// volume.
bool project(const LodView& view, int width, int height, const Vec3& p, double& sx, double& sy) {
  // Matrices are stored by column, as in OpenGL: row r of column k is at k * 4 + r, so the
  // translation sits at 12 to 14.
  double eye[4], clip[4];
  const double in[4] = {p.x, p.y, p.z, 1.0};
  for (int r = 0; r < 4; ++r) {
    eye[r] = 0.0;
    for (int k = 0; k < 4; ++k) eye[r] += view.modelview[k * 4 + r] * in[k];
  }
  for (int r = 0; r < 4; ++r) {
    clip[r] = 0.0;
    for (int k = 0; k < 4; ++k) clip[r] += view.projection[k * 4 + r] * eye[k];
  }
  // Written as a negated comparison so that a NaN w is refused too. With w at zero or below, the
  // point is not in front of the eye and the divisions below would mean nothing.
  if (!(clip[3] > 0.0)) return false;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(clip[k]) > clip[3]) return false;
  // Maps -1..1 to 0..width: in a window 640 wide, x/w of 0 gives 320 and 1 gives 640. The result
  // is not rounded to whole pixels, as tolerances down to half a pixel are measured with it.
  sx = (clip[0] / clip[3] + 1.0) * 0.5 * width;
  sy = (clip[1] / clip[3] + 1.0) * 0.5 * height;
  return true;
}

// Takes the height image over by move, so the caller's pointer is null afterwards. The heights go
// in first because setGridScale is handed the filled grid.
struct Grid {
  TerrainGrid grid;
  explicit Grid(std::unique_ptr<Image> heights) {
    grid.replace(GridHeights(std::move(heights)), nullptr);
    setGridScale(grid);
  }
};

// The last argument is fixed, so two calls differ only in the size asked for.
std::unique_ptr<Image> generated(int width, int height) { return generateHeights(width, height, 7); }

// The heights come from a data file that may be absent, so the result has to be checked before it
// is wrapped in a Grid.
std::unique_ptr<Image> rainier() {
  return readImage(testData("terrain/rainier/rainier_1201_height.tif").c_str());
}

// The largest distance along z between a chunk's surface and the grid.
double largestDeviation(const LodMesh& mesh, const TerrainGrid& grid, int chunk, std::size_t& points) {
  // points is added to and not reset, so the caller starts it at zero. It tells a chunk that fits
  // exactly from one where the callback never ran, since both return 0.
  double largest = 0.0;
  forEachSurfacePoint(mesh.chunks[chunk], lodChunkGeometry(mesh, grid, chunk), [&](int i, int j, double z) {
    ++points;
    largest = std::max(largest, std::fabs(z - grid.vertex(i, j).z));
  });
  return largest;
}

// The deviation is compared with the chunk's stored error without slack, so whatever rounding the
// chunk's heights carry has to be included in that error.
TEST(LodMesh, EveryChunkKeepsWithinItsError) {
  // Odd sizes cut chunks at the grid's edge; a long thin grid has many tiles.
  const struct {
    // Sizes count grid points, not cells: 2 x 2 is a single cell and 97 x 65 is 96 x 64 cells.
    int width, height;
  } sizes[] = {{2, 2}, {3, 2}, {97, 65}, {301, 233}, {40, 700}};
  for (const auto& size : sizes) {
    Grid g(generated(size.width, size.height));
    const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
    ASSERT_TRUE(mesh) << size.width << " x " << size.height;
    for (std::size_t k = 0; k < mesh->chunks.size(); ++k) {
      std::size_t points = 0;
      const double deviation = largestDeviation(*mesh, g.grid, static_cast<int>(k), points);
      EXPECT_GT(points, 0u) << size.width << " x " << size.height << ", chunk " << k;
      EXPECT_LE(deviation, mesh->chunks[k].error) << size.width << " x " << size.height << ", chunk " << k;
    }
  }
}

// The cover holds the number of chosen chunks over each cell, so 0 is a hole and 2 an overlap, and
// both count as wrong. The tolerances run from half a pixel to 1e9, where hardly any error is too
// large, so that both fine and coarse choices are tried.
TEST(LodMesh, ChosenChunksCoverEveryCellOnce) {
  for (const auto& size : {std::pair<int, int>{301, 233}, std::pair<int, int>{129, 129}}) {
    Grid g(generated(size.first, size.second));
    const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
    ASSERT_TRUE(mesh);
    for (double tolerance : {0.5, 4.0, 1e9}) {
      // From high above, every chunk is in view.
      const LodView view = lodView(cameraFor(CameraView::kOverview, g.grid), 640, 480, tolerance);
      std::vector<int> chosen;
      selectLodChunks(*mesh, view, mesh->chunks.size(), chosen);
      ASSERT_FALSE(chosen.empty());
      const std::vector<int> cover = cellCover(*mesh, g.grid, chosen);
      const auto wrong = std::count_if(cover.begin(), cover.end(), [](int n) { return n != 1; });
      EXPECT_EQ(wrong, 0) << size.first << " x " << size.second << " at " << tolerance << " pixels";
    }
  }
}

// Faces may be culled only with the eye over the grid and above the surface
// drawn under it, error included; the start camera's cell is out of view.
TEST(LodSelect, FacesAreCulledOnlyFromAboveTheSurfaceOverTheGrid) {
  Grid g(generated(301, 233));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  // The middle vertex: 301 x 233 points make 300 x 232 cells, half of which is 150 and 116.
  const Vec3 centre = g.grid.vertex(150, 116);
  const double s = g.grid.spacing();
  // At the centre with chunks chosen coarse, the largest error of the
  // chosen chunks sets how high above the ground the eye must be.
  auto overCentre = [&](double height) {
    // Only the eye is moved; the rest is the low camera's. It stands over the middle of cell (150,
    // 116), half a spacing in from the corner, so that it is clearly over one cell and not on a
    // grid line. The height is in grid coordinates until gridToWorld converts the place.
    TerrainCamera c = cameraFor(CameraView::kLow, g.grid);
    c.eye = gridToWorld(g.grid.frame(), Vec3(centre.x + 0.5 * s, centre.y + 0.5 * s, height));
    return c;
  };
  // The highest of the cell's four corners. The ground inside the cell is blended from its corners
  // and cannot rise above them, so a margin over top is also a margin over the ground beneath the
  // eye.
  double top = centre.z;
  for (int dj = 0; dj <= 1; ++dj)
    for (int di = 0; di <= 1; ++di) top = std::max(top, g.grid.vertex(150 + di, 116 + dj).z);
  std::vector<int> coarse;
  // The huge tolerance lets coarse chunks through, which have the larger errors. The last two
  // cases below use the same tolerance, as their heights are set from the error found here.
  selectLodChunks(*mesh, lodView(overCentre(top + 1.0), 640, 480, 1e9), mesh->chunks.size(), coarse);
  double error = 0.0;
  for (int k : coarse) error = std::max(error, mesh->chunks[k].error);
  // The eye was raised by 1 for this choice, so an error above 1 means that it was still within
  // the error, and that half the error is a height worth testing.
  ASSERT_GT(error, 1.0);
  TerrainCamera beyondEdge = cameraFor(CameraView::kLow, g.grid);
  // Twenty spacings outside the grid but far above the ground, so that it is the place beside the
  // grid, not the height, that must forbid culling.
  beyondEdge.eye = gridToWorld(g.grid.frame(), Vec3(-20.0 * s, centre.y, centre.z + 200.0 * s));
  // With an error of 8, the last two cases put the eye at top + 4, where the drawn surface may
  // still be above it, and at top + 9, where it cannot be.
  const struct {
    const char* what;
    TerrainCamera camera;
    double tolerance;
    bool cull;
  } cases[] = {
      {"start", cameraFor(CameraView::kStart, g.grid), 1.0, true},
      {"low", cameraFor(CameraView::kLow, g.grid), 1.0, true},
      {"overview", cameraFor(CameraView::kOverview, g.grid), 1.0, true},
      {"under the ground", overCentre(centre.z - 2.0 * s), 1.0, false},
      {"beyond the edge", beyondEdge, 1.0, false},
      {"above the grid within the error", overCentre(top + 0.5 * error), 1e9, false},
      {"above the grid and the error", overCentre(top + error + 1.0), 1e9, true},
  };
  for (const auto& c : cases) {
    const LodView view = lodView(c.camera, 640, 480, c.tolerance);
    std::vector<int> chosen;
    selectLodChunks(*mesh, view, mesh->chunks.size(), chosen);
    // The answer rests on the errors of the chosen chunks, so each case makes its own choice
    // before asking.
    EXPECT_EQ(lodEyeSeesTopSideOnly(*mesh, g.grid, chosen, view), c.cull) << c.what;
  }
}

// Every chunk's skirt on each side hangs from the whole of its surface's
// edge down by the side's depth: points just below the edge, halfway and
// near the foot all lie on a skirt triangle (a foot that started from the
// end of the skirt on the next side left gaps near the corners).
TEST(LodMesh, SkirtsHangFromTheWholeEdgeByTheirDepth) {
  Grid g(generated(301, 233));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  std::size_t sidesChecked = 0;
  for (std::size_t k = 0; k < mesh->chunks.size(); ++k) {
    const LodChunk& c = mesh->chunks[k];
    const LodChunkGeometry geometry = lodChunkGeometry(*mesh, g.grid, static_cast<int>(k));
    // Vertices hold heights in steps from the chunk's base: with a base of 100 and a step of 0.5,
    // a z of 6 stands for 103.
    auto height = [&](const LodVertex& v) { return c.zBase + v.z * c.zStep; };
    // Indices lie with the surface first, then the skirts of sides 0 to 3 in turn: x = 0, x =
    // cells, y = 0, y = cells. first is where the current side's skirt begins.
    std::uint32_t first = geometry.surfaceIndices;
    // first moves on in the loop header, before side does, so that a side left by continue still
    // has its indices passed over. Moved into the body, the step would be missed and later sides
    // would read the wrong triangles.
    for (int side = 0; side < 4; first += geometry.skirtSides[side], ++side) {
      if (c.skirtDepth[side] <= 0.0) continue;
      // Positions along the side and heights, in the wall's plane.
      auto along = [side](const LodVertex& v) { return side < 2 ? v.y : v.x; };
      auto onSide = [&](const LodVertex& v) {
        return side == 0 ? v.x == 0 : side == 1 ? v.x == c.cells : side == 2 ? v.y == 0 : v.y == c.cells;
      };
      std::vector<std::pair<int, double>> edge;
      for (std::uint32_t t = 0; t < geometry.surfaceIndices; ++t) {
        const LodVertex& v = geometry.vertices[geometry.indices[t]];
        if (onSide(v)) edge.emplace_back(along(v), height(v));
      }
      // Triangles share vertices, so the same edge point turns up several times. Sorting brings
      // equal points together for unique, and also puts them in order along the side, so that two
      // neighbours in the list bound one stretch of the edge.
      std::sort(edge.begin(), edge.end());
      edge.erase(std::unique(edge.begin(), edge.end()), edge.end());
      // With fewer than two points there is no stretch, and the loop over the edge below would
      // pass without checking anything.
      ASSERT_GE(edge.size(), 2u) << "chunk " << k << ", side " << side;
      ++sidesChecked;
      // Looks for a skirt triangle of this side that holds the point (t, z), working in the flat
      // plane of position along the side and height.
      auto onSkirt = [&](double t, double z) {
        for (std::uint32_t i = first; i + 2 < first + geometry.skirtSides[side]; i += 3) {
          double pt[3], pz[3];
          for (int q = 0; q < 3; ++q) {
            const LodVertex& v = geometry.vertices[geometry.indices[i + q]];
            pt[q] = along(v);
            pz[q] = height(v);
          }
          // Twice the signed area. For (0, 0), (4, 0), (0, 2) it is 8, and the point (1, 0.5)
          // gives edge products of 2, 4 and 2, all of the same sign, so it is inside.
          const double area = (pt[1] - pt[0]) * (pz[2] - pz[0]) - (pz[1] - pz[0]) * (pt[2] - pt[0]);
          // A triangle without area in this plane would make each product below zero and so accept
          // every point.
          if (area == 0.0) continue;
          bool inside = true;
          for (int e = 0; e < 3 && inside; ++e) {
            const int a = e, b = (e + 1) % 3;
            const double cross = (pt[b] - pt[a]) * (z - pz[a]) - (pz[b] - pz[a]) * (t - pt[a]);
            // Multiplying by the area makes the test work for either winding. The small allowance
            // keeps a point on the edge shared by two triangles from being lost to rounding in
            // both.
            inside = cross * area >= -1e-9 * std::fabs(area);
          }
          if (inside) return true;
        }
        return false;
      };
      // Tries the quarter points of each stretch between adjacent edge points: from 8 to 16 along,
      // those are 10, 12 and 14.
      for (std::size_t e = 0; e + 1 < edge.size(); ++e)
        for (double f : {0.25, 0.5, 0.75}) {
          const double t = edge[e].first + f * (edge[e + 1].first - edge[e].first);
          const double top = edge[e].second + f * (edge[e + 1].second - edge[e].second);
          // The foot is rounded to the chunk's height steps like every vertex.
          const double reach = c.skirtDepth[side] - c.zStep;
          // With a depth of 10 and a step of 0.5 the reach is 9.5, so the points lie 0.475, 4.75
          // and 9.025 below the edge. None is exactly on the edge or the foot, where rounding
          // would decide.
          for (double down : {0.05, 0.5, 0.95})
            ASSERT_TRUE(onSkirt(t, top - down * reach))
                << "chunk " << k << ", side " << side << ", " << t << " along, " << down << " of the way down";
        }
    }
  }
  // Sides without a skirt are skipped above, so this makes sure that enough were really looked at.
  EXPECT_GT(sidesChecked, 100u);
}

// Chosen chunks that share an edge are at most one level apart, and where
// their surfaces part along it, the higher one's skirt reaches the lower.
TEST(LodMesh, ChosenNeighboursAreWithinOneLevelAndTheirSkirtsCloseTheGap) {
  Grid g(generated(513, 385));
  const TerrainGrid& grid = g.grid;
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(grid);
  ASSERT_TRUE(mesh);
  const int cellsI = grid.width() - 1, cellsJ = grid.height() - 1;
  // Counts of cell edges compared and of those between chunks of different levels. Both are
  // checked at the end, as the loops below would also pass if the views offered no such
  // neighbours.
  std::size_t edgesSeen = 0, levelSteps = 0;
  for (CameraView v : {CameraView::kStart, CameraView::kFlownTurnLeft, CameraView::kLow, CameraView::kRolled})
    for (double tolerance : {0.5, 2.0, 8.0}) {
      const std::string what = std::string(cameraViewName(v)) + " at " + std::to_string(tolerance) + " pixels";
      const LodView view = lodView(cameraFor(v, grid), 640, 480, tolerance);
      std::vector<int> chosen;
      selectLodChunks(*mesh, view, mesh->chunks.size(), chosen);
      // Which chosen chunk draws each cell, and each one's surface height at
      // the grid points on its edges.
      std::vector<int> owner(static_cast<std::size_t>(cellsI) * cellsJ, -1);
      // Indexed by chunk number but filled for chosen chunks only; the others stay empty. heightAt
      // may therefore be asked only about chunks in chosen, which is where the numbers in owner
      // come from.
      std::vector<std::vector<double>> edgeHeight(mesh->chunks.size());
      for (int k : chosen) {
        const LodChunk& c = mesh->chunks[k];
        // A chunk may reach past the grid, while owner has room for real cells only. In a grid 300
        // cells wide, a chunk of 64 cells starting at 256 ends at 300, not 320.
        const int x1 = std::min(c.x0 + c.cells, cellsI), y1 = std::min(c.y0 + c.cells, cellsJ);
        for (int j = c.y0; j < y1; ++j)
          for (int i = c.x0; i < x1; ++i) owner[static_cast<std::size_t>(j) * cellsI + i] = k;
        std::vector<double>& heights = edgeHeight[k];
        // NaN marks points the surface did not report, so that reading one fails the assertion
        // below instead of passing for a height. The table has the chunk's full cells + 1 points
        // each way, even where the grid cuts it.
        heights.assign(static_cast<std::size_t>(c.cells + 1) * (c.cells + 1), std::nan(""));
        forEachSurfacePoint(c, lodChunkGeometry(*mesh, grid, k), [&](int i, int j, double z) {
          heights[static_cast<std::size_t>(j - c.y0) * (c.cells + 1) + (i - c.x0)] = z;
        });
      }
      auto heightAt = [&](int k, int i, int j) {
        const LodChunk& c = mesh->chunks[k];
        return edgeHeight[k][static_cast<std::size_t>(j - c.y0) * (c.cells + 1) + (i - c.x0)];
      };
      // Looking only to the left and below meets each shared edge once, from the chunk on its
      // right or upper side.
      for (int k : chosen) {
        const LodChunk& a = mesh->chunks[k];
        const int x1 = std::min(a.x0 + a.cells, cellsI), y1 = std::min(a.y0 + a.cells, cellsJ);
        // Left and bottom edges: each cell along them, with the cell across.
        for (int side : {0, 2}) {
          const int length = side == 0 ? y1 - a.y0 : x1 - a.x0;
          for (int t = 0; t < length; ++t) {
            const int ci = side == 0 ? a.x0 - 1 : a.x0 + t, cj = side == 0 ? a.y0 + t : a.y0 - 1;
            // The coordinate across the side does not change with t, so once it is -1 the whole
            // side is the grid's own edge.
            if (ci < 0 || cj < 0) break;
            const int o = owner[static_cast<std::size_t>(cj) * cellsI + ci];
            if (o < 0) continue;  // out of view
            const LodChunk& b = mesh->chunks[o];
            ASSERT_LE(std::abs(a.level - b.level), 1) << what << ": chunks " << k << " and " << o;
            ++edgesSeen;
            levelSteps += a.level != b.level;
            // The cell edge's two grid points, on both chunks' edges.
            for (int e = 0; e < 2; ++e) {
              const int i = side == 0 ? a.x0 : a.x0 + t + e, j = side == 0 ? a.y0 + t + e : a.y0;
              const double za = heightAt(k, i, j), zb = heightAt(o, i, j);
              ASSERT_FALSE(std::isnan(za) || std::isnan(zb)) << what << " at " << i << ", " << j;
              // a's side faces b and b's opposite side faces a.
              const double reach = za > zb ? a.skirtDepth[side] : b.skirtDepth[side + 1];
              // With heights of 105 and 102 at a point, the chunk at 105 needs a skirt at least 3
              // deep. side + 1 turns left (0) into right (1) and bottom (2) into top (3).
              EXPECT_LE(std::fabs(za - zb), reach) << what << " at " << i << ", " << j;
            }
          }
        }
      }
    }
  EXPECT_GT(edgesSeen, 1000u);
  EXPECT_GT(levelSteps, 50u) << "no neighbours of different levels were checked";
}

// The screen distance between each grid point and the surface drawn above
// it, both projected, stays within the tolerance.
bool expectWithinTolerance(const TerrainGrid& grid, const LodMesh& mesh, CameraView v, double tolerance,
                           const std::string& what) {
  // The same window size has to go to lodView and project, since a tolerance in pixels holds for
  // one size only. The result is true when some chosen chunk was not one of the finest, so that
  // callers can tell whether anything was simplified.
  const int width = 640, height = 480;
  const LodView view = lodView(cameraFor(v, grid), width, height, tolerance);
  std::vector<int> chosen;
  selectLodChunks(mesh, view, mesh.chunks.size(), chosen);
  EXPECT_FALSE(chosen.empty()) << what;
  double largest = 0.0;
  std::size_t seen = 0;
  bool coarse = false;
  for (int k : chosen) {
    coarse = coarse || !mesh.chunks[k].onDemand;
    forEachSurfacePoint(mesh.chunks[k], lodChunkGeometry(mesh, grid, k), [&](int i, int j, double z) {
      const Vec3 exact = grid.vertex(i, j);
      double ex, ey, lx, ly;
      // A point is left out when either of its two positions is outside the view volume. If all
      // were left out, largest would stay 0 and pass, which is why seen is checked as well.
      if (!project(view, width, height, exact, ex, ey) || !project(view, width, height, Vec3(exact.x, exact.y, z), lx, ly))
        return;
      ++seen;
      largest = std::max(largest, std::hypot(ex - lx, ey - ly));
    });
  }
  EXPECT_GT(seen, 1000u) << what;
  EXPECT_LE(largest, tolerance) << what;
  return coarse;
}

// Has no state of its own; it lets each TEST_P below run once for each camera view in the list
// that follows them.
class LodErrorBound : public ::testing::TestWithParam<CameraView> {};

TEST_P(LodErrorBound, GeneratedGridStaysWithinTolerance) {
  Grid g(generated(513, 385));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  bool coarse = false;
  // The call stands to the left of || so that it runs for each tolerance. With coarse first, the
  // checks would stop as soon as one choice had been simplified. A fine tolerance may simplify
  // nothing, so one coarse choice among them all is enough.
  for (double tolerance : {0.5, 1.0, 2.0, 4.0})
    coarse = expectWithinTolerance(
                 g.grid, *mesh, GetParam(), tolerance,
                 std::string("generated, ") + cameraViewName(GetParam()) + ", " + std::to_string(tolerance)) ||
             coarse;
  EXPECT_TRUE(coarse) << "nothing simplified";
}

TEST_P(LodErrorBound, RainierStaysWithinTolerance) {
  std::unique_ptr<Image> heights = rainier();
  ASSERT_TRUE(heights) << "Rainier test data not found";
  Grid g(std::move(heights));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  bool coarse = false;
  // The check again comes before coarse in the ||, so that a simplified choice at 1 pixel does not
  // skip the check at 4.
  for (double tolerance : {1.0, 4.0})
    coarse = expectWithinTolerance(
                 g.grid, *mesh, GetParam(), tolerance,
                 std::string("Rainier, ") + cameraViewName(GetParam()) + ", " + std::to_string(tolerance)) ||
             coarse;
  EXPECT_TRUE(coarse) << "nothing simplified";
}

INSTANTIATE_TEST_SUITE_P(Views, LodErrorBound,
                         ::testing::Values(CameraView::kStart, CameraView::kFlownTurnLeft, CameraView::kLow,
                                           CameraView::kOverview, CameraView::kRolled),
                         CameraViewTestName());

// The finest chunks draw the grid itself: at points inside each half of
// every cell, their surface has the height of the triangle GL draws there.
TEST(LodMesh, FinestChunksFollowTheGridsOwnSplitOfEachCell) {
  Grid g(generated(97, 81));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  const double s = g.grid.spacing();
  const int cellsI = g.grid.width() - 1, cellsJ = g.grid.height() - 1;
  // Two flags a cell, one for each half: 96 x 80 cells give 15360. All must be set at the end,
  // which shows that the finest chunks leave no half cell undrawn.
  std::vector<char> met(static_cast<std::size_t>(cellsI) * cellsJ * 2, 0);
  std::size_t finest = 0;
  for (std::size_t k = 0; k < mesh->chunks.size(); ++k) {
    const LodChunk& c = mesh->chunks[k];
    if (!c.onDemand) continue;
    ++finest;
    const LodChunkGeometry geometry = lodChunkGeometry(*mesh, g.grid, static_cast<int>(k));
    const LodVertex* v = geometry.vertices.data();
    for (std::uint32_t t = 0; t + 2 < geometry.surfaceIndices; t += 3) {
      const LodVertex &a = v[geometry.indices[t]], &b = v[geometry.indices[t + 1]], &d = v[geometry.indices[t + 2]];
      const double area = static_cast<double>(b.x - a.x) * (d.y - a.y) - static_cast<double>(b.y - a.y) * (d.x - a.x);
      // Goes over the cells of the triangle's bounding box. A cell there can still lie outside the
      // triangle, and the weights below sort those out.
      for (int y = std::min({a.y, b.y, d.y}); y < std::max({a.y, b.y, d.y}); ++y)
        for (int x = std::min({a.x, b.x, d.x}); x < std::max({a.x, b.x, d.x}); ++x)
          for (const double offset : {0.25, 0.75}) {
            // One point below the cell's second diagonal, one above it.
            const double px = x + offset, py = y + offset;
            // Weights of b and d, with 1 - wb - wd left for a; dividing by the signed area makes
            // them right for either winding. For (0, 0), (1, 0), (0, 1) the point (0.25, 0.25)
            // gets 0.25 and 0.25 and is inside, while (0.75, 0.75) sums to 1.5 and is skipped.
            const double wb = ((px - a.x) * (d.y - a.y) - (py - a.y) * (d.x - a.x)) / area;
            const double wd = ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) / area;
            if (wb < 0.0 || wd < 0.0 || wb + wd > 1.0) continue;
            const double drawn = c.zBase + c.zStep * ((1.0 - wb - wd) * a.z + wb * b.z + wd * d.z);
            const CellTriangles cell = cellTriangles(g.grid, c.x0 + x, c.y0 + y);
            const Vec3* half = offset < 0.5 ? cell.first : cell.second;
            // A ray straight down from far above finds the grid's height at this point. Its
            // direction has length 1, so origin.z - along is that height. One height step of
            // difference is allowed below, as chunk heights are rounded to steps.
            const Vec3 origin((c.x0 + px) * s, (c.y0 + py) * s, 1e6), down(0.0, 0.0, -1.0);
            double along = 0.0;
            ASSERT_TRUE(intersectTriangle(origin, down, half[0], half[1], half[2], along));
            met[(static_cast<std::size_t>(c.y0 + y) * cellsI + c.x0 + x) * 2 + (offset < 0.5 ? 0 : 1)] = 1;
            ASSERT_NEAR(drawn, origin.z - along, c.zStep) << "chunk " << k << " cell " << c.x0 + x << ", " << c.y0 + y;
          }
    }
  }
  EXPECT_GT(finest, 4u);
  EXPECT_EQ(std::count(met.begin(), met.end(), 1), static_cast<std::ptrdiff_t>(met.size())) << "points not drawn";
}

TEST(LodMesh, FlatGridNeedsTwoTrianglesAChunk) {
  auto heights = Image::create(300, 200, 1);
  ASSERT_TRUE(heights);
  std::memset(heights->pixels, 90, heights->size());
  Grid g(std::move(heights));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  for (std::size_t k = 0; k < mesh->chunks.size(); ++k) {
    const LodChunkGeometry geometry = lodChunkGeometry(*mesh, g.grid, static_cast<int>(k));
    // The limit counts indices, three to a triangle, so 12 stands for four triangles. Skirts are
    // not part of surfaceIndices.
    EXPECT_LE(geometry.surfaceIndices, 3u * 4) << "chunk " << k;  // two, or up to four where cut at the edge
    EXPECT_LT(mesh->chunks[k].error, 1e-2) << "chunk " << k;
  }
}

TEST(LodMesh, TriangleCountsAreSane) {
  Grid g(generated(301, 233));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  std::size_t finest = 0;
  for (std::size_t k = 0; k < mesh->chunks.size(); ++k) {
    const LodChunk& c = mesh->chunks[k];
    const LodChunkGeometry geometry = lodChunkGeometry(*mesh, g.grid, static_cast<int>(k));
    const int cellsI = std::min(c.cells, g.grid.width() - 1 - c.x0), cellsJ = std::min(c.cells, g.grid.height() - 1 - c.y0);
    // The number of grid cells between two samples, never below 1. If kLodChunkSamples were 64, a
    // chunk of 256 cells would have a stride of 4. Where the grid cuts the chunk to 45 cells, the
    // rounding up below makes 12 stride cells, the last one partial.
    const int stride = std::max(1, c.cells / kLodChunkSamples);
    // No more than two triangles a stride cell, a few more where cut.
    const double cells = std::ceil(static_cast<double>(cellsI) / stride) * std::ceil(static_cast<double>(cellsJ) / stride);
    EXPECT_LE(geometry.surfaceIndices / 3, 2 * cells + 2 * (cellsI + cellsJ)) << "chunk " << k;
    EXPECT_GE(geometry.surfaceIndices / 3, 1u) << "chunk " << k;
    if (c.onDemand) finest += geometry.surfaceIndices / 3;
  }
  // A hilly grid keeps most of its points in the finest chunks.
  EXPECT_GT(finest, 300u * 232u / 2);
  // The root is far coarser than the grid.
  EXPECT_LT(mesh->chunks[mesh->roots[0]].surfaceIndices / 3, 300u * 232u / 20);
}

// Everything is compared for exact equality, errors included, so the result must not depend on the
// order in which threads finish. The sizes are asserted first because memcmp and the loops read
// both meshes up to the size of the first.
TEST(LodMesh, SameResultOnAnyNumberOfThreads) {
  Grid g(generated(301, 233));
  LodBuildOptions one, many;
  one.threads = 1;
  many.threads = 5;
  const std::unique_ptr<LodMesh> a = buildLodMesh(g.grid, one), b = buildLodMesh(g.grid, many);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->chunks.size(), b->chunks.size());
  EXPECT_EQ(a->indices, b->indices);
  ASSERT_EQ(a->vertices.size(), b->vertices.size());
  EXPECT_EQ(std::memcmp(a->vertices.data(), b->vertices.data(), a->vertices.size() * sizeof(LodVertex)), 0);
  for (std::size_t k = 0; k < a->chunks.size(); ++k) EXPECT_EQ(a->chunks[k].error, b->chunks[k].error);
  ASSERT_EQ(a->tiles.size(), b->tiles.size());
  for (std::size_t t = 0; t < a->tiles.size(); ++t) EXPECT_EQ(a->tiles[t].rgb, b->tiles[t].rgb);
}

TEST(LodMesh, NormalMapHoldsEachCellsNormal) {
  Grid g(generated(97, 65));
  const std::unique_ptr<LodMesh> mesh = buildLodMesh(g.grid);
  ASSERT_TRUE(mesh);
  // Tiles as wide as the shorter side: two side by side.
  ASSERT_EQ(mesh->tiles.size(), 2u);
  std::size_t cells = 0;
  for (const LodNormalTile& tile : mesh->tiles) cells += static_cast<std::size_t>(tile.cellsI) * tile.cellsJ;
  EXPECT_EQ(cells, 96u * 64u);
  // The uneven steps take cells from different rows and columns of both tiles without testing all
  // 6144.
  for (int j = 0; j < 64; j += 7)
    for (int i = 0; i < 96; i += 5) {
      const Vec3 a = g.grid.vertex(i, j), b = g.grid.vertex(i + 1, j), c = g.grid.vertex(i + 1, j + 1);
      Vec3 n = cross(b - a, c - a);
      n.normalize();
      const LodNormalTile* tile = nullptr;
      for (const LodNormalTile& t : mesh->tiles)
        if (i >= t.i0 && i < t.i0 + t.cellsI && j >= t.j0 && j < t.j0 + t.cellsJ) tile = &t;
      ASSERT_NE(tile, nullptr) << i << ", " << j;
      // Texels lie row by row within a tile, three halves each, starting at the tile's own corner.
      // In a tile 32 cells wide starting at (64, 0), cell (70, 2) is texel 2 * 32 + 6 = 70, at
      // index 210.
      const std::uint16_t* texel =
          &tile->rgb[(static_cast<std::size_t>(j - tile->j0) * tile->cellsI + i - tile->i0) * 3];
      // Components are stored moved from -1..1 to 0..1, so a stored 0.75 stands for 0.5.
      EXPECT_NEAR(2.0 * floatFromHalf(texel[0]) - 1.0, n.x, 1e-3);
      EXPECT_NEAR(2.0 * floatFromHalf(texel[1]) - 1.0, n.y, 1e-3);
      EXPECT_NEAR(2.0 * floatFromHalf(texel[2]) - 1.0, n.z, 1e-3);
    }
}

TEST(LodMesh, ReportsProgressAndStopsWhenCancelled) {
  Grid g(generated(301, 233));
  std::vector<double> shares;
  LodBuildOptions options;
  // The callback appends without a lock, so it counts on progress calls that do not overlap. It
  // holds shares by reference, which must live as long as options is in use.
  options.progress = [&](const char* step, double done) {
    EXPECT_NE(step, nullptr);
    shares.push_back(done);
  };
  ASSERT_TRUE(buildLodMesh(g.grid, options));
  ASSERT_GE(shares.size(), 3u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_EQ(shares.back(), 1.0);

  // Set before the build starts, so that the outcome does not hang on timing. A cancelled build
  // gives a null mesh, not a partial one.
  std::atomic<bool> cancel{true};
  options.cancel = &cancel;
  EXPECT_FALSE(buildLodMesh(g.grid, options));
}

// Told to stop, the tile steps leave their rows unmade, so that a worker
// stopped at exit is joined at once.
TEST(LodMesh, CancelledTileStepsStopBetweenRows) {
  Grid g(generated(65, 65));
  // The run that is not cancelled shows that this grid does give values other than zero, so zeros
  // in the cancelled run can only mean that the rows were not made.
  for (bool cancelled : {true, false}) {
    const std::atomic<bool> cancel{cancelled};
    LodNormalTile tile;
    tile.cellsI = tile.cellsJ = 64;
    lodbuild::fillNormals(g.grid, tile, 2, &cancel);
    lodbuild::TileField f;
    f.size = f.lastI = f.lastJ = 64;
    lodbuild::fillField(g.grid, 0, 0, f, 2, &cancel);
    // An array that was never sized counts as unmade too, since any_of over nothing is false.
    const bool normals = std::any_of(tile.rgb.begin(), tile.rgb.end(), [](std::uint16_t v) { return v != 0; });
    const bool heights = std::any_of(f.z.begin(), f.z.end(), [](float z) { return z != 0.0f; });
    EXPECT_EQ(normals, !cancelled);
    EXPECT_EQ(heights, !cancelled);
  }
}

// A single column of points has no cells, however many rows there are, and the result is null
// rather than a mesh without chunks.
TEST(LodMesh, GridWithoutCellsHasNoMesh) {
  Grid g(generated(1, 50));
  EXPECT_FALSE(buildLodMesh(g.grid));
}

TEST(HalfFloat, RoundsToNearest) {
  // Besides plain values these are the limits of the format: 65504 is the largest finite half,
  // 65520 already rounds to infinity (0x7C00), 2^-24 is the smallest half above zero and 2^-14 the
  // smallest normal one.
  const struct {
    float value;
    std::uint16_t half;
  } cases[] = {
      {0.0f, 0x0000},      {1.0f, 0x3C00},      {0.5f, 0x3800},       {-2.0f, 0xC000},
      {65504.0f, 0x7BFF},  {65520.0f, 0x7C00},  {1e-8f, 0x0000},      {5.9604645e-8f, 0x0001},
      {6.1035156e-5f, 0x0400},
      // 1 + 2^-11 lies halfway between two halves: to even.
      {1.00048828125f, 0x3C00}, {1.0006f, 0x3C01}, {0.33333334f, 0x3555},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(halfFromFloat(c.value), c.half) << c.value;
    // The way back is tested only where a relative tolerance makes sense. Infinity does not return
    // to 65520, and for zero or a negative value the tolerance would be zero or negative.
    if (c.half != 0x7C00 && c.value >= 6e-8f) {
      EXPECT_NEAR(floatFromHalf(c.half), c.value, c.value * 1e-3f) << c.value;
    }
  }
  // The step is 2^-10, which a float adds up without rounding, so the loop reaches 1.0 itself.
  for (float v = 0.0f; v <= 1.0f; v += 0.0009765625f) EXPECT_NEAR(floatFromHalf(halfFromFloat(v)), v, 2.5e-4f);
}

}  // namespace
