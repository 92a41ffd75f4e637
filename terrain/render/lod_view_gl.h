#pragma once

#include <cstddef>

#include "terrain/lod/lod_select.h"

// The view the level of detail and the tiles are chosen for: the matrices
// and viewport height GL draws the frame with now, the tolerance in pixels
// and the triangle budget (0 for none).
LodView currentLodView(double tolerance, std::size_t triangleBudget);
