/*
 * Turns the command line into one of three requests: generate a landscape, texture an elevation
 * file, or write a cloud-optimised GeoTIFF. A single pass stores option values and collects the
 * other words as file names; which combination is allowed is checked only after the loop, so
 * options and names may come in any order. On failure options may already be partly filled, so
 * callers should use it only after true.
 */
#include "terrain/gen/terrain_gen_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A decimal number from min to max; end is left at the first byte after it.
bool readNumber(const char* text, const char*& end, unsigned long min, unsigned long max, unsigned long& value) {
  // strtoul itself would accept leading spaces and a sign, and would turn "-1" into a huge value;
  // demanding a digit first rules both out.
  if (*text < '0' || *text > '9') return false;
  // strtoul reports overflow through errno but does not clear it on success, so an older error
  // would otherwise spoil a good number.
  errno = 0;
  char* stop = nullptr;
  value = std::strtoul(text, &stop, 10);
  end = stop;
  return errno == 0 && value >= min && value <= max;
}

// The largest side: the texture's 3-byte rows must stay within an int.
constexpr unsigned long kMaxSide = 65535;

bool readSize(const char* text, TerrainGenOptions& options) {
  const char* end = nullptr;
  unsigned long width = 0, height = 0;
  if (!readNumber(text, end, 1, kMaxSide, width)) return false;
  if (*end == '\0') {
    height = width;
  } else if (*end != 'x' || !readNumber(end + 1, end, 1, kMaxSide, height) || *end != '\0') {
    return false;
  }
  // Stored only once both sides are valid, so a bad size leaves the earlier one in place.
  options.width = static_cast<int>(width);
  options.height = static_cast<int>(height);
  return true;
}

bool readSeed(const char* text, TerrainGenOptions& options) {
  const char* end = nullptr;
  unsigned long seed = 0;
  if (!readNumber(text, end, 0, 0xFFFFFFFFul, seed) || *end != '\0') return false;
  options.seed = static_cast<std::uint32_t>(seed);
  return true;
}

// "--cog IN OUT": two names and no other option.
bool takeCog(const std::vector<const char*>& files, bool otherOptions, TerrainGenOptions& options,
             std::string& error) {
  if (otherOptions) {
    error = "--cog takes no other option";
    return false;
  }
  if (files.size() != 2 || *files[0] == '\0' || *files[1] == '\0') {
    error = "expected an input raster and an output file after --cog";
    return false;
  }
  options.cogInput = files[0];
  options.cogOutput = files[1];
  return true;
}

}  // namespace

bool parseTerrainGenOptions(int argc, const char* const* argv, TerrainGenOptions& options, std::string& error) {
  std::vector<const char*> files;
  bool sized = false, cog = false;
  for (int k = 1; k < argc; ++k) {
    const char* word = argv[k];
    const bool isSize = std::strcmp(word, "--size") == 0, isSeed = std::strcmp(word, "--seed") == 0;
    const bool isFrom = std::strcmp(word, "--from") == 0;
    if (std::strcmp(word, "--cog") == 0) {
      cog = true;
    } else if (isSize || isSeed || isFrom) {
      if (k + 1 >= argc) {
        error = std::string(word) + " needs a value";
        return false;
      }
      // The next word is taken as the value even if it begins with a dash.
      const char* value = argv[++k];
      if (isFrom) {
        // An empty demFile later means that --from was not given, so an empty name cannot be
        // accepted.
        if (*value == '\0') {
          error = "--from needs a file name";
          return false;
        }
        options.demFile = value;
      } else if (isSize ? !readSize(value, options) : !readSeed(value, options)) {
        error = std::string("bad value for ") + word + ": " + value;
        return false;
      }
      sized = sized || !isFrom;
    } else if (word[0] == '-' && word[1] != '\0') {
      error = std::string("unknown option: ") + word;
      return false;
    } else {
      files.push_back(word);
    }
  }
  if (cog) return takeCog(files, sized || !options.demFile.empty(), options, error);
  if (!options.demFile.empty()) {
    if (sized) {
      error = "--from takes its size from the file: no --size or --seed";
      return false;
    }
    if (files.size() != 1) {
      error = "expected one texture file after --from DEM";
      return false;
    }
    options.textureFile = files[0];
    return true;
  }
  if (files.size() != 2) {
    error = "expected a height file and a texture file";
    return false;
  }
  options.heightFile = files[0];
  options.textureFile = files[1];
  return true;
}
