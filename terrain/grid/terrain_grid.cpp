/*
 * Owns heights, texture and scale and derives positions from them on demand. Swapping any of the
 * three draws a fresh revision, which is how caches notice the change.
 */
#include "terrain/grid/terrain_grid.h"

#include <atomic>
#include <cstddef>

namespace {

// Revisions are unique across all grids of the process, so that a cache
// handed another grid can never take it for the one it was built from.
std::uint64_t nextRevision() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

TerrainGrid::TerrainGrid() : revision_(nextRevision()) {}

TerrainGrid::~TerrainGrid() {
  heights_ = GridHeights();
  texture_.reset();
}

bool TerrainGrid::hasCells() const { return width() >= 2 && height() >= 2; }

// Intervals are divided, not points, since the end points of both grids coincide: 4097 full points
// over 1025 coarse ones give 4096 / 1024 = 4.
double TerrainGrid::strideI() const { return width() >= 2 ? (fullWidth() - 1.0) / (width() - 1.0) : 1.0; }
GridScale TerrainGrid::fullScale() const {
  GridScale scale = scale_;
  scale.spacing = fullSpacing();
  return scale;
}

double TerrainGrid::strideJ() const { return height() >= 2 ? (fullHeight() - 1.0) / (height() - 1.0) : 1.0; }

void TerrainGrid::replace(GridHeights heights, std::unique_ptr<Image> texture) {
  heights_ = std::move(heights);
  texture_ = std::move(texture);
  markChanged();
}

GridHeights TerrainGrid::releaseHeights() {
  GridHeights heights = std::move(heights_);
  heights_ = GridHeights();
  markChanged();
  return heights;
}

std::unique_ptr<Image> TerrainGrid::releaseTexture() {
  markChanged();
  return std::move(texture_);
}

void TerrainGrid::markChanged() { revision_ = nextRevision(); }

void TerrainGrid::setScale(const GridScale& scale) {
  scale_ = scale;
  markChanged();
}

Vec3 TerrainGrid::vertex(int i, int j) const {
  // The offset is added after exaggeration, so it is not scaled: at the fixed scale, level 100
  // stands at 100 * 3.6 * 10.004 + 284 = 3885.44.
  return Vec3(i * scale_.spacing, j * scale_.spacing,
              level(i, j) * scale_.exaggeration * scale_.heightScale + scale_.heightOffset);
}

TexCoord TerrainGrid::texCoord(int i, int j) const {
  // Dividing by the last index puts the last point at exactly 1.
  return TexCoord{static_cast<double>(i) / (width() - 1), static_cast<double>(j) / (height() - 1)};
}
