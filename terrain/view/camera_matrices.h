#pragma once

#include "math/mat4.h"
#include "math/vec3.h"
#include "terrain/view/terrain_camera.h"

// The matrices draw loads for a camera, built without GL, and the way back
// from a view pixel to the world, as GLU's unprojection does it.

// Vertical field of view of the perspective projection, in degrees.
constexpr double kFieldOfViewDegrees = 60.0;

// The clipping distances of a frame.
struct ClipPlanes {
  double zNear;
  double zFar;
};

// The planes a frame of the grid is drawn with: the camera's own, except
// that from outside the box the grid's points can fill (every level from 0
// to 255) the near plane moves out as far as no point of that box in view
// can come nearer, and the far plane out to its farthest corner where the
// camera's is nearer. From far above the grid a near plane at the camera's
// 0.1 would leave the depth buffer no precision at the grid's distance.
ClipPlanes clipPlanes(const TerrainCamera& camera, const TerrainGrid& grid, int viewWidth, int viewHeight);

// gluPerspective(60, aspect, zNear, zFar) with the aspect ratio taken in
// single precision from the pixel counts, as draw takes it; the first with
// the camera's own planes.
Mat4 projectionMatrix(const TerrainCamera& camera, int viewWidth, int viewHeight);
Mat4 projectionMatrix(const ClipPlanes& planes, int viewWidth, int viewHeight);

// gluLookAt(eye, eye + dir, up): the world into eye coordinates.
Mat4 viewingMatrix(const TerrainCamera& camera);
// The model-view a frame draws the grid with: viewing x worldFromGrid.
Mat4 gridViewMatrix(const TerrainCamera& camera, const TerrainGrid& grid);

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
// view's top-left corner, y down, in the grid's frame, between the planes a
// frame of the grid is drawn with. False for an empty view or a camera that
// gives no projection.
bool pointerSegment(const TerrainCamera& camera, const TerrainGrid& grid, int viewWidth, int viewHeight, int x,
                    int y, SightSegment& segment);
