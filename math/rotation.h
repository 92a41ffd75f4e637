#pragma once

#include "math/mat4.h"
#include "math/vec3.h"

// Right-handed rotation by angle radians about axis (used as passed, not
// normalised), for column vectors.
Mat4 rotationMatrix(double angle, const Vec3& axis);

// Direction v rotated by degrees about axis through the origin.
Vec3 rotate(const Vec3& v, double degrees, const Vec3& axis);
