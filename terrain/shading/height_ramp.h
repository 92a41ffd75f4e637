#pragma once

#include <cstdint>
#include <vector>

// Colour ramps from the lowest height (0) to the highest (1).
// - kTerrain: the map maker's tints, greens low through sand and brown to
//   white peaks.
// - kGrey: black low to white high.
// - kViridis: dark blue through green to yellow, even in lightness and read
//   the same by colour-blind eyes.
enum class HeightRamp { kTerrain, kGrey, kViridis };

struct RampChoice {
  HeightRamp ramp;
  const char* label;
};
// The ramps in the menu's order, with their labels.
extern const RampChoice kHeightRamps[3];

// Texels along a ramp texture.
constexpr int kRampTexels = 256;

struct RampColour {
  double r, g, b;
};
// The ramp's colour at t, clamped to [0, 1].
RampColour rampColour(HeightRamp ramp, double t);
// kRampTexels RGB texels, texel k at t = k / (kRampTexels - 1).
std::vector<std::uint8_t> rampTexels(HeightRamp ramp);
