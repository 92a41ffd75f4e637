#pragma once

#include <memory>
#include <string>
#include <vector>

#include "terrain/export/export_scale.h"
#include "terrain/export/simplified_mesh.h"
#include "terrain/grid/terrain_grid.h"

struct aiScene;

// A grid's surface as the exporters take it: one mesh of triangles wound
// counter-clockwise seen from above (normals up), its vertices placed by
// the export's scale in the map's frame (x east, y north, z up), with the
// grid's normals and texture coordinates (the texture stretched once over
// the grid, its top row along the grid's first row), under one root node
// and with one material (see setMaterial). Throws std::bad_alloc when the
// memory cannot be had.

// The faces' indices lie in one block, held by the first face, rather than
// in an allocation a face: 28 bytes a triangle instead of 48. The deleter
// has the other faces let go of theirs before the scene goes.
struct TerrainSceneDeleter {
  void operator()(aiScene* scene) const;
};
using TerrainScenePtr = std::unique_ptr<aiScene, TerrainSceneDeleter>;

// Every grid point, every cell split along the diagonal the viewer draws.
TerrainScenePtr wholeGridScene(const TerrainGrid& grid, const ExportScale& scale, unsigned threads);
// The points and triangles of a simplified grid.
TerrainScenePtr simplifiedScene(const TerrainGrid& grid, const SimplifiedMesh& mesh, const ExportScale& scale,
                                unsigned threads);

// The material: the texture at path (a file name, or "*0" for the scene's
// embedded texture) over white, or with an empty path the terrain's plain
// colour.
void setMaterial(aiScene& scene, const std::string& texturePath);
// Embeds an encoded picture (PNG bytes) as the scene's texture "*0".
void embedTexture(aiScene& scene, const std::vector<unsigned char>& bytes);
// Turns the scene so that its up is +y, glTF's convention, and the map's
// north -z.
void turnUpToY(aiScene& scene);

// The terrain's plain colour, that of the lit view.
constexpr float kTerrainColour[3] = {0.912f, 0.717f, 0.505f};
