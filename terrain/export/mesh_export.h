#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "terrain/export/simplified_mesh.h"
#include "terrain/grid/terrain_grid.h"

// Writing a grid as a mesh file, its format chosen by the name's extension
// (mesh_format.h): binary glTF with the texture embedded, OBJ with its .mtl
// and the texture as NAME_texture.png beside it, or binary STL; untextured
// grids, and STL always, carry the plain colour or none.
struct MeshExportOptions {
  // Metres where the grid knows its true scale (see export_scale.h).
  bool trueScale = true;
  // The largest height error of a simplified mesh, in metres where the grid
  // knows them, else in the export's units; negative for every grid point.
  double maxError = -1.0;
  // Threads to use; 0 for every core.
  unsigned threads = 0;
  ExportProgress progress;
  // Set from another thread to stop the export: it ends at its next check
  // (between its steps and at each write), with nothing written.
  const std::atomic<bool>* cancel = nullptr;
};

struct MeshExportResult {
  bool written = false;
  // Why it was not: "Could not export the mesh to "NAME": REASON."
  std::string message;
  std::size_t vertices = 0;
  std::size_t triangles = 0;
};

// Writes the files whole or not at all (see replaceFiles); no exception
// leaves it.
MeshExportResult exportMesh(const TerrainGrid& grid, const std::string& path, const MeshExportOptions& options);

// The texture's file beside an OBJ: "dir/name.obj" gives "dir/name_texture.png".
std::string objTexturePath(const std::string& objPath);
// The material library beside an OBJ, as the exporter names it: "dir/name.mtl".
std::string objMaterialPath(const std::string& objPath);
