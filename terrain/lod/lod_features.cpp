/*
 * Compares a GL context's version, extensions and limits with the renderer's needs in a fixed
 * order, so only the first shortfall is named.
 */
#include "terrain/lod/lod_features.h"

#include <cstdio>
#include <cstring>

namespace {

bool atLeast(const char* version, int major, int minor) {
  int a = 0, b = 0;
  // A null version, or one that does not start with two numbers joined by a dot, counts as too
  // old.
  if (!version || std::sscanf(version, "%d.%d", &a, &b) != 2) return false;
  // The minor number matters only when the majors are equal, so 3.0 satisfies 1.5.
  return a > major || (a == major && b >= minor);
}

}  // namespace

bool hasExtension(const char* extensions, const char* name) {
  if (!extensions || !name || !*name) return false;
  const std::size_t length = std::strlen(name);
  // A match inside a longer name, such as GL_ARB_texture_float in GL_ARB_texture_float_linear,
  // fails the boundary tests, and the search resumes one character on.
  for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name)) {
    const bool starts = p == extensions || p[-1] == ' ';
    const bool ends = p[length] == '\0' || p[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

std::string missingLodFeature(const GlFacts& facts, int tileCells) {
  const char* v = facts.version;
  const char* e = facts.extensions;
  if (!atLeast(v, 1, 5)) return "buffer objects (GL 1.5)";
  if (facts.textureUnits < 2) return "two texture units";
  if (!atLeast(v, 1, 3) && !(hasExtension(e, "GL_ARB_texture_env_combine") && hasExtension(e, "GL_ARB_texture_env_dot3")))
    return "DOT3 texture combining";
  if (!atLeast(v, 3, 0) && !(hasExtension(e, "GL_ARB_texture_float") && hasExtension(e, "GL_ARB_half_float_pixel")))
    return "half-float textures";
  if (!atLeast(v, 2, 0) && !hasExtension(e, "GL_ARB_texture_non_power_of_two")) return "textures of any size";
  if (facts.maxTextureSize < tileCells) return "textures of " + std::to_string(tileCells) + " texels";
  return std::string();
}
