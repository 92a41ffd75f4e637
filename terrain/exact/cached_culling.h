#pragma once

// An axis-aligned box in world coordinates.
struct Box {
  double min[3];
  double max[3];
};

// The clip volume of a projection and a model-view matrix (GL's
// column-major order), as six planes in world coordinates.
class ViewVolume {
 public:
  ViewVolume(const double projection[16], const double modelview[16]);

  // False only when the whole box lies outside one of the planes by more
  // than GL's single-precision transform could move it, so no primitive
  // inside it can give a fragment. Conservative: a box that is outside the
  // volume but not outside any one plane is kept, and so is every box when
  // the matrices are not finite.
  bool mayTouch(const Box& box) const;

 private:
  double planes_[6][4];
  // Per plane, bounds on the size of the terms GL sums for it, from the
  // absolute values of both matrices.
  double magnitudes_[6][4];
};
