#pragma once

#include "terrain/render/terrain_renderer.h"

// Plain immediate mode: one glBegin/glEnd run of quads, every position
// recomputed from the height bytes each frame.
class ImmediateRenderer : public TerrainRenderer {
 public:
  void render(const TerrainGrid& grid) override;
};
