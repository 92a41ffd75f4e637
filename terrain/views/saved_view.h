#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "math/vec3.h"
#include "terrain/shading/height_ramp.h"
#include "terrain/shading/shading_choices.h"

// The Terrain menu's Shading, Light, Colours (Plain or Height: Texture is
// the drawTexture tick) and Height ramp.
struct PictureChoices {
  Shading shading = Shading::kFlat;
  Light light = Light::kHeadlight;
  SurfaceColours colours = SurfaceColours::kPlain;
  HeightRamp ramp = HeightRamp::kTerrain;
};
inline bool operator==(const PictureChoices& a, const PictureChoices& b) {
  return a.shading == b.shading && a.light == b.light && a.colours == b.colours && a.ramp == b.ramp;
}

// A view kept under a name: the camera, the step of every move and the
// Terrain menu's choices in force when it was saved.
struct SavedView {
  std::string name;
  Vec3 eye;
  Vec3 dir;
  Vec3 up;
  double zNear = 0.1;
  double zFar = 10000.0;
  // The step in grid spacings, as + and - set it.
  double stepSpacings = 1.0;
  // The factor of Terrain > Vertical scale and the True scale tick.
  double verticalScale = 1.0;
  bool trueScale = true;
  bool drawWireframe = false;
  bool drawTexture = false;
  bool levelOfDetail = true;
  bool keepAboveGround = true;
  // None for a view saved before these were kept: restoring it leaves the
  // choices in force as they are.
  std::optional<PictureChoices> picture;
};

// A saved view and the height file it belongs to (its canonical path).
struct ViewEntry {
  std::string file;
  SavedView view;
};

// Bounds on what a views file may hold; anything beyond them is refused.
constexpr std::size_t kViewsFileBytes = 1u << 20;
constexpr std::size_t kViewsLineBytes = 16u << 10;
constexpr std::size_t kViewsLines = 10000;
constexpr std::size_t kViewNameBytes = 100;
constexpr std::size_t kViewPathBytes = 4096;
// Eye coordinates and clipping distances beyond these are no view of a grid.
constexpr double kViewCoordinateBound = 1e9;
constexpr double kViewFarBound = 1e12;
