/*
 * Builds a landscape from seeded noise and colours height grids. For heights, lattice hashes give
 * gradients, gradients give smooth noise, and landscape sums octaves of it; generateHeights then
 * stretches the result to bytes. For textures, both shadeTerrain overloads pass a level lookup to
 * shadeLevels, which combines a colour ramp with a hillshade. No state is kept between calls, so a
 * pixel depends on its arguments alone.
 */
#include "terrain/gen/procedural_terrain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "terrain/grid/grid_scale.h"

namespace {

// Integer hash of a lattice point, an octave and the seed into [0, 1).
double latticeValue(std::int64_t x, std::int64_t y, int octave, std::uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so negative lattice coordinates hash as reliably as
  // positive ones.
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
  h ^= (static_cast<std::uint64_t>(seed) << 8) ^ static_cast<std::uint64_t>(octave);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  // The top 53 bits fill a double's mantissa exactly; divided by 2^53, the largest value still
  // stays below 1.
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// Runs from 0 at t = 0 to 1 at t = 1, with zero first and second derivatives at both ends, so
// neighbouring cells join without a visible crease.
double smooth(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// Dot product of the lattice point's pseudo-random unit gradient with the
// offset (dx, dy) from it.
double gradientDot(std::int64_t x, std::int64_t y, int octave, std::uint32_t seed, double dx, double dy) {
  const double angle = latticeValue(x, y, octave, seed) * 6.283185307179586;
  return std::cos(angle) * dx + std::sin(angle) * dy;
}

// Gradient noise in about [-1, 1]: smooth, with no lattice-aligned creases.
double gradientNoise(double x, double y, int octave, std::uint32_t seed) {
  // Floor rather than a cast, which would round towards zero: x = -0.25 belongs to cell -1 with rx
  // = 0.75.
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
  const double rx = x - fx, ry = y - fy;
  const double u = smooth(rx), v = smooth(ry);
  const double a = gradientDot(ix, iy, octave, seed, rx, ry);
  const double b = gradientDot(ix + 1, iy, octave, seed, rx - 1.0, ry);
  const double c = gradientDot(ix, iy + 1, octave, seed, rx, ry - 1.0);
  const double d = gradientDot(ix + 1, iy + 1, octave, seed, rx - 1.0, ry - 1.0);
  const double top = a + (b - a) * u, bottom = c + (d - c) * u;
  // With unit gradients the blend peaks at a cell's centre, where each corner is sqrt(0.5) away;
  // multiplying by sqrt(2) brings that peak to 1.
  return (top + (bottom - top) * v) * 1.4142135623730951;
}

// Rolling hills plus sharp ridges over seven octaves, each octave turned
// against the last so that no direction stands out.
double landscape(double x, double y, std::uint32_t seed) {
  constexpr int kOctaves = 7;
  constexpr double kTurnCos = 0.8, kTurnSin = 0.6;
  double hills = 0.0, ridges = 0.0, amplitude = 1.0, total = 0.0;
  double px = x * 3.0, py = y * 3.0;
  for (int octave = 0; octave < kOctaves; ++octave) {
    const double n = gradientNoise(px, py, octave, seed);
    hills += amplitude * n;
    // Noise near zero gives the highest ridge, so crests follow the lines where the noise changes
    // sign; squaring narrows them.
    const double ridge = 1.0 - std::fabs(n);
    ridges += amplitude * ridge * ridge;
    total += amplitude;
    amplitude *= 0.5;
    // 0.8 and 0.6 form a pure rotation, as their squares add up to 1. The new x waits in turned
    // because the next line still needs the old px. Doubling then halves the feature size, and the
    // added constants shift each octave's lattice.
    const double turned = kTurnCos * px - kTurnSin * py;
    py = 2.0 * (kTurnSin * px + kTurnCos * py) + 17.3;
    px = 2.0 * turned + 31.7;
  }
  // Dividing by total undoes the sum of amplitudes, 1.984375 for seven octaves. Hills move from
  // about [-1, 1] to [0, 1], and the weights 0.65 and 0.35 add up to 1, so h stays in about [0,
  // 1].
  const double h = 0.65 * 0.5 * (hills / total + 1.0) + 0.35 * ridges / total;
  // Wide valleys, steep peaks.
  return h * h * h;
}

struct RampStop {
  double at;
  double r, g, b;
};

// Valley green through tan, brown and rock grey to snow.
constexpr RampStop kRamp[] = {
    {0.00, 62, 110, 58},   {0.22, 112, 150, 74},  {0.42, 186, 168, 112},
    {0.62, 138, 104, 74},  {0.80, 146, 142, 136}, {0.90, 242, 242, 246},
    {1.00, 255, 255, 255},
};

// Finds the two stops around h and blends them: h = 0.52 lies midway between 0.42 and 0.62, giving
// red (186 + 138) / 2 = 162. At or below 0, and above 1, both pointers end on the same stop, so
// the span is 0 and that stop's colour is used unchanged.
void rampColour(double h, double rgb[3]) {
  const RampStop* lo = &kRamp[0];
  const RampStop* hi = &kRamp[0];
  for (const RampStop& stop : kRamp) {
    hi = &stop;
    if (stop.at >= h) break;
    lo = &stop;
  }
  const double span = hi->at - lo->at;
  const double t = span > 0.0 ? (h - lo->at) / span : 0.0;
  rgb[0] = lo->r + (hi->r - lo->r) * t;
  rgb[1] = lo->g + (hi->g - lo->g) * t;
  rgb[2] = lo->b + (hi->b - lo->b) * t;
}

unsigned char toByte(double v) { return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

std::unique_ptr<Image> generateHeights(int width, int height, std::uint32_t seed) {
  if (width < 1 || height < 1) return nullptr;
  std::unique_ptr<Image> image = Image::create(width, height, 1);
  if (!image) return nullptr;
  const std::size_t count = image->size();
  // Kept as doubles because the stretch needs the lowest and highest values of the whole grid
  // before anything is rounded to bytes.
  std::unique_ptr<double[]> raw(new (std::nothrow) double[count]);
  if (!raw) return nullptr;
  const double scale = 1.0 / std::max(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) raw[static_cast<std::size_t>(y) * width + x] = landscape(x * scale, y * scale, seed);
  }
  const auto [lowest, highest] = std::minmax_element(raw.get(), raw.get() + count);
  const double lo = *lowest, range = *highest - *lowest;
  for (std::size_t k = 0; k < count; ++k) image->pixels[k] = range > 0.0 ? toByte((raw[k] - lo) / range * 255.0) : 0;
  return image;
}

namespace {

// The texture of a grid whose level at (x, y) levelAt gives; the grid's
// edge points are repeated beyond it, so the edges are shaded like the rest.
template <typename LevelAt>
std::unique_ptr<Image> shadeLevels(int width, int height, LevelAt levelAt) {
  std::unique_ptr<Image> texture = Image::create(width, height, 3);
  if (!texture || width < 1 || height < 1) return texture;
  const double spacing = gridSpacingFor(width);
  const double unitsPerLevel = kUnitsPerLevel;
  // Sun from the north-west (row 0 is north), 45 degrees up.
  const double lx = -0.5, ly = -0.5, lz = std::sqrt(0.5);
  auto level = [&](int x, int y) {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return levelAt(x, y) * unitsPerLevel;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Horn's gradient over the 3 x 3 neighbourhood.
      const double dzdx = ((level(x + 1, y - 1) + 2 * level(x + 1, y) + level(x + 1, y + 1)) -
                           (level(x - 1, y - 1) + 2 * level(x - 1, y) + level(x - 1, y + 1))) /
                          (8.0 * spacing);
      const double dzdy = ((level(x - 1, y + 1) + 2 * level(x, y + 1) + level(x + 1, y + 1)) -
                           (level(x - 1, y - 1) + 2 * level(x, y - 1) + level(x + 1, y - 1))) /
                          (8.0 * spacing);
      // The cosine between the surface normal (-dzdx, -dzdy, 1) and the unit sun vector, with
      // slopes facing away held at 0. Flat ground gets sqrt(0.5), about 0.71.
      const double shade = std::max(0.0, (-dzdx * lx - dzdy * ly + lz) / std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0));
      double rgb[3];
      rampColour(level(x, y) / unitsPerLevel / 255.0, rgb);
      unsigned char* out = texture->pixels + (static_cast<std::size_t>(y) * width + x) * 3;
      // The 0.3 keeps slopes in full shadow coloured; flat ground comes out at about 0.8 of its
      // ramp colour.
      for (int k = 0; k < 3; ++k) out[k] = toByte(rgb[k] * (0.3 + 0.7 * shade));
    }
  }
  return texture;
}

}  // namespace

std::unique_ptr<Image> shadeTerrain(const Image& heights) {
  return shadeLevels(heights.width, heights.height, [&](int x, int y) {
    // Takes the first channel alone, whatever number of channels the image has.
    return static_cast<double>(heights.pixels[(static_cast<std::size_t>(y) * heights.width + x) * heights.channels]);
  });
}

std::unique_ptr<Image> shadeTerrain(const GridHeights& heights) {
  return shadeLevels(heights.width(), heights.height(), [&](int x, int y) { return heights.level(x, y); });
}
