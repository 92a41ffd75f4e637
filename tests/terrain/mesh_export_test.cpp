// Mesh exports read back by independent readers: assimp's importer for
// every format, admesh for STL, the image readers for an OBJ's texture.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "temp_folder.h"
#include "test_data.h"
#include "imageio/image_format.h"
#include "terrain/export/mesh_export.h"
#include "terrain/files/terrain_files.h"
#include "terrain/grid/vertical_scale.h"

namespace {

using testsupport::quote;

// Where the grid's points must land: x = i * xStep, y = j * yStep and the
// height of each point, worked out from the viewer's documented scales.
struct Expected {
  // Signed distance between columns, so dividing a vertex's x by it gives the column back.
  double xStep = 0.0;
  // Negative in both builders below because rows run south while y grows north; dividing a
  // southern (negative) y by it gives a row of 0 or more.
  double yStep = 0.0;
  // The builders capture the grid by reference here, so an Expected must not outlive the grid it
  // was made from.
  std::function<double(int i, int j)> z;
};

// Levels that tell east from west and north from south.
int roughLevel(int i, int j) { return (i * 7 + j * j * 3) % 256; }
// Long gentle waves.
int smoothLevel(int i, int j) { return static_cast<int>(128.0 + 100.0 * std::sin(i / 300.0) * std::cos(j / 15.0)); }

// A picture grid, and a texture of 3 x 2 distinct colours when asked for.
std::unique_ptr<TerrainGrid> pictureGrid(int w, int h, bool textured, int (*level)(int, int) = roughLevel) {
  // The level function must stay within 0 to 255, as each level is stored in one byte: roughLevel
  // takes a remainder of 256, and smoothLevel keeps to 128 plus or minus 100.
  std::unique_ptr<Image> picture = Image::create(w, h, 1);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) picture->pixels[j * w + i] = static_cast<unsigned char>(level(i, j));
  std::unique_ptr<Image> texture;
  if (textured) {
    texture = Image::create(3, 2, 3);
    // Steps of 40 modulo 256 repeat only after 32 bytes, so the 18 bytes of a 3 x 2 RGB picture
    // all differ (5, 45, 85 and so on, with byte 7 wrapping from 285 to 29). A swapped channel,
    // row or column therefore shows up in a comparison.
    for (std::size_t k = 0; k < texture->size(); ++k) texture->pixels[k] = static_cast<unsigned char>(40 * k + 5);
  }
  auto grid = std::make_unique<TerrainGrid>();
  grid->replace(GridHeights(std::move(picture)), std::move(texture));
  setGridScale(*grid, true, 1.0);
  return grid;
}

// An empty texture name gives a grid without a texture. The scale is set only when heights were
// read, so an unreadable file comes back as a grid without heights, for the caller's own checks to
// catch.
std::unique_ptr<TerrainGrid> fileGrid(const std::string& heights, const std::string& texture = "") {
  auto grid = std::make_unique<TerrainGrid>();
  grid->replace(readHeights(heights.c_str()), texture.empty() ? nullptr : readPicture(texture.c_str()));
  if (grid->hasHeights()) setGridScale(*grid, true, 1.0);
  return grid;
}

// The fixed scale: 4096 / width * 60 units apart, 36.0144 units a level
// above 284; rows run south.
Expected fixedScale(const TerrainGrid& grid) {
  Expected e;
  // The width alone sets the spacing of both axes, so cells are square whatever the height. A grid
  // 32 points wide has points 4096 / 32 * 60 = 7680 units apart.
  e.xStep = 4096.0 / grid.width() * 60.0;
  e.yStep = -e.xStep;
  // Level 200 lands at 200 * 36.0144 + 284 = 7486.88 units.
  e.z = [&grid](int i, int j) { return grid.level(i, j) * 36.0144 + 284.0; };
  return e;
}

// True metres: the cells' ground size, the file's metres.
Expected trueMetres(const TerrainGrid& grid) {
  // The georeference is dereferenced unchecked, so only grids that carry one may come here; the
  // tests choose this function by their case's metres flag.
  const Georeference& place = *grid.heights().georeference();
  Expected e;
  e.xStep = place.columnMetres;
  e.yStep = -place.rowMetres;
  e.z = [&grid](int i, int j) { return grid.metresAt(grid.level(i, j)); };
  return e;
}

// A mesh as the importer read it, copied out of assimp's scene: the scene belongs to the Importer
// and goes away with it when importMesh returns. The vertices are the mesh's own coordinates,
// before the root node's transformation.
struct Imported {
  std::vector<aiVector3D> vertices;
  std::vector<aiVector3D> uvs;
  std::vector<std::array<unsigned, 3>> faces;
  aiMatrix4x4 root;
  std::string texturePath;
  unsigned embeddedTextures = 0;
  std::string embeddedHint;
};

// Reads a file back as exactly one mesh. On failure the test is marked failed and an empty or
// partly filled result is returned, so callers that index into the vertices check them first.
Imported importMesh(const std::string& path) {
  Assimp::Importer importer;
  // Joining identical vertices makes neighbouring faces share indices. Counting the uses of an
  // edge depends on that, and so do the comparisons of vertex counts with the grid's points.
  const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
  Imported out;
  EXPECT_TRUE(scene && scene->mNumMeshes == 1) << path << ": " << importer.GetErrorString();
  if (!scene || scene->mNumMeshes != 1) return out;
  const aiMesh& mesh = *scene->mMeshes[0];
  out.vertices.assign(mesh.mVertices, mesh.mVertices + mesh.mNumVertices);
  // Assimp leaves this pointer null when the mesh has no texture coordinates; uvs then stays
  // empty.
  if (mesh.mTextureCoords[0]) out.uvs.assign(mesh.mTextureCoords[0], mesh.mTextureCoords[0] + mesh.mNumVertices);
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    // Triangulation is not among the import flags, so a face written with more than three corners
    // is noticed here instead of being split silently.
    EXPECT_EQ(mesh.mFaces[f].mNumIndices, 3u);
    out.faces.push_back({mesh.mFaces[f].mIndices[0], mesh.mFaces[f].mIndices[1], mesh.mFaces[f].mIndices[2]});
  }
  out.root = scene->mRootNode->mTransformation;
  aiString texture;
  if (scene->mNumMaterials && scene->mMaterials[mesh.mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &texture) ==
                                  aiReturn_SUCCESS)
    out.texturePath = texture.C_Str();
  out.embeddedTextures = scene->mNumTextures;
  if (scene->mNumTextures) out.embeddedHint = scene->mTextures[0]->achFormatHint;
  return out;
}

// The grid point a vertex stands on, or (-1, -1) when it stands on none.
std::pair<int, int> gridPointOf(const aiVector3D& v, const Expected& e) {
  // The distance to the nearest whole column and row is measured in cells, so the tolerance
  // follows the spacing: at 7680 units a cell, a vertex may be 7.68 units off. The point returned
  // can still lie outside the grid, since its size is not known here; expectOnGrid checks that
  // range.
  const double fi = v.x / e.xStep, fj = v.y / e.yStep;
  const int i = static_cast<int>(std::lround(fi)), j = static_cast<int>(std::lround(fj));
  if (std::fabs(fi - i) > 1e-3 || std::fabs(fj - j) > 1e-3) return {-1, -1};
  return {i, j};
}

// Every vertex stands on a grid point at its height, and every face is wound
// counter-clockwise seen from above.
void expectOnGrid(const Imported& mesh, const TerrainGrid& grid, const Expected& e, double tolerance) {
  // Faults are counted and reported once per kind, so a mirrored mesh gives one message and not
  // one for every vertex.
  int misplaced = 0, wrongHeight = 0, downward = 0;
  for (const aiVector3D& v : mesh.vertices) {
    const auto [i, j] = gridPointOf(v, e);
    if (i < 0 || j < 0 || i >= grid.width() || j >= grid.height()) {
      ++misplaced;
      // Without a valid point there is no height to compare, and e.z would read a level outside
      // the grid.
      continue;
    }
    if (std::fabs(v.z - e.z(i, j)) > tolerance) ++wrongHeight;
  }
  for (const auto& f : mesh.faces) {
    const aiVector3D a = mesh.vertices[f[0]], b = mesh.vertices[f[1]], c = mesh.vertices[f[2]];
    // The z part of the cross product of two edges is positive for a counter-clockwise face when x
    // runs east and y north. A face with no area seen from above gives 0 and is counted too.
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0.0f) ++downward;
  }
  EXPECT_EQ(misplaced, 0) << "vertices off the grid (mirrored or shifted)";
  EXPECT_EQ(wrongHeight, 0) << "vertices at the wrong height";
  EXPECT_EQ(downward, 0) << "faces not counter-clockwise from above";
}

// The faces cover the grid once, with no crack: their areas in cells add up
// to the grid's, and every edge is shared by two faces but on the border.
void expectCoversGridOnce(const Imported& mesh, const TerrainGrid& grid, const Expected& e) {
  // Area and edges are both needed. Where a long edge meets two shorter ones at a vertex in its
  // middle, the areas still add up, but the three edges are each used by one face only, which the
  // edge count reports.
  double cells = 0.0;
  std::map<std::pair<unsigned, unsigned>, int> edges;
  for (const auto& f : mesh.faces) {
    const aiVector3D a = mesh.vertices[f[0]], b = mesh.vertices[f[1]], c = mesh.vertices[f[2]];
    // Dividing by the area of a cell makes the sum independent of the scale; the absolute value is
    // needed because yStep is negative. Each triangle of an unsimplified grid adds 0.5, so a 9 x 6
    // grid's 80 triangles make 40 cells.
    cells += 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / std::fabs(e.xStep * e.yStep);
    // Neighbouring faces run along a shared edge in opposite directions, so its ends are ordered
    // first: 2-7 and 7-2 count as the same edge.
    for (int k = 0; k < 3; ++k) ++edges[std::minmax(f[k], f[(k + 1) % 3])];
  }
  EXPECT_NEAR(cells, static_cast<double>(grid.width() - 1) * (grid.height() - 1), 1e-3 * grid.width());
  int inner = 0, crowded = 0;
  for (const auto& [edge, uses] : edges) {
    const auto p = gridPointOf(mesh.vertices[edge.first], e), q = gridPointOf(mesh.vertices[edge.second], e);
    // Both ends must lie on the same outer column or row. An edge that cuts a corner from one side
    // of the grid to another touches the border twice but is still an inner edge.
    const bool border = (p.first == q.first && (p.first == 0 || p.first == grid.width() - 1)) ||
                        (p.second == q.second && (p.second == 0 || p.second == grid.height() - 1));
    if (uses == 1 && !border) ++inner;
    if (uses > 2) ++crowded;
  }
  EXPECT_EQ(inner, 0) << "edges inside the grid with one face: cracks";
  EXPECT_EQ(crowded, 0) << "edges with more than two faces";
}

// No grid point lies further from the surface along z than bound: each
// face's grid points against its plane.
void expectWithin(const Imported& mesh, const TerrainGrid& grid, const Expected& e, double bound) {
  // Every face is laid back onto the grid, and the height of its plane is compared with the true
  // height at each grid point it covers, including the points that simplification dropped.
  double worst = 0.0;
  for (const auto& f : mesh.faces) {
    double gi[3], gj[3], z[3];
    for (int k = 0; k < 3; ++k) {
      gi[k] = mesh.vertices[f[k]].x / e.xStep;
      gj[k] = mesh.vertices[f[k]].y / e.yStep;
      z[k] = mesh.vertices[f[k]].z;
    }
    // Twice the face's signed area in cells. It divides u and v below, where its sign cancels out,
    // so the winding does not matter.
    const double d = (gi[1] - gi[0]) * (gj[2] - gj[0]) - (gi[2] - gi[0]) * (gj[1] - gj[0]);
    for (int j = static_cast<int>(std::floor(*std::min_element(gj, gj + 3))); j <= *std::max_element(gj, gj + 3); ++j)
      for (int i = static_cast<int>(std::floor(*std::min_element(gi, gi + 3))); i <= *std::max_element(gi, gi + 3); ++i) {
        // u and v say how far the point lies along the edges from corner 0 to corners 1 and 2. For
        // corners (0,0), (2,0) and (0,2), d is 4 and the point (1,1) gets u = v = 0.5, just on the
        // far edge.
        const double u = ((i - gi[0]) * (gj[2] - gj[0]) - (gi[2] - gi[0]) * (j - gj[0])) / d;
        const double v = ((gi[1] - gi[0]) * (j - gj[0]) - (i - gi[0]) * (gj[1] - gj[0])) / d;
        // The small margin keeps points lying on an edge or corner, which rounding could otherwise
        // put outside both neighbouring faces. The range check must come before e.z reads the
        // level.
        if (u < -1e-6 || v < -1e-6 || u + v > 1.0 + 1e-6 || i < 0 || j < 0 || i >= grid.width() || j >= grid.height())
          continue;
        worst = std::max(worst, std::fabs(z[0] + u * (z[1] - z[0]) + v * (z[2] - z[0]) - e.z(i, j)));
      }
  }
  // The slack covers the rounding of the stored coordinates: a bound of 20 allows 20.003, and a
  // bound of 0 still allows 0.001.
  EXPECT_LE(worst, bound * (1.0 + 1e-4) + 1e-3);
}

// What admesh reports about an STL file. The starting values of -1 cannot match a real count, so a
// figure that was never read fails its comparison.
struct AdmeshFigures {
  long facets = -1;
  // Facets of no area, and edges two facets run the same way (facets wound
  // against their neighbours).
  double degenerate = -1;
  double backwards = -1;
  double min[3] = {0, 0, 0};
  double max[3] = {0, 0, 0};
};

// The number after `label` in admesh's report, or NaN.
double figureAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  // Skips whatever punctuation and spaces follow the label and starts at the first digit or minus
  // sign, so only the first number after the label is read.
  std::size_t start = text.find_first_of("-0123456789", at + label.size());
  return start == std::string::npos ? std::nan("") : std::strtod(text.c_str() + start, nullptr);
}

// Runs the tool and picks its figures out of the printed report. A label that is missing gives
// NaN, which fails both EXPECT_EQ and EXPECT_NEAR, so a report in another form cannot pass
// unnoticed.
AdmeshFigures admesh(const std::string& stl) {
  const std::string text = testsupport::commandOutput("admesh " + quote(stl) + " 2>&1");
  AdmeshFigures figures;
  const double facets = figureAfter(text, "Number of facets");
  // NaN has no value as a long, so facets keeps its -1 when the count was not found.
  if (!std::isnan(facets)) figures.facets = static_cast<long>(facets);
  figures.degenerate = figureAfter(text, "Degenerate facets");
  figures.backwards = figureAfter(text, "Backwards edges");
  const char* axes[3] = {"X", "Y", "Z"};
  for (int k = 0; k < 3; ++k) {
    figures.min[k] = figureAfter(text, std::string("Min ") + axes[k]);
    figures.max[k] = figureAfter(text, std::string("Max ") + axes[k]);
  }
  return figures;
}

// The default error of -1 asks for every grid point, while 0 already asks for a simplified mesh
// that may not deviate. A failed export marks the test as failed with the exporter's message, and
// the result is returned either way.
MeshExportResult exportTo(const TerrainGrid& grid, const std::string& path, double maxError = -1.0) {
  MeshExportOptions options;
  options.maxError = maxError;
  MeshExportResult result = exportMesh(grid, path, options);
  EXPECT_TRUE(result.written) << result.message;
  return result;
}

// One grid to export. It is built by a function so that each test gets its own, and no file is
// read before a test runs; metres tells whether true metres or the fixed scale is expected.
struct GridCase {
  const char* name;
  std::function<std::unique_ptr<TerrainGrid>()> make;
  bool metres;
};

const GridCase kGrids[] = {
    {"fixture", [] { return pictureGrid(9, 6, true); }, false},
    {"picture", [] { return fileGrid(testData("pngsuite/png/basn0g08.png")); }, false},
    {"elevation model",
     [] { return fileGrid(testData("terrain/dem/rainier_64_int16.tif"), testData("pngsuite/png/basn2c08.png")); }, true},
};

// The exporter's own counts, the counts read back, the position of each vertex and the covering of
// the grid must all agree. The 9 x 6 fixture gives 54 vertices and, with two triangles for each of
// its 40 cells, 80 triangles.
TEST(MeshExport, WholeGridsReadBackAtTheirPointsInEveryFormat) {
  for (const GridCase& c : kGrids) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TerrainGrid> grid = c.make();
    ASSERT_TRUE(grid->hasCells());
    // Must hold before trueMetres is called, which relies on the grid's georeference.
    ASSERT_EQ(hasTrueScale(*grid), c.metres);
    const Expected e = c.metres ? trueMetres(*grid) : fixedScale(*grid);
    const std::size_t points = static_cast<std::size_t>(grid->width()) * grid->height();
    const std::size_t cells = static_cast<std::size_t>(grid->width() - 1) * (grid->height() - 1);
    TempFolder folder;
    // The capital letters in the second name check that the format is chosen whatever the case of
    // the extension.
    for (const char* name : {"terrain.glb", "terrain.OBJ"}) {
      SCOPED_TRACE(name);
      const MeshExportResult result = exportTo(*grid, folder.path(name));
      EXPECT_EQ(result.vertices, points);
      EXPECT_EQ(result.triangles, 2 * cells);
      const Imported mesh = importMesh(folder.path(name));
      EXPECT_EQ(mesh.vertices.size(), points);
      EXPECT_EQ(mesh.faces.size(), 2 * cells);
      expectOnGrid(mesh, *grid, e, c.metres ? 0.01 : 0.001);
      expectCoversGridOnce(mesh, *grid, e);
    }
  }
}

TEST(MeshExport, StlReadsBackInAdmeshWithTheGridsBounds) {
  if (!testsupport::haveTool("admesh")) GTEST_SKIP() << "admesh is not installed";
  for (const GridCase& c : kGrids) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TerrainGrid> grid = c.make();
    const Expected e = c.metres ? trueMetres(*grid) : fixedScale(*grid);
    TempFolder folder;
    exportTo(*grid, folder.path("terrain.stl"));
    const AdmeshFigures figures = admesh(folder.path("terrain.stl"));
    EXPECT_EQ(figures.facets, 2L * (grid->width() - 1) * (grid->height() - 1));
    EXPECT_EQ(figures.degenerate, 0);
    EXPECT_EQ(figures.backwards, 0);
    // The range starts inside out, so the first point sets both ends.
    double low = 1e300, high = -1e300;
    for (int j = 0; j < grid->height(); ++j)
      for (int i = 0; i < grid->width(); ++i) {
        low = std::min(low, e.z(i, j));
        high = std::max(high, e.z(i, j));
      }
    // A thousandth of the highest height, but at least 0.001: about 2.5 m for a summit of 2529 m.
    const double tolerance = 1e-3 * std::max(1.0, std::fabs(high));
    EXPECT_NEAR(figures.min[0], 0.0, tolerance);
    EXPECT_NEAR(figures.max[0], (grid->width() - 1) * e.xStep, tolerance);
    // The smallest y belongs to the last row because yStep is negative; the first row lies at y =
    // 0, which is the maximum below.
    EXPECT_NEAR(figures.min[1], (grid->height() - 1) * e.yStep, tolerance);
    EXPECT_NEAR(figures.max[1], 0.0, tolerance);
    EXPECT_NEAR(figures.min[2], low, tolerance);
    EXPECT_NEAR(figures.max[2], high, tolerance);
    // The STL's own faces, through the other reader, stand on the grid too.
    const Imported mesh = importMesh(folder.path("terrain.stl"));
    expectOnGrid(mesh, *grid, e, c.metres ? 0.01 : 0.001);
  }
}

TEST(MeshExport, ElevationModelIsInTrueMetres) {
  const std::unique_ptr<TerrainGrid> grid = fileGrid(testData("terrain/dem/rainier_64_int16.tif"));
  TempFolder folder;
  exportTo(*grid, folder.path("rainier.glb"));
  const Imported mesh = importMesh(folder.path("rainier.glb"));
  ASSERT_FALSE(mesh.vertices.empty());
  aiVector3D low = mesh.vertices[0], high = low;
  for (const aiVector3D& v : mesh.vertices) {
    low = aiVector3D(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
    high = aiVector3D(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
  }
  // 64 samples of 3 arc-seconds at 46.8° N: about 63 * 63.9 m east-west and
  // 63 * 92.6 m north-south; the cut's heights run from 1060 m to 2529 m.
  EXPECT_NEAR(high.x - low.x, 63 * 63.9, 63 * 0.5);
  EXPECT_NEAR(high.y - low.y, 63 * 92.6, 63 * 0.5);
  EXPECT_NEAR(low.z, 1060.0, 1.0);
  EXPECT_NEAR(high.z, 2529.0, 1.0);
}

TEST(MeshExport, TexturesGoWithTheMesh) {
  const std::unique_ptr<TerrainGrid> grid = pictureGrid(9, 6, true);
  TempFolder folder;
  exportTo(*grid, folder.path("t.glb"));
  const Imported glb = importMesh(folder.path("t.glb"));
  EXPECT_EQ(glb.embeddedTextures, 1u);
  EXPECT_EQ(glb.embeddedHint, "png");
  // Assimp names an embedded texture by a star and its index, so this is the first picture inside
  // the file and not a path beside it.
  EXPECT_EQ(glb.texturePath, "*0");
  // glTF's up is y: the mesh is turned so, the map's north toward -z.
  const aiVector3D north = glb.root * aiVector3D(0, 1, 0), up = glb.root * aiVector3D(0, 0, 1);
  EXPECT_NEAR(north.z, -1.0f, 1e-6f);
  EXPECT_NEAR(up.y, 1.0f, 1e-6f);

  exportTo(*grid, folder.path("t.obj"));
  const Imported obj = importMesh(folder.path("t.obj"));
  EXPECT_EQ(obj.texturePath, "t_texture.png");
  // Only the OBJ needs companions, named after its own stem; the GLB carries its picture inside
  // and adds no second file.
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"t.glb", "t.mtl", "t.obj", "t_texture.png"}));
  const std::unique_ptr<Image> written = readImage(folder.path("t_texture.png").c_str());
  ASSERT_TRUE(written);
  // The sizes must match before the pixels are compared, since std::equal reads that many bytes
  // from both pictures.
  ASSERT_EQ(written->size(), grid->texture()->size());
  EXPECT_TRUE(std::equal(written->pixels, written->pixels + written->size(), grid->texture()->pixels));
  // The texture's top row lies along the grid's first row (v = 1 there).
  const Expected e = fixedScale(*grid);
  // One Expected serves both files: the GLB's turn to y-up sits in the root node, so its vertices
  // keep the same coordinates as the OBJ's.
  for (const Imported* mesh : {&glb, &obj}) {
    ASSERT_EQ(mesh->uvs.size(), mesh->vertices.size());
    for (std::size_t k = 0; k < mesh->vertices.size(); ++k) {
      const auto [i, j] = gridPointOf(mesh->vertices[k], e);
      // The 9 columns span 8 cells and the 6 rows span 5, so the first point has the coordinates
      // (0, 1) and the last one (1, 0).
      EXPECT_NEAR(mesh->uvs[k].x, i / 8.0, 1e-5);
      EXPECT_NEAR(mesh->uvs[k].y, 1.0 - j / 5.0, 1e-5);
    }
  }
}

// The OBJ still gets its material file, but no picture is written and the material names none.
TEST(MeshExport, UntexturedGridsCarryNoTexture) {
  const std::unique_ptr<TerrainGrid> grid = pictureGrid(5, 5, false);
  TempFolder folder;
  exportTo(*grid, folder.path("plain.glb"));
  exportTo(*grid, folder.path("plain.obj"));
  EXPECT_EQ(importMesh(folder.path("plain.glb")).embeddedTextures, 0u);
  EXPECT_EQ(importMesh(folder.path("plain.obj")).texturePath, "");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"plain.glb", "plain.mtl", "plain.obj"}));
}

TEST(MeshExport, SimplifiedMeshesKeepTheirBoundWithoutCracks) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TerrainGrid>()> make;
    double bound;
    bool metres;
  };
  const Case cases[] = {
      {"elevation model, 20 m", [] { return fileGrid(testData("terrain/dem/rainier_64_int16.tif")); }, 20.0, true},
      {"elevation model, 0 m", [] { return fileGrid(testData("terrain/dem/rainier_64_int16.tif")); }, 0.0, true},
      {"8-bit Rainier, 100 units",
       [] { return fileGrid(testData("terrain/rainier/rainier_1201_height.tif")); }, 100.0, false},
      // Wider than one tile of the simplification: the tiles must meet.
      {"two tiles", [] { return pictureGrid(4200, 40, false, smoothLevel); }, 50.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TerrainGrid> grid = c.make();
    ASSERT_TRUE(grid->hasCells());
    const Expected e = c.metres ? trueMetres(*grid) : fixedScale(*grid);
    TempFolder folder;
    const MeshExportResult result = exportTo(*grid, folder.path("simple.glb"), c.bound);
    const std::size_t points = static_cast<std::size_t>(grid->width()) * grid->height();
    // A bound of 0 may have to keep nearly every point, so only the looser bounds must drop more
    // than half.
    if (c.bound > 0.0) {
      EXPECT_LT(result.vertices, points / 2);
    }
    const Imported mesh = importMesh(folder.path("simple.glb"));
    // The importer has joined equal vertices, so equal counts mean that the exporter wrote no
    // point twice, not even where two tiles meet.
    EXPECT_EQ(mesh.vertices.size(), result.vertices);
    expectCoversGridOnce(mesh, *grid, e);
    expectWithin(mesh, *grid, e, c.bound);
  }
}

// Runs once for the whole grid and once simplified, since both ways must report their progress.
// The callback only records the steps, which are examined after exportMesh has returned.
TEST(MeshExport, ProgressRunsFromStartToDone) {
  const std::unique_ptr<TerrainGrid> grid = pictureGrid(40, 30, true);
  for (double bound : {-1.0, 5.0}) {
    TempFolder folder;
    std::vector<std::pair<std::string, double>> steps;
    MeshExportOptions options;
    options.maxError = bound;
    options.progress = [&steps](const char* step, double done) { steps.emplace_back(step, done); };
    ASSERT_TRUE(exportMesh(*grid, folder.path("p.glb"), options).written);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.back(), std::make_pair(std::string("Done"), 1.0));
    // Comparing with less-than lets neighbouring steps report the same fraction; only a step
    // backwards fails.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
}

}  // namespace
