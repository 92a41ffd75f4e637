#pragma once

#include <cstddef>
#include <vector>

// An RGB picture read back from a view, top row first like Image.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  // The pixel at column x of row y (row 0 the top), three bytes.
  const unsigned char* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
  }
  // Pixels in rows [top, bottom) that are exactly (r, g, b).
  int count(int top, int bottom, int r, int g, int b) const;
  // Pixels that are not the clear grey the views start every frame with.
  int painted() const;
};

// Pixels whose colour differs between two frames; frames of different sizes
// differ in every pixel of the larger.
int differingPixels(const Frame& a, const Frame& b);

// How a picture differs from the exact one of the same view: pixels whose
// colour differs at all, by more than 8 levels in some channel, the mean
// difference over all channels of all pixels, and holes: pixels of the
// clear grey where the exact picture shows anything else; inner holes are
// those whose every pixel within 2 in the exact picture shows terrain, so
// not on its horizon or outline.
struct FrameDifference {
  int differing = 0;
  int offByMoreThan8 = 0;
  double meanLevels = 0.0;
  int holes = 0;
  int innerHoles = 0;
};
FrameDifference compareFrames(const Frame& exact, const Frame& other);
