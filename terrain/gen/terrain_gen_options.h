#pragma once

#include <cstdint>
#include <string>

// What terrain-gen was asked for.
struct TerrainGenOptions {
  int width = 1024;
  int height = 1024;
  std::uint32_t seed = 1;
  std::string heightFile;
  std::string textureFile;
  // With --from: the elevation file to make a texture for; no height file
  // is written then.
  std::string demFile;
  // With --cog: the raster to write as a cloud-optimised GeoTIFF, and that
  // file; nothing else is written then.
  std::string cogInput;
  std::string cogOutput;
};

// Reads "[--size N | --size WxH] [--seed N] HEIGHT TEXTURE",
// "--from DEM TEXTURE" or "--cog IN OUT". False, with a reason in error,
// for anything else.
bool parseTerrainGenOptions(int argc, const char* const* argv, TerrainGenOptions& options, std::string& error);
