// terrain-gen: writes a procedural height image and its texture.
#include <iostream>
#include <string>

#include "imageio/image_format.h"
#include "terrain/procedural_terrain.h"
#include "terrain/terrain_gen_options.h"

int main(int argc, char** argv) {
  TerrainGenOptions options;
  std::string error;
  if (!parseTerrainGenOptions(argc, argv, options, error)) {
    std::cerr << "terrain-gen: " << error << "\n"
              << "usage: terrain-gen [--size N | --size WIDTHxHEIGHT] [--seed N] HEIGHT_FILE TEXTURE_FILE\n"
              << "  writes an 8-bit grey height image and an RGB texture (default 1024x1024, seed 1);\n"
              << "  the format follows each file's extension: .tif/.tiff, .png, .ppm, .jpg\n";
    return 2;
  }
  const std::unique_ptr<Image> heights = generateHeights(options.width, options.height, options.seed);
  const std::unique_ptr<Image> texture = heights ? shadeTerrain(*heights) : nullptr;
  if (!heights || !texture) {
    std::cerr << "terrain-gen: not enough memory for " << options.width << "x" << options.height << "\n";
    return 1;
  }
  std::string reason;
  if (!writeImage(options.heightFile.c_str(), *heights, kFormatByExtension, &reason)) {
    std::cerr << "terrain-gen: could not write " << options.heightFile << ": " << reason << "\n";
    return 1;
  }
  if (!writeImage(options.textureFile.c_str(), *texture, kFormatByExtension, &reason)) {
    std::cerr << "terrain-gen: could not write " << options.textureFile << ": " << reason << "\n";
    return 1;
  }
  return 0;
}
