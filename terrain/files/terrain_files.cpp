/*
 * Picks a reader for each named file and fills the startup slots, heights before texture.
 * readHeights looks at the raster's shape, then tries the image readers for pictures not known to
 * be wider than 8 bits, a tiled read where opensTiled agrees, and a whole GDAL read for the rest.
 * Failure comes back as an empty grid or a null image, which takeStartupFile turns into a message.
 */
#include "terrain/files/terrain_files.h"

#include <iostream>

#include "imageio/image_format.h"
#include "imageio/read_control.h"
#include "imageio/read_limits.h"
#include "terrain/grid/elevation_levels.h"
#include "terrain/files/gdal_open.h"
#include "terrain/files/gdal_raster.h"
#include "terrain/files/refused_files.h"
#include "terrain/files/tiled_heights.h"


std::unique_ptr<Image> readPicture(const char* name) {
  if (!name || isSpecialFile(name)) return nullptr;
  std::unique_ptr<Image> image = readImage(name, kFormatByExtension);
  if (image && (image->width < 1 || image->height < 1)) image.reset();
  return image;
}

namespace {

// A file GDAL reads, read whole.
GridHeights readWholeRaster(const char* name) {
  RasterHeights raster = readRaster(name);
  if (raster.bytes) return GridHeights(std::move(raster.bytes));
  // heightsToLevels fails when no sample is finite, so a raster of voids alone gives an empty
  // grid.
  if (!raster.heights || !heightsToLevels(*raster.heights, raster.metresPerUnit)) return GridHeights();
  if (raster.georeference) raster.heights->setGeoreference(std::move(*raster.georeference));
  return GridHeights(std::move(raster.heights));
}

}  // namespace

GridHeights readHeights(const char* name) {
  if (!name) return GridHeights();
  // A name over HTTP is no local path: GDAL alone reads it.
  const bool remote = isHttpName(name);
  if (!remote && isSpecialFile(name)) return GridHeights();
  const RasterShape shape = rasterShape(name, remote);
  if (remote && shape.samples == RasterSamples::unreadable) return GridHeights();
  // An 8-bit picture is the image readers'; one they refuse is read whole
  // by GDAL, never tiled (its size may be a damaged header's).
  const bool picture = !remote && formatFromFileName(name) != kFormatByExtension && shape.samples != RasterSamples::wider;
  if (picture) {
    std::unique_ptr<Image> image = readPicture(name);
    // A cancelled read ends here too; otherwise its null image would look like a refusal and start
    // a second read through GDAL.
    if (image || readCancelled()) return GridHeights(std::move(image));
  }
  if (!picture && opensTiled(name, shape)) return readTiledHeights(name);
  return readWholeRaster(name);
}

void reportUnreadable(const char* what, const std::string& name) {
  std::cerr << "Could not read " << what << " data from file: " << name << std::endl;
}

void takeStartupFile(StartupFiles& files, const char* name, const std::atomic<bool>* cancel) {
  // The slot depends on what has been read, not on the name's position: after an unreadable first
  // file, the second is tried as terrain again.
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
  // The flag is looked at after the attempt, so a read stopped midway is not reported as a
  // failure.
  if (!read && !(cancel && cancel->load())) reportUnreadable(what, name);
}

bool readsBehindWindow(const char* name) { return name && fileSizeOf(name) >= kBehindWindowBytes; }
