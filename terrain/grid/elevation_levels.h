#pragma once

#include "terrain/grid/height_field.h"

// The heights an elevation model spans, in its own unit.
struct HeightRange {
  double lowest = 0.0;
  double highest = 0.0;
};

// Turns a field that holds heights into one that holds levels, in place:
// the lowest height becomes level 0, the highest 255, the others fall in
// between with their fractions kept (all 0 when the heights are flat). A
// point without a height (not finite) becomes level 0. With metresPerUnit
// above 0 the field learns the metres of its levels. False, with the field
// unchanged, when no point has a height.
bool heightsToLevels(HeightField& field, double metresPerUnit, HeightRange* range = nullptr);
