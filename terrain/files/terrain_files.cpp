#include "terrain/files/terrain_files.h"

#include <iostream>

#include "imageio/image_format.h"
#include "imageio/read_control.h"
#include "imageio/read_limits.h"
#include "terrain/grid/elevation_levels.h"
#include "terrain/files/gdal_raster.h"
#include "terrain/files/special_files.h"


std::unique_ptr<Image> readPicture(const char* name) {
  if (!name || isSpecialFile(name)) return nullptr;
  std::unique_ptr<Image> image = readImage(name, kFormatByExtension);
  if (image && (image->width < 1 || image->height < 1)) image.reset();
  return image;
}

TerrainHeights readHeights(const char* name) {
  TerrainHeights result;
  if (!name || isSpecialFile(name)) return result;
  if (formatFromFileName(name) != kFormatByExtension && rasterSamples(name) != RasterSamples::wider) {
    result.image = readPicture(name);
    if (result.image || readCancelled()) return result;
  }
  RasterHeights raster = readRaster(name);
  if (raster.bytes) {
    result.image = std::move(raster.bytes);
  } else if (raster.heights && heightsToLevels(*raster.heights, raster.metresPerUnit)) {
    result.field = std::move(raster.heights);
    if (raster.georeference) result.field->setGeoreference(std::move(*raster.georeference));
  }
  return result;
}

void reportUnreadable(const char* what, const std::string& name) {
  std::cerr << "Could not read " << what << " data from file: " << name << std::endl;
}

void takeStartupFile(StartupFiles& files, const char* name, const std::atomic<bool>* cancel) {
  const bool heights = files.heights.empty();
  if (!heights && files.texture) return;
  const char* what = heights ? "terrain" : "texture";
  std::cerr << "Reading " << what << " data from file: " << name << std::endl;
  bool read = false;
  if (heights) {
    files.heights = readHeights(name);
    read = !files.heights.empty();
  } else {
    files.texture = readPicture(name);
    read = files.texture != nullptr;
  }
  if (!read && !(cancel && cancel->load())) reportUnreadable(what, name);
}

bool readsBehindWindow(const char* name) { return name && fileSizeOf(name) >= kBehindWindowBytes; }
