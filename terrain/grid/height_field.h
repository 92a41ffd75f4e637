#pragma once

#include <memory>
#include <optional>

#include "terrain/grid/georeference.h"

// Heights as floating-point levels, one a grid point: rows top first with
// no gap between them, points left to right. The lowest height of the
// source is level 0 and its highest 255, with the fractions between kept.
// Where the source gives its heights in metres, the field knows the metres
// of level 0 and of one level, and where the file is georeferenced, where
// the grid lies.
class HeightField {
 public:
  // A field of width x height uncleared levels without metres, or null when
  // a side is below 1 or the memory cannot be had.
  static std::unique_ptr<HeightField> create(int width, int height);

  HeightField(const HeightField&) = delete;
  HeightField& operator=(const HeightField&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  float* levels() { return levels_.get(); }
  const float* levels() const { return levels_.get(); }
  float level(int i, int j) const { return levels_[static_cast<std::size_t>(j) * width_ + i]; }

  bool hasMetres() const { return hasMetres_; }
  // The height in metres of a level, level 0 standing for metresAtZero and
  // each level for metresPerLevel more. Meaningful only with hasMetres.
  double metresAt(double level) const { return metresAtZero_ + level * metresPerLevel_; }
  void setMetres(double metresAtZero, double metresPerLevel);

  // Where the grid lies, or null when the file does not say.
  const Georeference* georeference() const { return georeference_ ? &*georeference_ : nullptr; }
  void setGeoreference(Georeference georeference);

  // A coarse level of a larger grid (a tiled model read in part): the full
  // grid's points along i and j, which the field's points span evenly.
  // The field's own size unless set.
  int fullWidth() const { return fullWidth_ ? fullWidth_ : width_; }
  int fullHeight() const { return fullHeight_ ? fullHeight_ : height_; }
  void setFullSize(int width, int height);

 private:
  HeightField(std::unique_ptr<float[]> levels, int width, int height);

  std::unique_ptr<float[]> levels_;
  int width_;
  int height_;
  bool hasMetres_ = false;
  double metresAtZero_ = 0.0;
  double metresPerLevel_ = 0.0;
  std::optional<Georeference> georeference_;
  int fullWidth_ = 0;
  int fullHeight_ = 0;
};
