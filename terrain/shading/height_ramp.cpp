/*
 * Turns a position along a height range into a colour by linear interpolation between fixed stops.
 * The single-colour lookup limits the position, picks the ramp's table and blends the two stops
 * around it. The texel builder repeats that lookup at evenly spaced positions and packs the
 * results as RGB bytes. No call changes shared state, so calls may come in any order.
 */
#include "terrain/shading/height_ramp.h"

#include <algorithm>
#include <cmath>
#include <iterator>

const RampChoice kHeightRamps[3] = {
    {HeightRamp::kTerrain, "Terrain"}, {HeightRamp::kGrey, "Greyscale"}, {HeightRamp::kViridis, "Viridis"}};

namespace {

struct Stop {
  double t;
  RampColour colour;
};

const Stop kTerrainStops[] = {{0.00, {0.16, 0.40, 0.22}}, {0.20, {0.42, 0.62, 0.30}}, {0.40, {0.80, 0.78, 0.50}},
                              {0.60, {0.66, 0.52, 0.34}}, {0.80, {0.50, 0.40, 0.34}}, {1.00, {1.00, 1.00, 1.00}}};
const Stop kGreyStops[] = {{0.0, {0.0, 0.0, 0.0}}, {1.0, {1.0, 1.0, 1.0}}};
// Nine samples of the viridis map, evenly spaced.
const Stop kViridisStops[] = {{0.000, {0.267, 0.005, 0.329}}, {0.125, {0.283, 0.141, 0.458}},
                              {0.250, {0.254, 0.265, 0.530}}, {0.375, {0.207, 0.372, 0.553}},
                              {0.500, {0.164, 0.471, 0.558}}, {0.625, {0.128, 0.567, 0.551}},
                              {0.750, {0.135, 0.659, 0.518}}, {0.875, {0.478, 0.821, 0.318}},
                              {1.000, {0.993, 0.906, 0.144}}};

// Expects stops sorted by rising t with no two alike: the search takes the first stop at or past
// t, and the division below needs a gap between neighbours.
template <std::size_t N>
RampColour between(const Stop (&stops)[N], double t) {
  const Stop* upper = std::find_if(std::begin(stops), std::end(stops), [t](const Stop& s) { return s.t >= t; });
  // The first stop has no lower neighbour, so this must return before upper[-1] is read.
  if (upper == std::begin(stops)) return upper->colour;
  if (upper == std::end(stops)) return stops[N - 1].colour;
  const Stop& lower = upper[-1];
  // On the terrain ramp t = 0.30 lies between the stops at 0.20 and 0.40, so f = 0.5 and red is
  // 0.42 + 0.5 * 0.38 = 0.61.
  const double f = (t - lower.t) / (upper->t - lower.t);
  return RampColour{lower.colour.r + f * (upper->colour.r - lower.colour.r),
                    lower.colour.g + f * (upper->colour.g - lower.colour.g),
                    lower.colour.b + f * (upper->colour.b - lower.colour.b)};
}

}  // namespace

RampColour rampColour(HeightRamp ramp, double t) {
  // NaN compares false with every stop and would come out as the top colour, so it is made the
  // lowest height here.
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  switch (ramp) {
    case HeightRamp::kGrey:
      return between(kGreyStops, t);
    case HeightRamp::kViridis:
      return between(kViridisStops, t);
    case HeightRamp::kTerrain:
      break;
  }
  return between(kTerrainStops, t);
}

std::vector<std::uint8_t> rampTexels(HeightRamp ramp) {
  std::vector<std::uint8_t> texels;
  texels.reserve(3 * kRampTexels);
  // Rounds to the nearest byte, so 0.5 gives 127.5 and then 128.
  const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(255.0 * v)); };
  for (int k = 0; k < kRampTexels; ++k) {
    const RampColour c = rampColour(ramp, static_cast<double>(k) / (kRampTexels - 1));
    texels.push_back(byte(c.r));
    texels.push_back(byte(c.g));
    texels.push_back(byte(c.b));
  }
  return texels;
}
