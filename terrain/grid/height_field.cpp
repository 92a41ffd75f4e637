/*
 * Allocates a field's level array and stores what is learned about it afterwards: metres, place
 * and full size, in any order, as each setter touches its own members.
 */
#include "terrain/grid/height_field.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

std::unique_ptr<HeightField> HeightField::create(int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // The product is taken in 64 bits because 65536 x 65536 points would already overflow 32.
  if (count > std::numeric_limits<std::ptrdiff_t>::max() / sizeof(float)) return nullptr;
  std::unique_ptr<float[]> levels(new (std::nothrow) float[count]);
  if (!levels) return nullptr;
  // If this allocation fails the constructor does not run, and the local levels still frees the
  // array.
  return std::unique_ptr<HeightField>(new (std::nothrow) HeightField(std::move(levels), width, height));
}

HeightField::HeightField(std::unique_ptr<float[]> levels, int width, int height)
    : levels_(std::move(levels)), width_(width), height_(height) {}

void HeightField::setMetres(double metresAtZero, double metresPerLevel) {
  hasMetres_ = true;
  metresAtZero_ = metresAtZero;
  metresPerLevel_ = metresPerLevel;
}

void HeightField::setGeoreference(Georeference georeference) { georeference_ = std::move(georeference); }

void HeightField::setFullSize(int width, int height) {
  fullWidth_ = width;
  fullHeight_ = height;
}
