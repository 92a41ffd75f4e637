#pragma once

#include "math/vec3.h"

// GL's perspective and look-at matrices, column-major, built by hand, for
// tests that check what the renderers do with the matrices GL would have.
void perspective(double fovyDegrees, double aspect, double zNear, double zFar, double m[16]);
void lookAt(const Vec3& eye, Vec3 dir, Vec3 up, double m[16]);

// v scaled to length 1.
Vec3 unit(Vec3 v);
// An up vector perpendicular to dir, as close to +z as it can be.
Vec3 upFor(const Vec3& dir);
