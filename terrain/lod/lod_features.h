#pragma once

#include <string>

// What a GL context reports that the level-of-detail renderer depends on.
struct GlFacts {
  const char* version = nullptr;     // GL_VERSION
  const char* extensions = nullptr;  // GL_EXTENSIONS, names separated by spaces
  int textureUnits = 0;              // GL_MAX_TEXTURE_UNITS
  int maxTextureSize = 0;            // GL_MAX_TEXTURE_SIZE
};

// The first thing the renderer needs that the context lacks, empty when it
// has all: buffer objects (GL 1.5), two texture units with combine and
// DOT3 texture environments (GL 1.3 or the ARB extensions), half-float RGB
// textures (GL 3.0 or ARB_texture_float with ARB_half_float_pixel),
// textures of any size (GL 2.0 or ARB_texture_non_power_of_two) and room
// for a normal-map tile of tileCells texels a side.
std::string missingLodFeature(const GlFacts& facts, int tileCells);

// True when a space-separated extension list names the extension.
bool hasExtension(const char* extensions, const char* name);
