#pragma once

#include "math/mat4.h"
#include "math/vec3.h"
#include "terrain/terrain_camera.h"

// The matrices draw loads for a camera, built without GL, and the way back
// from a view pixel to the world, as GLU's unprojection does it.

// Vertical field of view of the perspective projection, in degrees.
constexpr double kFieldOfViewDegrees = 60.0;

// gluPerspective(60, aspect, zNear, zFar) with the aspect ratio taken in
// single precision from the pixel counts, as draw takes it.
Mat4 projectionMatrix(const TerrainCamera& camera, int viewWidth, int viewHeight);

// gluLookAt(eye, eye + dir, up).
Mat4 viewingMatrix(const TerrainCamera& camera);

// Window coordinates (x right and y up from the view's bottom-left corner
// in pixels, z 0 at the near plane and 1 at the far plane) back into the
// world through the inverse of projection x viewing over a viewport of
// viewWidth x viewHeight at (0, 0). False when the matrix cannot be
// inverted or the point lies at infinity.
bool unProject(const Vec3& window, const Mat4& projectionTimesViewing, int viewWidth, int viewHeight, Vec3& world);

// The part of a line of sight that the view can show: from its point on the
// near plane to its point on the far plane.
struct SightSegment {
  Vec3 from;
  Vec3 to;
};

// The line of sight through the centre of view pixel (x, y), origin at the
// view's top-left corner, y down. False for an empty view or a camera that
// gives no projection.
bool pointerSegment(const TerrainCamera& camera, int viewWidth, int viewHeight, int x, int y, SightSegment& segment);
