#pragma once

// The viewer's fixed scale, which terrain-gen's hillshade uses too: grid
// points 60 units apart for a 4096-wide height image (closer for wider ones,
// further for narrower), and levels of 10.004 units exaggerated 3.6 times
// above an offset of 284.
constexpr double kScaleReferenceWidth = 4096.0;
constexpr double kReferenceSpacing = 60.0;
constexpr double kLevelUnits = 10.004;
constexpr double kLevelExaggeration = 3.6;
constexpr double kLevelOffset = 284.0;

// The distance between neighbouring grid points of a grid this wide.
constexpr double gridSpacingFor(int width) { return kScaleReferenceWidth / width * kReferenceSpacing; }
// The height one level adds, exaggeration included.
constexpr double kUnitsPerLevel = kLevelExaggeration * kLevelUnits;
