#include "terrain/terrain_files.h"

#include "imageio/image_format.h"
#include "terrain/elevation_levels.h"
#include "terrain/gdal_raster.h"

std::unique_ptr<Image> readPicture(const char* name) {
  std::unique_ptr<Image> image = readImage(name, kFormatByExtension);
  if (image && (image->width < 1 || image->height < 1)) image.reset();
  return image;
}

TerrainHeights readHeights(const char* name) {
  TerrainHeights result;
  if (!name) return result;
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
