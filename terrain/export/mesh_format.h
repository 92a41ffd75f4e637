#pragma once

#include <string>

// The mesh file formats, chosen by the file name's extension in any letter
// case: binary glTF (.glb), Wavefront OBJ (.obj, with its .mtl and the
// texture beside it) and binary STL (.stl).
enum class MeshFormat { kUnknown, kGlb, kObj, kStl };

MeshFormat meshFormatFromFileName(const std::string& name);

// The exporter's name of the format ("glb2", "obj", "stlb").
const char* meshFormatId(MeshFormat format);
