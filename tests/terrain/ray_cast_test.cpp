/*
 * Checks that casting a ray through a height pyramid finds the same nearest crossing as testing
 * the triangles of all cells one by one. The lower layers are checked first: how a cell splits
 * into triangles, the ray against triangle test, and the height ranges in the pyramid. The cast
 * tests then build a grid, build a pyramid for it and compare both answers over random, grazing,
 * upward and hand-made segments. Segments are in grid coordinates, and a pyramid must be built
 * again after its grid changes. The random generators have fixed seeds, so a failure can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "terrain/view/camera_matrices.h"
#include "terrain/readout/height_pyramid.h"
#include "terrain/readout/ray_cast.h"
#include "terrain/view/terrain_camera.h"
#include "test_images.h"

namespace {

// A width x height grid of random levels, spacing given so that the relief
// is steep enough for rays to meet slopes, walls and overhang-free peaks.
void randomGrid(TerrainGrid& grid, int width, int height, std::mt19937& random, double spacing = 400.0) {
  auto picture = filledImage(width, height, 1, 0);
  // Drawn as int and then narrowed, because the standard distribution does not accept character
  // types.
  std::uniform_int_distribution<int> level(0, 255);
  for (int k = 0; k < width * height; ++k) picture->pixels[k] = static_cast<unsigned char>(level(random));
  grid.replace(GridHeights(std::move(picture)), nullptr);
  setGridScale(grid);
  setSpacing(grid, spacing);
  grid.markChanged();
}

// Every triangle of every cell, nearest crossing in [0, 1].
std::optional<double> bruteForce(const TerrainGrid& grid, const SightSegment& segment) {
  std::optional<double> best;
  if (!grid.hasCells()) return best;
  // The direction is left unnormalized, so t is a share of the segment: 0 at from, 1 at to. A
  // segment from 10 above flat ground to 10 below it crosses at t = 0.5.
  const Vec3 direction = segment.to - segment.from;
  for (int i = 0; i + 1 < grid.width(); ++i)
    for (int j = 0; j + 1 < grid.height(); ++j) {
      const CellTriangles triangles = cellTriangles(grid, i, j);
      for (const Vec3* p : {triangles.first, triangles.second}) {
        double t;
        // The range test is needed here because intersectTriangle also reports crossings behind
        // the origin, with a negative t.
        if (intersectTriangle(segment.from, direction, p[0], p[1], p[2], t) && t >= 0.0 && t <= 1.0 &&
            (!best || t < *best))
          best = t;
      }
    }
  return best;
}

// The pyramid-guided cast and brute force agree exactly: the same crossing
// or none.
void expectSameAsBruteForce(const TerrainGrid& grid, const SightSegment& segment, const std::string& what) {
  HeightPyramid pyramid;
  pyramid.build(grid);
  const std::optional<TerrainHit> hit = castRay(grid, pyramid, segment);
  const std::optional<double> want = bruteForce(grid, segment);
  // A failed ASSERT leaves only this helper, not the test that called it, so later segments are
  // still tried. It also guards the use of want below.
  ASSERT_EQ(hit.has_value(), want.has_value()) << what;
  if (!hit) return;
  // Compared without tolerance: the cast must reach the same double as the brute force loop. Even
  // a reordering of the arithmetic in one of them can break this.
  EXPECT_EQ(hit->t, *want) << what;
  const Vec3 d = segment.to - segment.from;
  EXPECT_NEAR(hit->point.x, segment.from.x + *want * d.x, 1e-6) << what;
  EXPECT_NEAR(hit->point.y, segment.from.y + *want * d.y, 1e-6) << what;
  EXPECT_NEAR(hit->point.z, segment.from.z + *want * d.z, 1e-6) << what;
  // The cell named holds the point.
  const double s = grid.spacing();
  // The slack lets a point on a border between cells round to either side. Cell i spans i * s to
  // (i + 1) * s along x, and j does the same along y.
  EXPECT_GE(hit->point.x, hit->cell.i * s - 1e-6) << what;
  EXPECT_LE(hit->point.x, (hit->cell.i + 1) * s + 1e-6) << what;
  EXPECT_GE(hit->point.y, hit->cell.j * s - 1e-6) << what;
  EXPECT_LE(hit->point.y, (hit->cell.j + 1) * s + 1e-6) << what;
}

// Three independent normal values favour no direction once normalized, whereas a point drawn from
// a cube would lean towards its corners.
Vec3 unitVector(std::mt19937& random) {
  std::normal_distribution<double> normal;
  Vec3 v(normal(random), normal(random), normal(random));
  v.normalize();
  return v;
}

TerrainCamera cameraAt(const Vec3& eye, Vec3 dir, double zFar) {
  dir.normalize();
  TerrainCamera camera;
  camera.eye = eye;
  camera.dir = dir;
  // The up vector nearest +z that is perpendicular to dir.
  Vec3 side = cross(Vec3(0, 0, 1), dir);
  // Looking straight up or down makes the cross product vanish, so the y axis stands in as the
  // side. The limit is on the squared length, so it catches directions within about 1e-6 of
  // vertical.
  if (dot(side, side) < 1e-12) side = Vec3(0, 1, 0);
  side.normalize();
  camera.up = cross(dir, side);
  camera.up.normalize();
  camera.zFar = zFar;
  return camera;
}

TEST(CellTriangles, SplitAlongTheSecondToFourthCornerDiagonal) {
  TerrainGrid grid;
  grid.replace(GridHeights(filledImage(3, 3, 1, 0)), nullptr);
  setGridScale(grid);
  const CellTriangles t = cellTriangles(grid, 1, 1);
  // The triangles share the edge from (2, 1) to (1, 2), and both run anticlockwise seen from
  // above, so their normals point the same way.
  const Vec3 want[6] = {grid.vertex(1, 1), grid.vertex(2, 1), grid.vertex(1, 2),
                        grid.vertex(2, 1), grid.vertex(2, 2), grid.vertex(1, 2)};
  const Vec3* got[6] = {&t.first[0], &t.first[1], &t.first[2], &t.second[0], &t.second[1], &t.second[2]};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(got[k]->x, want[k].x) << k;
    EXPECT_EQ(got[k]->y, want[k].y) << k;
    EXPECT_EQ(got[k]->z, want[k].z) << k;
  }
}

TEST(IntersectTriangle, HandCases) {
  const Vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  // The triangle lies in the plane z = 0, and t counts lengths of the direction: from z = -3 with
  // a step of 2 the crossing is at 1.5. Edges and corners count as hits, a crossing behind the
  // origin is a hit with negative t, and a ray lying in the plane is a miss.
  const struct {
    const char* what;
    Vec3 origin, direction;
    bool hit;
    double t;
  } cases[] = {
      {"straight down inside", {0.25, 0.25, 2}, {0, 0, -1}, true, 2},
      {"from below", {0.25, 0.25, -3}, {0, 0, 2}, true, 1.5},
      {"on an edge", {0.5, 0, 1}, {0, 0, -1}, true, 1},
      {"on the long edge", {0.5, 0.5, 1}, {0, 0, -1}, true, 1},
      {"at a corner", {1, 0, 4}, {0, 0, -2}, true, 2},
      {"just outside the long edge", {0.5, 0.5000001, 1}, {0, 0, -1}, false, 0},
      {"outside", {2, 2, 1}, {0, 0, -1}, false, 0},
      {"behind the origin", {0.25, 0.25, 1}, {0, 0, 1}, true, -1},
      {"in its plane", {-1, 0.25, 0}, {1, 0, 0}, false, 0},
      {"oblique", {-1.5, 0.25, 1}, {1, 0, -1}, false, 0},
      {"oblique onto an edge", {-1, 0.25, 1}, {1, 0, -1}, true, 1},
      {"oblique inside", {-0.75, 0.25, 1}, {1, 0, -1}, true, 1},
  };
  for (const auto& k : cases) {
    // Starting from NaN makes the comparison below fail if a hit is reported without t being
    // written.
    double t = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(intersectTriangle(k.origin, k.direction, a, b, c, t), k.hit) << k.what;
    if (k.hit) {
      EXPECT_DOUBLE_EQ(t, k.t) << k.what;
    }
  }
}

// Against an independent method: the plane crossing and the signs of the
// three sub-triangle areas around it, away from the edges where rounding
// may decide either way.
TEST(IntersectTriangle, AgreesWithPlaneAndAreas) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-10, 10);
  int hits = 0;
  for (int n = 0; n < 20000; ++n) {
    const Vec3 p0(coordinate(random), coordinate(random), coordinate(random));
    const Vec3 p1(coordinate(random), coordinate(random), coordinate(random));
    const Vec3 p2(coordinate(random), coordinate(random), coordinate(random));
    const Vec3 origin(coordinate(random), coordinate(random), coordinate(random));
    const Vec3 direction = unitVector(random);
    Vec3 normal = cross(p1 - p0, p2 - p0);
    const double along = dot(normal, direction);
    // Nearly parallel rays are left out, since dividing by a tiny value would make t too uncertain
    // to compare.
    if (std::fabs(along) < 1e-6) continue;
    const double t = dot(normal, p0 - origin) / along;
    const Vec3 x(origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z);
    // Each value is twice a sub-triangle's signed area times the length of the normal. For a point
    // inside, all three are positive and add up to dot(normal, normal), which is why the margin is
    // a fraction of that.
    const double w0 = dot(cross(p1 - x, p2 - x), normal), w1 = dot(cross(p2 - x, p0 - x), normal),
                 w2 = dot(cross(p0 - x, p1 - x), normal);
    const double margin = 1e-6 * dot(normal, normal);
    if (std::fabs(w0) < margin || std::fabs(w1) < margin || std::fabs(w2) < margin) continue;
    const bool inside = w0 > 0 && w1 > 0 && w2 > 0;
    double got = 0;
    ASSERT_EQ(intersectTriangle(origin, direction, p0, p1, p2, got), inside) << n;
    if (inside) {
      EXPECT_NEAR(got, t, 1e-9 * (1 + std::fabs(t))) << n;
      ++hits;
    }
  }
  // Without enough hits the loop could pass while comparing little more than misses.
  EXPECT_GT(hits, 1000);
}

TEST(HeightPyramid, RangesHoldTheHeightsOfTheirCells) {
  std::mt19937 random(3);
  // The sizes count vertices, one more than the cells on each side. They cover a single cell, long
  // narrow grids and cell counts on and just past a power of two, such as 64 and 65.
  const struct {
    int width, height;
  } sizes[] = {{2, 2}, {9, 9}, {10, 3}, {17, 40}, {65, 66}, {3, 130}};
  for (const auto& size : sizes) {
    TerrainGrid grid;
    randomGrid(grid, size.width, size.height, random);
    HeightPyramid pyramid;
    pyramid.build(grid);
    ASSERT_GT(pyramid.levels(), 0);
    const int top = pyramid.levels() - 1;
    EXPECT_EQ(pyramid.columns(top), 1);
    EXPECT_EQ(pyramid.rows(top), 1);
    for (int level = 0; level <= top; ++level) {
      const int cells = HeightPyramid::cellsPerNode(level);
      // Division rounded up, so a partly filled last node still counts: 9 cells at 8 to a node
      // would give (9 + 7) / 8 = 2 columns.
      EXPECT_EQ(pyramid.columns(level), (size.width - 1 + cells - 1) / cells);
      EXPECT_EQ(pyramid.rows(level), (size.height - 1 + cells - 1) / cells);
      for (int r = 0; r < pyramid.rows(level); ++r)
        for (int c = 0; c < pyramid.columns(level); ++c) {
          double low = std::numeric_limits<double>::infinity(), high = -low;
          // The upper bound is inclusive because a run of cells has one more vertex than cells.
          // Neighbouring nodes thus share their border vertices, and min() stops a partial node at
          // the grid's last one.
          for (int j = r * cells; j <= std::min((r + 1) * cells, size.height - 1); ++j)
            for (int i = c * cells; i <= std::min((c + 1) * cells, size.width - 1); ++i) {
              low = std::min(low, grid.vertex(i, j).z);
              high = std::max(high, grid.vertex(i, j).z);
            }
          const HeightRange range = pyramid.range(level, c, r);
          // The range must be exact, neither too narrow, which could hide a crossing, nor widened
          // by a margin.
          EXPECT_EQ(range.low, low) << size.width << "x" << size.height << " level " << level;
          EXPECT_EQ(range.high, high) << size.width << "x" << size.height << " level " << level;
        }
    }
  }
}

TEST(HeightPyramid, KnowsTheGridByItsRevision) {
  TerrainGrid grid;
  grid.replace(GridHeights(filledImage(5, 5, 1, 10)), nullptr);
  setGridScale(grid);
  HeightPyramid pyramid;
  EXPECT_FALSE(pyramid.isFor(grid));
  pyramid.build(grid);
  EXPECT_TRUE(pyramid.isFor(grid));
  // Index 12 is row 2, column 2 of the 5 by 5 grid, as 2 * 5 + 2 = 12. The rebuilt range is
  // checked against that vertex below.
  changeHeights(grid, {12}, 200);
  grid.markChanged();
  EXPECT_FALSE(pyramid.isFor(grid));
  pyramid.build(grid);
  EXPECT_EQ(pyramid.range(0, 0, 0).high, grid.vertex(2, 2).z);

  // One vertex across makes no cell, so the pyramid has no levels, yet it still counts as built
  // for this grid.
  TerrainGrid flat;
  flat.replace(GridHeights(filledImage(1, 7, 1, 0)), nullptr);
  setGridScale(flat);
  pyramid.build(flat);
  EXPECT_EQ(pyramid.levels(), 0);
  EXPECT_TRUE(pyramid.isFor(flat));

  // A cancelled build leaves a pyramid for no grid, not a partial one.
  const std::atomic<bool> cancelled{true};
  pyramid.build(grid, &cancelled);
  EXPECT_FALSE(pyramid.isFor(grid));
  EXPECT_FALSE(pyramid.isFor(flat));
}

// Random cameras over, beside and under random grids, random pixels: the
// cast and brute force agree, and both kinds of answer occur.
TEST(CastRay, AgreesWithBruteForceForRandomCamerasAndPixels) {
  std::mt19937 random(11);
  const struct {
    int width, height;
  } sizes[] = {{2, 2}, {3, 7}, {9, 9}, {20, 13}, {33, 33}};
  int hits = 0, misses = 0;
  for (const auto& size : sizes) {
    TerrainGrid grid;
    randomGrid(grid, size.width, size.height, random);
    const double extent = grid.spacing() * std::max(size.width, size.height);
    // Reaches 0.3 of the extent beyond the grid on either side, so eyes and targets also fall
    // outside it.
    std::uniform_real_distribution<double> across(-0.3 * extent, 1.3 * extent);
    std::uniform_real_distribution<double> height(-2000, 15000);
    std::uniform_int_distribution<int> px(0, 63), py(0, 47);
    for (int n = 0; n < 400; ++n) {
      // Points are drawn in grid coordinates, where the relief is easy to place, and converted
      // because the camera works in world coordinates. pointerSegment brings the ray back to the
      // grid's own.
      const Vec3 eye = gridToWorld(grid.frame(), Vec3(across(random), across(random), height(random)));
      Vec3 dir = unitVector(random);
      // Mostly towards the grid, so that most rays have something to meet.
      if (n % 4 != 0) {
        const Vec3 target = gridToWorld(grid.frame(), Vec3(across(random), across(random), 3000.0));
        dir = target - eye;
      }
      const TerrainCamera camera = cameraAt(eye, dir, 3 * extent);
      SightSegment segment;
      ASSERT_TRUE(pointerSegment(camera, grid, 64, 48, px(random), py(random), segment));
      const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) + " #" +
                               std::to_string(n);
      expectSameAsBruteForce(grid, segment, what);
      (bruteForce(grid, segment) ? hits : misses)++;
    }
  }
  // Both floors keep the comparison meaningful: agreement on nothing but misses, or nothing but
  // hits, would prove little.
  EXPECT_GT(hits, 300);
  EXPECT_GT(misses, 100);
}

// Rays that skim the ground: nearly level, just above the highest points,
// long enough to cross the whole grid.
TEST(CastRay, GrazingRays) {
  std::mt19937 random(5);
  TerrainGrid grid;
  randomGrid(grid, 40, 40, random);
  HeightPyramid pyramid;
  pyramid.build(grid);
  // The top level is a single node, so its upper bound is the highest point of the whole grid.
  const double top = pyramid.range(pyramid.levels() - 1, 0, 0).high;
  const double extent = grid.spacing() * 39;
  std::uniform_real_distribution<double> unit(0, 1);
  for (int n = 0; n < 300; ++n) {
    const double angle = unit(random) * 6.283185307179586;
    // The ray starts one extent from the centre and ends one extent beyond it on the other side. A
    // corner is only about 0.71 of an extent from the centre, so the ray spans the grid at any
    // angle.
    const Vec3 from(extent / 2 - std::cos(angle) * extent, extent / 2 - std::sin(angle) * extent,
                    top + 1 - unit(random) * 300);
    const Vec3 to(from.x + 2 * extent * std::cos(angle), from.y + 2 * extent * std::sin(angle),
                  from.z - unit(random) * 40);
    expectSameAsBruteForce(grid, SightSegment{from, to}, "grazing #" + std::to_string(n));
  }
  // Level with a flat grid, in its plane: nothing to meet face on.
  TerrainGrid flat;
  flat.replace(GridHeights(filledImage(6, 6, 1, 100)), nullptr);
  setGridScale(flat);
  const double z = flat.vertex(0, 0).z;
  expectSameAsBruteForce(flat, SightSegment{Vec3(-1000, 100, z), Vec3(1e7, 200, z)}, "in the plane");
  // A hair above it, descending over the whole grid: meets it far along.
  const double far = flat.spacing() * 5;
  // The height passes z halfway along, at x = (2 * far - 10) / 2 = far - 5, so the crossing lies 5
  // short of the far edge.
  expectSameAsBruteForce(flat, SightSegment{Vec3(-10, 7, z + 1e-3), Vec3(far * 2, 7, z - 1e-3)}, "skimming");
}

TEST(CastRay, RaysFromBelowMeetTheUnderside) {
  std::mt19937 random(9);
  TerrainGrid grid;
  randomGrid(grid, 16, 16, random);
  const double extent = grid.spacing() * 15;
  std::uniform_real_distribution<double> across(0, extent);
  int hits = 0;
  for (int n = 0; n < 200; ++n) {
    // From under the lowest possible ground, upward; and from inside the
    // terrain, level.
    const Vec3 from(across(random), across(random), n % 2 ? 0.0 : 3000.0);
    // Odd rays climb from 0 to 20000. Even ones start at 3000 and rise at most 60, since across
    // draws values up to 15 * 400 = 6000.
    const Vec3 to = n % 2 ? Vec3(across(random), across(random), 20000.0)
                          : Vec3(across(random), across(random), 3000.0 + across(random) * 0.01);
    expectSameAsBruteForce(grid, SightSegment{from, to}, "below #" + std::to_string(n));
    hits += bruteForce(grid, SightSegment{from, to}).has_value();
  }
  EXPECT_GT(hits, 100);
}

TEST(CastRay, SkyAndEdges) {
  TerrainGrid grid;
  grid.replace(GridHeights(filledImage(5, 4, 1, 50)), nullptr);
  setGridScale(grid);
  setSpacing(grid, 100);
  grid.markChanged();
  HeightPyramid pyramid;
  pyramid.build(grid);
  const double z = grid.vertex(0, 0).z;
  // Five by four vertices at spacing 100 cover x from 0 to 400 and y from 0 to 300, borders
  // included. The ray slanting in reaches the ground at x = 0, exactly on the edge, and hits. The
  // one slanting out reaches ground level after two thirds of its way, at x = 450, and misses.
  const struct {
    const char* what;
    Vec3 from, to;
    bool hit;
  } cases[] = {
      {"up into the sky", {200, 150, z + 10}, {250, 150, z + 1e6}, false},
      {"level above the ground", {-100, 150, z + 10}, {1e6, 150, z + 10}, false},
      {"ending short of the ground", {200, 150, z + 100}, {200, 150, z + 1}, false},
      {"down at the near corner", {0, 0, z + 100}, {0, 0, z - 100}, true},
      {"down at the far corner", {400, 300, z + 100}, {400, 300, z - 100}, true},
      {"down on the near edge", {0, 150, z + 100}, {0, 150, z - 100}, true},
      {"down on the far edge", {400, 150, z + 100}, {400, 150, z - 100}, true},
      {"down just beyond the far edge", {400.001, 150, z + 100}, {400.001, 150, z - 100}, false},
      {"down just before the near edge", {-0.001, 150, z + 100}, {-0.001, 150, z - 100}, false},
      {"slanting in over the edge", {-50, 150, z + 50}, {50, 150, z - 50}, true},
      {"slanting out past the edge", {350, 150, z + 100}, {500, 150, z - 50}, false},
      {"outside the grid altogether", {-500, -500, z + 100}, {-400, -600, z - 100}, false},
  };
  for (const auto& c : cases) {
    const SightSegment segment{c.from, c.to};
    EXPECT_EQ(castRay(grid, pyramid, segment).has_value(), c.hit) << c.what;
    expectSameAsBruteForce(grid, segment, c.what);
  }
}

TEST(CastRay, NoCellsOrAStalePyramidMeetNothing) {
  TerrainGrid line;
  line.replace(GridHeights(filledImage(1, 9, 1, 0)), nullptr);
  setGridScale(line);
  HeightPyramid pyramid;
  pyramid.build(line);
  const SightSegment down{Vec3(0, 100, 1e5), Vec3(0, 100, -1e5)};
  EXPECT_FALSE(castRay(line, pyramid, down).has_value());

  TerrainGrid grid;
  grid.replace(GridHeights(filledImage(3, 3, 1, 0)), nullptr);
  setGridScale(grid);
  // The pyramid still belongs to the line, so the cast finds nothing although the ray does meet
  // this grid. The same call succeeds once the pyramid is rebuilt.
  EXPECT_FALSE(castRay(grid, pyramid, down).has_value());
  pyramid.build(grid);
  EXPECT_TRUE(castRay(grid, pyramid, down).has_value());
}

}  // namespace
