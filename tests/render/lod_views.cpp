/*
 * Builds the matrices for a test camera and counts, by point sampling, how often chunk triangles
 * cover each grid cell. A count of 0 marks a gap at that sample and 2 an overlap. The two
 * functions share no state, and the chunk numbers must be valid indices into mesh.chunks.
 */
#include "lod_views.h"

#include <algorithm>
#include <cstdint>

#include "terrain/grid/map_frame.h"
#include "view_matrices.h"

LodView lodView(const TerrainCamera& camera, int width, int height, double tolerance) {
  LodView view;
  perspective(60.0, static_cast<float>(width) / static_cast<float>(height), camera.zNear, camera.zFar, view.projection);
  Vec3 centre = camera.eye;
  centre += camera.dir;
  double viewing[16], frame[16];
  lookAt(camera.eye, centre - camera.eye, camera.up, viewing);
  worldFromGridColumns(MapFrame(), frame);
  // Column-major viewing * frame, element (r, c) at c * 4 + r: a grid point goes through frame
  // first, then viewing.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      view.modelview[c * 4 + r] = 0.0;
      for (int k = 0; k < 4; ++k) view.modelview[c * 4 + r] += viewing[k * 4 + r] * frame[c * 4 + k];
    }
  view.viewHeight = height;
  view.tolerance = tolerance;
  return view;
}

// Edges run between grid points; the odd offsets keep every such line off
// these points.
std::vector<int> cellCover(const LodMesh& mesh, const TerrainGrid& grid, const std::vector<int>& chunks) {
  const int cellsI = grid.width() - 1;
  const double a = 0.0012345, b = 0.0007071;
  const double samples[4][2] = {{0.5 + a, 0.25 + b}, {0.75 + b, 0.5 + a}, {0.5 - a, 0.75 - b}, {0.25 - b, 0.5 - a}};
  std::vector<int> cover(static_cast<std::size_t>(cellsI) * (grid.height() - 1) * 4, 0);
  for (int k : chunks) {
    const LodChunk& c = mesh.chunks[k];
    const LodChunkGeometry geometry = lodChunkGeometry(mesh, grid, k);
    // Stops at surfaceIndices, so indices past the surface's own are not counted.
    for (std::uint32_t t = 0; t + 2 < geometry.surfaceIndices; t += 3) {
      const LodVertex* v[3] = {&geometry.vertices[geometry.indices[t]], &geometry.vertices[geometry.indices[t + 1]],
                               &geometry.vertices[geometry.indices[t + 2]]};
      const int lowX = std::min({v[0]->x, v[1]->x, v[2]->x}), highX = std::max({v[0]->x, v[1]->x, v[2]->x});
      const int lowY = std::min({v[0]->y, v[1]->y, v[2]->y}), highY = std::max({v[0]->y, v[1]->y, v[2]->y});
      // The high bounds are exclusive because cells lie between points: corners at x 4 and 8 span
      // cells 4 to 7.
      for (int y = lowY; y < highY; ++y)
        for (int x = lowX; x < highX; ++x)
          for (int s = 0; s < 4; ++s) {
            const double px = x + samples[s][0], py = y + samples[s][1];
            bool inside = true;
            for (int e = 0; e < 3; ++e) {
              const LodVertex& a = *v[e];
              const LodVertex& b = *v[(e + 1) % 3];
              // Positive on all three edges means inside a counterclockwise triangle; one wound
              // the other way counts nowhere. Triangle (0,0), (1,0), (0,1) takes samples 0 and 3
              // of its cell.
              inside = inside && (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x) > 0.0;
            }
            // Vertices are relative to the chunk, so its origin is added to find the grid cell.
            if (inside) ++cover[(static_cast<std::size_t>(c.y0 + y) * cellsI + c.x0 + x) * 4 + s];
          }
    }
  }
  return cover;
}
