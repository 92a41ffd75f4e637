#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "imageio/image.h"
#include "terrain/grid/georeference.h"
#include "terrain/grid/height_field.h"

class HeightSource;

// The grid's heights, one level a point, whatever the file gave: an 8-bit
// picture's first channel, one byte a point, or an elevation model's levels
// (see HeightField), a float a point, with the metres of a level and where
// the grid lies when the file says. Empty when there are none.
class GridHeights {
 public:
  GridHeights() = default;
  // The picture's first channel: a picture of more channels keeps that one
  // only (none when the memory for it cannot be had).
  explicit GridHeights(std::unique_ptr<Image> picture);
  explicit GridHeights(std::unique_ptr<HeightField> field);

  bool empty() const { return !picture_ && !field_; }
  int width() const;
  int height() const;
  // The level of point (i, j); expects heights and indices in range.
  double level(int i, int j) const {
    if (field_) return field_->level(i, j);
    return picture_->pixels[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * picture_->width];
  }
  // True when the file gave the metres of its levels; metresAt is NaN
  // otherwise.
  bool hasMetres() const { return field_ && field_->hasMetres(); }
  double metresAt(double level) const;
  // Where the grid lies, or null when the file does not say.
  const Georeference* georeference() const { return field_ ? field_->georeference() : nullptr; }
  // The points of the grid these heights are a coarse level of (see
  // HeightField::fullWidth); their own size for heights read whole.
  int fullWidth() const { return field_ ? field_->fullWidth() : width(); }
  int fullHeight() const { return field_ ? field_->fullHeight() : height(); }
  // For a tiled model's coarse level: where the full grid's tiles are
  // read from (terrain/tiles/height_source.h); null for heights read whole.
  const std::shared_ptr<HeightSource>& tiles() const { return tiles_; }
  void setTiles(std::shared_ptr<HeightSource> tiles) { tiles_ = std::move(tiles); }
  // Bytes the levels take: one a point for a picture, four for a field.
  std::size_t bytes() const;
  // What the file gave: the picture's one channel or the field, whichever
  // it holds (null for the other).
  const Image* picture() const { return picture_.get(); }
  const HeightField* field() const { return field_.get(); }

 private:
  std::unique_ptr<Image> picture_;
  std::unique_ptr<HeightField> field_;
  std::shared_ptr<HeightSource> tiles_;
};
