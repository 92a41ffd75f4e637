#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "terrain/lod/lod_field.h"
#include "terrain/lod/lod_mesh.h"

// The build's geometry of one chunk, from its network to the mesh's arrays.
namespace lodbuild {

// A chunk's vertex while building: chunk-local grid units and world height.
struct BuildVertex {
  std::int16_t x, y;
  float z;
};

struct ChunkGeometry {
  std::vector<BuildVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::uint32_t surfaceIndices = 0;
  std::uint32_t triangles = 0;  // of a finest chunk, reckoned at the build
  std::uint32_t skirtSides[4] = {0, 0, 0, 0};
  double error = 0.0;
  float trueLow = 0.0f, trueHigh = 0.0f;  // heights of the grid points it covers
};

// Appends to out the surface of the chunk of `cells` cells at tile-local
// (x, y): its network simplified to the vertical error threshold, clipped
// to the grid.
void extractChunk(const TileField& f, int x, int y, int cells, double threshold, ChunkGeometry& out);

// Appends skirts below the chunk's edges that face other chunks: walls
// from each edge vertex down by depth[side] (left, right, bottom, top).
void addSkirts(ChunkGeometry& g, int cells, const double depth[4]);

// Sets chunk k's skirt depths from the errors of the chunks that can be
// drawn beside it; returns the deepest.
double chooseSkirtDepths(LodMesh& mesh, const std::vector<ChunkGeometry>& geometry, std::size_t k);

// The surface triangles of the finest chunk of `cells` cells at tile-local
// (x, y), reckoned from the points whose error exceeds flatness: a
// triangulation of a square with i points inside and b on its border has
// 2 i + b - 2 triangles.
std::uint32_t reckonFinestTriangles(const TileField& f, int x, int y, int cells, double flatness);

// Steps fine enough for heights from low to high.
void chooseSteps(double low, double high, LodChunk& c);

// Every chunk's geometry into the mesh's arrays in chunk order, each let
// go once stored; false (the mesh part stored) once *cancel is true.
bool storeChunks(std::vector<ChunkGeometry>& geometry, LodMesh& mesh, const std::atomic<bool>* cancel = nullptr);

}  // namespace lodbuild
