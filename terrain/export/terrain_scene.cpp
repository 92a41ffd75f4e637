/*
 * Builds Assimp scenes of a single terrain mesh, from a whole grid or a simplified one, and adds
 * material, embedded texture and orientation. Both builders have emptyScene allocate the arrays
 * first, so their parallel loops can fill separate vertices and faces without locks. VertexMaker
 * gives both the same rules for positions, normals and texture coordinates, and setFace settles
 * the winding. The faces' indices share one block, so a scene must be freed through
 * TerrainSceneDeleter.
 */
#include "terrain/export/terrain_scene.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "terrain/work/parallel_for.h"

namespace {

// One mesh of vertexCount vertices and faceCount triangles with normals and
// two-component texture coordinates, under the root node; the triangles'
// indices in one block.
TerrainScenePtr emptyScene(std::size_t vertexCount, std::size_t faceCount) {
  TerrainScenePtr scene(new aiScene);
  scene->mRootNode = new aiNode("terrain");
  scene->mRootNode->mMeshes = new unsigned int[1]{0};
  scene->mRootNode->mNumMeshes = 1;
  scene->mMeshes = new aiMesh* [1] { new aiMesh };
  scene->mNumMeshes = 1;
  aiMesh& mesh = *scene->mMeshes[0];
  mesh.mName = "terrain";
  mesh.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh.mNumVertices = static_cast<unsigned int>(vertexCount);
  mesh.mVertices = new aiVector3D[vertexCount];
  mesh.mNormals = new aiVector3D[vertexCount];
  mesh.mTextureCoords[0] = new aiVector3D[vertexCount];
  mesh.mNumUVComponents[0] = 2;
  mesh.mNumFaces = static_cast<unsigned int>(faceCount);
  mesh.mFaces = new aiFace[faceCount];
  if (faceCount == 0) return scene;
  // Should this allocation throw, the faces still hold null pointers and the deleter can free the
  // half-built scene.
  auto* indices = new unsigned int[3 * faceCount];
  for (std::size_t f = 0; f < faceCount; ++f) {
    mesh.mFaces[f].mNumIndices = 3;
    // Face 2 points at indices 6 to 8. Face 0 holds the address new[] returned, the only one
    // delete[] accepts.
    mesh.mFaces[f].mIndices = indices + 3 * f;
  }
  return scene;
}

// Places vertices and their normals and texture coordinates.
class VertexMaker {
 public:
  VertexMaker(const TerrainGrid& grid, const ExportScale& scale) : grid_(grid), scale_(scale) {}

  // Writes slot k alone, so calls for different k can run at once. The level is passed in because
  // a simplified point may lie between the grid's levels; the normal comes from the grid itself.
  void make(aiMesh& mesh, std::size_t k, int i, int j, double level) const {
    mesh.mVertices[k] = aiVector3D(static_cast<float>(i * scale_.xStep), static_cast<float>(j * scale_.yStep),
                                   static_cast<float>(level * scale_.zPerLevel + scale_.zBase));
    mesh.mNormals[k] = normal(i, j);
    // v falls as rows advance, putting row 0 at v = 1: on a 5 x 5 grid, point (1, 1) gets (0.25,
    // 0.75). A width or height of 1 would divide by zero.
    mesh.mTextureCoords[0][k] = aiVector3D(static_cast<float>(i) / (grid_.width() - 1),
                                           1.0f - static_cast<float>(j) / (grid_.height() - 1), 0.0f);
  }

  // Counter-clockwise from above when the map keeps the grid's turn.
  bool keepsTurn() const { return scale_.xStep * scale_.yStep > 0.0; }

 private:
  // The surface's normal from the slopes across the point's neighbours.
  aiVector3D normal(int i, int j) const {
    // Inside the grid the neighbours are two steps apart; at a border the clamp leaves a one-sided
    // difference over one step.
    const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, grid_.width() - 1);
    const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, grid_.height() - 1);
    // The signed step makes this a slope in the map's frame: levels 10 and 14 two columns apart,
    // with zPerLevel 0.5 and xStep -1, give 4 * 0.5 / -2 = -1.
    const double dx = (grid_.level(i1, j) - grid_.level(i0, j)) * scale_.zPerLevel / ((i1 - i0) * scale_.xStep);
    const double dy = (grid_.level(i, j1) - grid_.level(i, j0)) * scale_.zPerLevel / ((j1 - j0) * scale_.yStep);
    const double length = std::sqrt(dx * dx + dy * dy + 1.0);
    // A surface z = f(x, y) has the upward normal (-dx, -dy, 1), so z stays positive whichever way
    // the steps run.
    return aiVector3D(static_cast<float>(-dx / length), static_cast<float>(-dy / length),
                      static_cast<float>(1.0 / length));
  }

  const TerrainGrid& grid_;
  const ExportScale& scale_;
};

// Swapping b and c reverses the winding, which is needed when just one axis is mirrored, as with
// xStep 1 and yStep -1; two mirrored axes cancel out.
void setFace(aiFace& face, unsigned int a, unsigned int b, unsigned int c, bool keepTurn) {
  face.mIndices[0] = a;
  face.mIndices[1] = keepTurn ? b : c;
  face.mIndices[2] = keepTurn ? c : b;
}

}  // namespace

// aiMesh's destructor has each face delete its own indices, so the pointers into the middle of the
// block are cleared first.
void TerrainSceneDeleter::operator()(aiScene* scene) const {
  aiMesh* mesh = scene && scene->mNumMeshes > 0 && scene->mMeshes ? scene->mMeshes[0] : nullptr;
  // mFaces can be null with mNumFaces already set, when an allocation in emptyScene threw.
  if (mesh && mesh->mFaces)
    for (unsigned int f = 1; f < mesh->mNumFaces; ++f) mesh->mFaces[f].mIndices = nullptr;
  // The first face frees the block.
  delete scene;
}

TerrainScenePtr wholeGridScene(const TerrainGrid& grid, const ExportScale& scale, unsigned threads) {
  const int w = grid.width(), h = grid.height();
  const std::size_t cellsPerRow = static_cast<std::size_t>(w - 1);
  TerrainScenePtr scene = emptyScene(static_cast<std::size_t>(w) * h, 2 * cellsPerRow * (h - 1));
  aiMesh& mesh = *scene->mMeshes[0];
  const VertexMaker maker(grid, scale);
  const bool keep = maker.keepsTurn();
  // A row fills its own w vertices and 2 * (w - 1) faces and no others, so rows can run in any
  // order.
  parallelFor(static_cast<std::size_t>(h), threads, [&](std::size_t row) {
    const int j = static_cast<int>(row);
    for (int i = 0; i < w; ++i) maker.make(mesh, row * w + i, i, j, grid.level(i, j));
    if (j == h - 1) return;
    // The viewer's split: from (i + 1, j) to (i, j + 1).
    for (int i = 0; i + 1 < w; ++i) {
      // With w = 3, the first cell has p = 0 and below = 3 and gives the triangles (0, 1, 3) and
      // (1, 4, 3) before any swap.
      const unsigned int p = static_cast<unsigned int>(row * w + i), below = p + static_cast<unsigned int>(w);
      aiFace* faces = &mesh.mFaces[2 * (row * cellsPerRow + i)];
      setFace(faces[0], p, p + 1, below, keep);
      setFace(faces[1], p + 1, below + 1, below, keep);
    }
  });
  return scene;
}

TerrainScenePtr simplifiedScene(const TerrainGrid& grid, const SimplifiedMesh& simplified,
                                const ExportScale& scale, unsigned threads) {
  TerrainScenePtr scene = emptyScene(simplified.points.size(), simplified.triangles.size() / 3);
  aiMesh& mesh = *scene->mMeshes[0];
  const VertexMaker maker(grid, scale);
  const bool keep = maker.keepsTurn();
  parallelFor(simplified.points.size(), threads, [&](std::size_t k) {
    const MeshPoint& p = simplified.points[k];
    maker.make(mesh, k, p.i, p.j, p.level);
  });
  parallelFor(mesh.mNumFaces, threads, [&](std::size_t f) {
    const std::uint32_t* t = &simplified.triangles[3 * f];
    setFace(mesh.mFaces[f], t[0], t[1], t[2], keep);
  });
  return scene;
}

void setMaterial(aiScene& scene, const std::string& texturePath) {
  auto* material = new aiMaterial;
  // The mesh keeps its default material index of 0, which is this entry.
  scene.mMaterials = new aiMaterial* [1] { material };
  scene.mNumMaterials = 1;
  const aiString name("terrain");
  material->AddProperty(&name, AI_MATKEY_NAME);
  const bool textured = !texturePath.empty();
  // White leaves the picture's colours unchanged where a renderer multiplies the two, as glTF
  // does.
  const aiColor4D colour = textured ? aiColor4D(1.0f, 1.0f, 1.0f, 1.0f)
                                    : aiColor4D(kTerrainColour[0], kTerrainColour[1], kTerrainColour[2], 1.0f);
  material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
  material->AddProperty(&colour, 1, AI_MATKEY_BASE_COLOR);
  if (!textured) return;
  const aiString path(texturePath);
  material->AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(0));
}

void embedTexture(aiScene& scene, const std::vector<unsigned char>& bytes) {
  auto* texture = new aiTexture;
  scene.mTextures = new aiTexture* [1] { texture };
  scene.mNumTextures = 1;
  // A compressed picture: its byte count in mWidth, no height.
  texture->mWidth = static_cast<unsigned int>(bytes.size());
  texture->mHeight = 0;
  // Rounded up to whole 4-byte texels: 10 bytes take (10 + 3) / 4 = 3.
  texture->pcData = new aiTexel[(bytes.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
  std::memcpy(texture->pcData, bytes.data(), bytes.size());
  std::strncpy(texture->achFormatHint, "png", HINTMAXTEXTURELEN - 1);
}

// Only the root node's matrix changes; the vertices and normals keep their z-up values. A point at
// (0, 0, 5) comes out at (0, 5, 0).
void turnUpToY(aiScene& scene) {
  // (x, y, z) to (x, z, -y): a quarter turn about x.
  scene.mRootNode->mTransformation = aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
}
