// terrain-gen: writes a procedural height image and its texture, a
// texture for an elevation file, or an elevation file as a cloud-optimised
// GeoTIFF.
#include <iostream>
#include <string>

#include "imageio/image_format.h"
#include "terrain/files/cog_writer.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/files/terrain_files.h"
#include "terrain/gen/terrain_gen_options.h"

namespace {

// The file name's extension picks the format. A failure is reported here, so callers only turn
// false into an exit status.
bool write(const std::string& name, const Image& image) {
  std::string reason;
  if (writeImage(name.c_str(), image, kFormatByExtension, &reason)) return true;
  std::cerr << "terrain-gen: could not write " << name << ": " << reason << "\n";
  return false;
}

// The texture for a height file: the viewer's colours and hillshade over
// its levels.
int textureFor(const TerrainGenOptions& options) {
  const GridHeights heights = readHeights(options.demFile.c_str());
  if (heights.empty()) {
    std::cerr << "terrain-gen: could not read " << options.demFile << "\n";
    return 1;
  }
  // A null texture is reported as a lack of memory, apart from the unreadable file handled above.
  const std::unique_ptr<Image> texture = shadeTerrain(heights);
  if (!texture) {
    std::cerr << "terrain-gen: not enough memory for a texture of " << options.demFile << "\n";
    return 1;
  }
  return write(options.textureFile, *texture) ? 0 : 1;
}

// Progress on the standard error stream, a step each tenth:
// "0...10...20...30...40...50...60...70...80...90...100".
void showProgress(double done) {
  // Static because the callback gets nothing but the share done. Starting at -1 lets a first call
  // with 0 write the "0".
  static int shown = -1;  // the last tenth written
  // The small addend keeps rounding error from losing a tenth: 0.7999999999999999 still counts as
  // 8, not 7.
  const int tenth = static_cast<int>(done * 10.0 + 1e-9);
  // Writes the tenths that a large jump skipped: after "10", a share of 0.35 adds "...20...30".
  // Calls that reach no new tenth write nothing, and output stops at 100.
  while (shown < tenth && shown < 10) {
    ++shown;
    std::cerr << (shown > 0 ? "..." : "") << shown * 10 << (shown == 10 ? "\n" : "") << std::flush;
  }
}

int cogFor(const TerrainGenOptions& options) {
  std::cerr << "terrain-gen: writing " << options.cogOutput << "\n";
  std::string error;
  if (writeCog(options.cogInput.c_str(), options.cogOutput.c_str(), showProgress, error)) return 0;
  // The leading newline ends a progress line that may have stopped before 100.
  std::cerr << "\nterrain-gen: " << error << "\n";
  return 1;
}

}  // namespace

// Returns 2 for a bad command line, 1 when reading, making or writing a file fails, and 0 on
// success.
int main(int argc, char** argv) {
  TerrainGenOptions options;
  std::string error;
  if (!parseTerrainGenOptions(argc, argv, options, error)) {
    std::cerr << "terrain-gen: " << error << "\n"
              << "usage: terrain-gen [--size N | --size WIDTHxHEIGHT] [--seed N] HEIGHT_FILE TEXTURE_FILE\n"
              << "       terrain-gen --from ELEVATION_FILE TEXTURE_FILE\n"
              << "       terrain-gen --cog RASTER OUTPUT_TIF\n"
              << "  writes an 8-bit grey height image and an RGB texture (default 1024x1024, seed 1),\n"
              << "  or with --from an RGB texture for a height or elevation file (GeoTIFF, SRTM .hgt, ...);\n"
              << "  the format follows each file's extension: .tif/.tiff, .png, .ppm, .jpg;\n"
              << "  or with --cog a cloud-optimised GeoTIFF (tiled, with overviews) of any raster GDAL reads\n";
    return 2;
  }
  // A non-empty input name selects the mode, with the GeoTIFF conversion tested first; generation
  // is what remains when both names are empty.
  if (!options.cogInput.empty()) return cogFor(options);
  if (!options.demFile.empty()) return textureFor(options);
  const std::unique_ptr<Image> heights = generateHeights(options.width, options.height, options.seed);
  // Shading needs the heights, so it is skipped when they are null, and one message below covers
  // both failures.
  const std::unique_ptr<Image> texture = heights ? shadeTerrain(*heights) : nullptr;
  if (!heights || !texture) {
    std::cerr << "terrain-gen: not enough memory for " << options.width << "x" << options.height << "\n";
    return 1;
  }
  // Both images exist before the first write. A failed height write skips the texture, while a
  // failed texture write leaves the height file in place.
  if (!write(options.heightFile, *heights)) return 1;
  return write(options.textureFile, *texture) ? 0 : 1;
}
