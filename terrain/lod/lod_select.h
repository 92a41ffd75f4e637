#pragma once

#include <cstddef>
#include <vector>

#include "terrain/exact/cached_culling.h"
#include "math/vec3.h"
#include "terrain/lod/lod_mesh.h"

// What the chunk choice needs of a frame: the matrices GL draws with (its
// column-major order), the view's height in pixels, the screen error
// allowed, in pixels, and the most surface triangles the frame may draw
// (0: no limit).
struct LodView {
  double projection[16];
  double modelview[16];
  int viewHeight = 0;
  double tolerance = 1.0;
  std::size_t triangleBudget = 0;
};

// What a choice came to: the surface triangles of the chunks chosen (as
// LodChunk::triangles counts them), the screen error in force and whether
// the budget raised it above the view's tolerance.
struct LodChoice {
  std::size_t triangles = 0;
  double tolerance = 0.0;
  bool reduced = false;
};

// Pixels per unit of height at unit depth, K = view height / (2 tan(fov / 2)),
// times the most a vertical unit can stretch on screen anywhere in the view
// (1 when the camera's up is the grid's; more when it looks down or rolls).
double lodPixelScale(const LodView& view);

// The chunks to draw: from each tile's root down, a chunk in view is
// refined while its error shows larger than the tolerance,
// rho = error * scale / depth with depth the nearest distance of its box
// in front of the camera (at least the near plane), and while its children
// are among the first `drawable` chunks. Then chunks are refined further
// until no two that share an edge are more than one level apart, which
// the skirts' depth relies on. Appends chunk indices to out.
//
// Where that choice would draw more triangles than the view's budget, the
// chunks showing the largest error are refined first, as long as the
// budget lasts: the tolerance is in effect raised for the frame to the
// error of the first chunk that no longer fits, the same over the whole
// view. Chunks the choice cannot do without (the roots in view, those
// keeping neighbours within a level) are drawn even past the budget.
LodChoice selectLodChunks(const LodMesh& mesh, const LodView& view, std::size_t drawable, std::vector<int>& out);

// The screen error a chunk shows in the view, as the choice computes it.
double lodScreenError(const LodChunk& chunk, const LodView& view);

// The depth the screen error is taken at: the box's nearest distance in
// front of the camera, at least the near plane.
double lodBoxDepth(const Box& box, const LodView& view);

// The eye's position in the grid's frame, from the view's model-view.
Vec3 lodEye(const LodView& view);

// True when the model-view mirrors the grid's frame (as the map's frame
// does): faces counter-clockwise from above in the grid show clockwise.
bool lodFrameMirrors(const LodView& view);

// Whether the eye can see only the upper side of the chosen chunks'
// surface, so GL may cull faces turned away: the eye is over the grid and
// above the surface under it (the chosen chunk's, or the finest where none
// is in view) by more than the near plane. A ray from there meets the
// surface from above first; from beyond the grid's edge or under the
// ground it can meet the underside, which the exact picture draws.
bool lodEyeSeesTopSideOnly(const LodMesh& mesh, const TerrainGrid& grid, const std::vector<int>& chosen,
                           const LodView& view);
