#pragma once

#include <cstdint>
#include <memory>

#include "imageio/image.h"
#include "terrain/grid/grid_heights.h"

// A deterministic landscape for demos and tests: the same size and seed
// always give the same bytes.

// An 8-bit grey height image of width x height using the full range 0..255
// (all 0 when the landscape is flat, as for a single pixel), or null when
// the size is not positive or the memory cannot be had. The landscape is
// laid out on the longer side, so sizes of one shape show the same hills.
std::unique_ptr<Image> generateHeights(int width, int height, std::uint32_t seed);

// An RGB texture for a height image: a colour ramp by level, darkened by a
// hillshade lit from the north-west at 45 degrees with the viewer's grid
// scale. Edge points are shaded from the points beside them, so the texture
// has no dark rim. Null when the memory cannot be had.
std::unique_ptr<Image> shadeTerrain(const Image& heights);
// The same for a grid's heights of any kind.
std::unique_ptr<Image> shadeTerrain(const GridHeights& heights);
