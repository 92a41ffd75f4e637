#include "terrain/files/terrain_files.h"

#include <iostream>

#include "imageio/image_format.h"
#include "imageio/read_control.h"
#include "imageio/read_limits.h"
#include "terrain/grid/elevation_levels.h"
#include "terrain/files/gdal_open.h"
#include "terrain/files/gdal_raster.h"
#include "terrain/files/refused_files.h"


std::unique_ptr<Image> readPicture(const char* name) {
  if (!name || isSpecialFile(name)) return nullptr;
  std::unique_ptr<Image> image = readImage(name, kFormatByExtension);
  if (image && (image->width < 1 || image->height < 1)) image.reset();
  return image;
}

GridHeights readHeights(const char* name) {
  if (!name) return GridHeights();
  // A name over HTTP is no local path: GDAL alone reads it.
  const bool remote = isHttpName(name);
  if (!remote && isSpecialFile(name)) return GridHeights();
  if (!remote && formatFromFileName(name) != kFormatByExtension && rasterSamples(name) != RasterSamples::wider) {
    std::unique_ptr<Image> picture = readPicture(name);
    if (picture || readCancelled()) return GridHeights(std::move(picture));
  }
  RasterHeights raster = readRaster(name);
  if (raster.bytes) return GridHeights(std::move(raster.bytes));
  if (!raster.heights || !heightsToLevels(*raster.heights, raster.metresPerUnit)) return GridHeights();
  if (raster.georeference) raster.heights->setGeoreference(std::move(*raster.georeference));
  return GridHeights(std::move(raster.heights));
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
    if (read) files.heightsName = name;
  } else {
    files.texture = readPicture(name);
    read = files.texture != nullptr;
  }
  if (!read && !(cancel && cancel->load())) reportUnreadable(what, name);
}

bool readsBehindWindow(const char* name) { return name && fileSizeOf(name) >= kBehindWindowBytes; }
