#pragma once

#include "terrain/grid/map_frame.h"
#include "terrain/shading/height_ramp.h"
#include "terrain/shading/z_range.h"
#include "terrain/shading/shading_choices.h"

// The height ramp as a 1-D texture of its own in the current context,
// uploaded again only for another ramp or context.
class RampTexture {
 public:
  // Binds the ramp's texture to GL_TEXTURE_1D of the active unit, making
  // or refilling it first when needed.
  void bind(HeightRamp ramp);

 private:
  const void* context_ = nullptr;
  unsigned int name_ = 0;
  HeightRamp ramp_ = HeightRamp::kTerrain;
};

// What a frame is shaded, lit and coloured by.
struct ShadingState {
  Shading shading = Shading::kFlat;
  Light light = Light::kHeadlight;
  // The ramp colours the terrain (no texture is drawn).
  bool heightColours = false;
  HeightRamp ramp = HeightRamp::kTerrain;
  // The heights the ramp spans, in the grid's frame.
  ZRange range;
  MapFrame frame;
};

// The sandy diffuse colour of untextured terrain under the plain colours.
extern const float kSandDiffuse[4];

// Sets the shade model, the light, the material and the ramp's texture
// coordinate from z for the state. Expects the model-view to hold the
// view and the grid's frame (loadCamera), as the sun is given there. With
// the defaults it leaves the state setTerrainGLState set.
void applyShading(const ShadingState& state, RampTexture& ramp);
