#include "terrain/terrain_files.h"

#include <filesystem>
#include <system_error>

#include "imageio/image_format.h"
#include "terrain/elevation_levels.h"
#include "terrain/gdal_raster.h"

namespace {

// A FIFO would block the start-up in open() until something writes to it,
// and a device may never end: such files are refused unopened. Missing
// names and folders go on to the readers, which refuse them quickly (and a
// folder may be a raster GDAL reads).
bool isSpecialFile(const char* name) {
  std::error_code failed;
  // status follows links, so a link to a FIFO is judged by its target. The error_code overload
  // reports failure without throwing.
  const std::filesystem::file_status status = std::filesystem::status(name, failed);
  if (failed) return false;
  switch (status.type()) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::directory:
    case std::filesystem::file_type::not_found:
      return false;
    default:
      return true;
  }
}

}  // namespace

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
    if (result.image) return result;
  }
  RasterHeights raster = readRaster(name);
  if (raster.bytes) {
    result.image = std::move(raster.bytes);
  } else if (raster.heights && heightsToLevels(*raster.heights, raster.metresPerUnit)) {
    result.field = std::move(raster.heights);
  }
  return result;
}
