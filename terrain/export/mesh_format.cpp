/*
 * Maps a file name to a mesh format by its lower-cased extension, and a format to the id Assimp's
 * exporter is asked for.
 */
#include "terrain/export/mesh_format.h"

#include <cctype>

namespace {

std::string lowerExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.'), slash = name.rfind('/');
  // A dot before the last slash belongs to a folder: "v1.2/map" has no extension, while
  // "v1.2/map.GLB" gives "glb".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string extension = name.substr(dot + 1);
  // tolower is undefined for negative values, hence the unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

MeshFormat meshFormatFromFileName(const std::string& name) {
  const std::string extension = lowerExtension(name);
  if (extension == "glb") return MeshFormat::kGlb;
  if (extension == "obj") return MeshFormat::kObj;
  if (extension == "stl") return MeshFormat::kStl;
  return MeshFormat::kUnknown;
}

const char* meshFormatId(MeshFormat format) {
  switch (format) {
    case MeshFormat::kGlb:
      return "glb2";
    case MeshFormat::kObj:
      return "obj";
    case MeshFormat::kStl:
      return "stlb";
    case MeshFormat::kUnknown:
      break;
  }
  return "";
}
