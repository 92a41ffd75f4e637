/*
 * Runs a mesh export from the file name to the finished files. exportMesh picks the format, checks
 * the grid and the bound, derives the scale, has buildScene make the mesh and hands it to
 * writeScene, which adds the material and writes the files. Reasons travel back as short texts,
 * which failure wraps into the full message. The cancel flag is asked before a null scene or a
 * failed write is explained, so a cancelled export says so instead of naming another cause.
 */
#include "terrain/export/mesh_export.h"

#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "terrain/export/export_scale.h"
#include "terrain/export/mesh_files.h"
#include "terrain/export/mesh_format.h"
#include "terrain/export/png_bytes.h"
#include "terrain/export/terrain_scene.h"
#include "terrain/work/memory_budget.h"

namespace {

// Only a dot after the last slash starts an extension: "a.b/c" stays whole, while "a.b/c.obj"
// gives "a.b/c".
std::string stem(const std::string& path) {
  const std::size_t dot = path.rfind('.'), slash = path.rfind('/');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Bytes an export takes at its peak per vertex of the mesh (with its two
// triangles), as measured at 2048 x 2048 with some room over: the scene,
// the exporter's copy of it and what the exporter builds from that.
double peakBytesPerVertex(MeshFormat format) {
  switch (format) {
    case MeshFormat::kGlb:
      return 890.0;
    case MeshFormat::kObj:
      return 925.0;
    case MeshFormat::kStl:
    case MeshFormat::kUnknown:
      break;
  }
  return 440.0;
}

// Empty when a mesh of that many vertices can be written on this machine,
// else why not: one the machine's memory cannot hold is refused before any
// of it is made, rather than the process being ended for want of memory.
std::string tooLarge(std::size_t vertices, MeshFormat format) {
  const double needed = peakBytesPerVertex(format) * static_cast<double>(vertices);
  const double physical = static_cast<double>(physicalMemoryBytes());
  // A memory size of 0 or less refuses nothing. As an example of the need, 4096 x 4096 vertices as
  // GLB take 890 * 16777216 bytes, about 13.9 GiB.
  if (physical <= 0.0 || needed <= physical) return std::string();
  char text[200];
  std::snprintf(text, sizeof text,
                "a mesh of %zu vertices needs about %.0f GiB of memory and this machine has %.0f GiB; "
                "export it simplified, with a height error",
                vertices, needed / 1073741824.0, physical / 1073741824.0);
  return text;
}

const char* const kCancelled = "the export was cancelled";

bool cancelled(const MeshExportOptions& options) { return options.cancel && options.cancel->load(); }

void report(const MeshExportOptions& options, const char* step, double done) {
  if (options.progress) options.progress(step, done);
}

// The grid's mesh: every point, or simplified to the bound.
TerrainScenePtr buildScene(const TerrainGrid& grid, const ExportScale& scale, MeshFormat format,
                                    const MeshExportOptions& options, std::string& why) {
  if (options.maxError < 0.0) {
    // The vertex count is known up front here, so memory is checked before any work. The cast
    // widens the product before it can overflow int.
    why = tooLarge(static_cast<std::size_t>(grid.width()) * grid.height(), format);
    if (!why.empty()) return nullptr;
    report(options, "Building the mesh", 0.0);
    return wholeGridScene(grid, scale, options.threads);
  }
  const double heightError = gridHeightError(grid, scale, options.maxError);
  // Only NaN stops here; an infinite bound, from heights that do not vary, goes on to the
  // simplifier.
  if (std::isnan(heightError)) {
    why = "the grid has no height scale";
    return nullptr;
  }
  // How many points remain is known only afterwards, so this path checks memory later. Simplifying
  // fills the first half of the progress: its 0.6 is reported as 0.3.
  const SimplifiedMesh mesh = simplifyGrid(grid, heightError, options.threads, [&](const char* step, double done) {
    report(options, step, 0.5 * done);
  });
  if (cancelled(options)) return nullptr;
  why = tooLarge(mesh.points.size(), format);
  if (!why.empty()) return nullptr;
  report(options, "Building the mesh", 0.5);
  return simplifiedScene(grid, mesh, scale, options.threads);
}

// Gives the scene its material and writes its files.
bool writeScene(aiScene& scene, const TerrainGrid& grid, const std::string& path, MeshFormat format,
                const MeshExportOptions& options, std::string* reason) {
  const Image* texture = format == MeshFormat::kStl ? nullptr : grid.texture();
  if (format == MeshFormat::kGlb) {
    // glTF has y up while the scene is built with z up; OBJ and STL keep z up.
    turnUpToY(scene);
    if (texture) {
      report(options, "Encoding the texture", 0.7);
      std::vector<unsigned char> bytes;
      if (!encodePng(*texture, path, bytes, reason)) return false;
      embedTexture(scene, bytes);
    }
    // "*0" is Assimp's name for the scene's first embedded texture. The OBJ branch gives a bare
    // file name instead, as the picture lies in the same folder as the .mtl.
    setMaterial(scene, texture ? "*0" : "");
  } else {
    setMaterial(scene, texture ? baseName(objTexturePath(path)) : "");
  }
  report(options, "Writing the file", 0.8);
  // The order counts: index 0 is the scene, 1 the .mtl and 2 the texture, which the writer below
  // relies on.
  std::vector<std::string> targets{path};
  if (format == MeshFormat::kObj) targets.push_back(objMaterialPath(path));
  if (format == MeshFormat::kObj && texture) targets.push_back(objTexturePath(path));
  const char* id = meshFormatId(format);
  return replaceFiles(targets, [&](const std::vector<std::string>& temporaries, std::string* why) {
    // There are three targets only for a textured OBJ, so texture is not null here.
    if (targets.size() == 3 && !writePngFile(*texture, temporaries[2], why)) return false;
    // The exporter may open the scene and its .mtl but not the PNG, which is already written; for
    // GLB and STL one target is left.
    const std::vector<std::string> sceneTargets(targets.begin(), targets.begin() + std::min<std::size_t>(2, targets.size()));
    if (!exportScene(scene, id, sceneTargets, temporaries, why, options.cancel)) return false;
    // Cancelled after the last write: the files do not take their names.
    if (!cancelled(options)) return true;
    if (why) *why = kCancelled;
    return false;
  }, reason);
}

MeshExportResult failure(const std::string& path, const std::string& reason) {
  MeshExportResult result;
  result.message = "Could not export the mesh to \"" + path + "\": " + (reason.empty() ? "the write failed" : reason) + ".";
  return result;
}

}  // namespace

std::string objTexturePath(const std::string& objPath) { return stem(objPath) + "_texture.png"; }
std::string objMaterialPath(const std::string& objPath) { return stem(objPath) + ".mtl"; }

MeshExportResult exportMesh(const TerrainGrid& grid, const std::string& path, const MeshExportOptions& options) {
  const MeshFormat format = meshFormatFromFileName(path);
  if (format == MeshFormat::kUnknown) return failure(path, "the name must end in .glb, .obj or .stl");
  if (!grid.hasCells()) return failure(path, "the terrain has no cells");
  // NaN compares false with 0, so it reaches isfinite and is refused, while a negative bound skips
  // that test.
  if (!(options.maxError < 0.0) && !std::isfinite(options.maxError))
    return failure(path, "the height error must be a number of 0 or more");
  try {
    std::string reason;
    const ExportScale scale = exportScaleFor(grid, options.trueScale);
    TerrainScenePtr scene = buildScene(grid, scale, format, options, reason);
    // Asked before the null test, since a cancelled simplification also returns null and sets no
    // reason.
    if (cancelled(options)) return failure(path, kCancelled);
    if (!scene) return failure(path, reason);
    if (!writeScene(*scene, grid, path, format, options, &reason))
      return failure(path, cancelled(options) ? kCancelled : reason);
    MeshExportResult result;
    result.written = true;
    result.vertices = scene->mMeshes[0]->mNumVertices;
    result.triangles = scene->mMeshes[0]->mNumFaces;
    report(options, "Done", 1.0);
    return result;
  } catch (const std::bad_alloc&) {
    return failure(path, "there is not enough memory");
  } catch (const std::exception& error) {
    return failure(path, error.what());
  }
}
