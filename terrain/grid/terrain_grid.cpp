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
  heightImage.reset();
  heightField.reset();
  textureImage.reset();
}

int TerrainGrid::width() const {
  if (heightField) return heightField->width();
  return heightImage ? heightImage->width : 0;
}

int TerrainGrid::height() const {
  if (heightField) return heightField->height();
  return heightImage ? heightImage->height : 0;
}

bool TerrainGrid::hasCells() const { return width() >= 2 && height() >= 2; }

void TerrainGrid::replace(std::unique_ptr<Image> heights, std::unique_ptr<Image> texture) {
  heightImage = std::move(heights);
  heightField.reset();
  textureImage = std::move(texture);
  markChanged();
}

void TerrainGrid::replace(std::unique_ptr<HeightField> heights, std::unique_ptr<Image> texture) {
  heightField = std::move(heights);
  heightImage.reset();
  textureImage = std::move(texture);
  markChanged();
}

void TerrainGrid::markChanged() { revision_ = nextRevision(); }

double TerrainGrid::level(int i, int j) const {
  if (heightField) return heightField->level(i, j);
  const Image& image = *heightImage;
  const std::size_t pixel = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * image.width;
  return image.pixels[pixel * image.channels];
}

Vec3 TerrainGrid::vertex(int i, int j) const {
  return Vec3(i * spacing, j * spacing, level(i, j) * exaggeration * heightScale + heightOffset);
}

TexCoord TerrainGrid::texCoord(int i, int j) const {
  return TexCoord{static_cast<double>(i) / (width() - 1), static_cast<double>(j) / (height() - 1)};
}
