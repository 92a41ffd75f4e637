/*
 * Keeps a grid's levels in one of two stores, a one-channel picture or a float field, and answers
 * size and metre queries from whichever is held; with neither, both sides and the byte count are
 * 0.
 */
#include "terrain/grid/grid_heights.h"

#include <limits>
#include <utility>

GridHeights::GridHeights(std::unique_ptr<Image> picture) {
  if (!picture) return;
  if (picture->channels == 1) {
    picture_ = std::move(picture);
    return;
  }
  picture_ = Image::create(picture->width, picture->height, 1);
  if (!picture_) return;
  const std::size_t points = static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height);
  // Channels lie interleaved, so point 2 of a three-channel picture is read from pixels[6].
  for (std::size_t k = 0; k < points; ++k) picture_->pixels[k] = picture->pixels[k * picture->channels];
}

GridHeights::GridHeights(std::unique_ptr<HeightField> field) : field_(std::move(field)) {}

int GridHeights::width() const {
  if (field_) return field_->width();
  return picture_ ? picture_->width : 0;
}

int GridHeights::height() const {
  if (field_) return field_->height();
  return picture_ ? picture_->height : 0;
}

double GridHeights::metresAt(double level) const {
  // The hasMetres test also keeps a null field_ from being dereferenced.
  return hasMetres() ? field_->metresAt(level) : std::numeric_limits<double>::quiet_NaN();
}

std::size_t GridHeights::bytes() const {
  const std::size_t points = static_cast<std::size_t>(width()) * static_cast<std::size_t>(height());
  return points * (field_ ? sizeof(float) : 1);
}
