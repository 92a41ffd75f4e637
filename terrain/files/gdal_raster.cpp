#include "terrain/files/gdal_raster.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "imageio/read_control.h"
#include "imageio/read_limits.h"
#include "terrain/files/gdal_band.h"
#include "terrain/files/gdal_open.h"

namespace {

// How far, in points, a void is filled from the heights around it (what
// GDAL's own fill tool takes by default), and the most void points times
// that distance one read may spend, a few seconds.
constexpr double kFillReach = 100.0;
constexpr double kFillWork = 1e9;
// Side of the tiles the fill works on.
constexpr int kFillTile = 1024;

using Dataset = GdalDataset;

bool isEightBit(GDALRasterBandH band) { return GDALGetRasterDataType(band) == GDT_Byte; }

// GDAL's progress callbacks: the share read goes to the thread's read
// control (see ReadControl), and a cancelled read stops.
int CPL_STDCALL followRead(double done, const char*, void*) {
  reportReadShare(done);
  return readCancelled() ? FALSE : TRUE;
}

int CPL_STDCALL stopWhenCancelled(double, const char*, void*) { return readCancelled() ? FALSE : TRUE; }

// A whole band into the buffer, followed and stopped through followRead.
bool readBand(GDALRasterBandH band, int width, int height, void* buffer, GDALDataType type) {
  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.pfnProgress = followRead;
  return GDALRasterIOEx(band, GF_Read, 0, 0, width, height, buffer, width, height, type, 0, 0, &extra) == CE_None;
}

std::unique_ptr<Image> readBytes(GDALRasterBandH band, int width, int height) {
  std::unique_ptr<Image> image = Image::create(width, height, 1);
  if (!image) return nullptr;
  if (!readBand(band, width, height, image->pixels, GDT_Byte)) return nullptr;
  return image;
}

// Marks every point without a valid height as NaN: those the band's mask
// leaves out (its no-data value, a mask file, an alpha band) and any
// non-finite sample. Gives their number, or -1 when the mask cannot be read.
long long markVoids(GDALRasterBandH band, float* heights, int width, int height) {
  const int flags = GDALGetMaskFlags(band);
  const bool allValid = (flags & GMF_ALL_VALID) != 0;
  GDALRasterBandH mask = allValid ? nullptr : GDALGetMaskBand(band);
  if (!allValid && !mask) return -1;
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[static_cast<std::size_t>(width)]);
  if (!row) return -1;
  long long voids = 0;
  for (int j = 0; j < height; ++j) {
    float* line = heights + static_cast<std::size_t>(j) * width;
    if (mask && GDALRasterIO(mask, GF_Read, 0, j, width, 1, row.get(), width, 1, GDT_Byte, 0, 0) != CE_None)
      return -1;
    for (int i = 0; i < width; ++i) {
      if ((mask && row[i] == 0) || !std::isfinite(line[i])) {
        line[i] = std::numeric_limits<float>::quiet_NaN();
        ++voids;
      }
    }
  }
  return voids;
}

bool hasVoid(const std::vector<bool>& wasVoid, std::size_t stride, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (wasVoid[y * stride + x]) return true;
    }
  }
  return false;
}

// Fills the NaN points of the heights by GDAL's interpolation from the valid
// points around, as far as kFillReach points away. GDAL's work grows with the
// void points times the reach, so for very many voids (a hostile file can
// claim a huge raster of nothing) the reach is cut to keep within
// kFillWork; points beyond it stay NaN. The fill looks no farther than the
// reach, so it runs tile by tile, each on a copy of the tile and the reach
// around it with the voids as they were: GDAL's result for the whole
// raster, in a bit a point and a few megabytes.
bool fillVoids(float* heights, int width, int height, long long voids) {
  const double reach = std::min(kFillReach, std::floor(kFillWork / static_cast<double>(voids)));
  if (reach < 1.0) return true;
  const int margin = static_cast<int>(reach);
  const std::size_t stride = static_cast<std::size_t>(width);
  // Tiles filled earlier must not lend their filled points to later ones.
  std::vector<bool> wasVoid;
  std::vector<float> window;
  try {
    wasVoid.resize(stride * static_cast<std::size_t>(height));
  } catch (...) {
    return false;
  }
  for (std::size_t k = 0; k < wasVoid.size(); ++k) wasVoid[k] = std::isnan(heights[k]);
  for (int ty = 0; ty < height; ty += kFillTile) {
    for (int tx = 0; tx < width; tx += kFillTile) {
      const int tx1 = std::min(width, tx + kFillTile), ty1 = std::min(height, ty + kFillTile);
      if (!hasVoid(wasVoid, stride, tx, ty, tx1, ty1)) continue;
      const int wx = std::max(0, tx - margin), wy = std::max(0, ty - margin);
      const int wx1 = std::min(width, tx1 + margin), wy1 = std::min(height, ty1 + margin);
      const std::size_t windowWidth = static_cast<std::size_t>(wx1 - wx);
      try {
        window.resize(windowWidth * static_cast<std::size_t>(wy1 - wy));
      } catch (...) {
        return false;
      }
      for (int y = wy; y < wy1; ++y) {
        for (int x = wx; x < wx1; ++x) {
          const std::size_t k = y * stride + x;
          window[(y - wy) * windowWidth + (x - wx)] = wasVoid[k] ? std::numeric_limits<float>::quiet_NaN() : heights[k];
        }
      }
      if (!fillWindow(window.data(), wx1 - wx, wy1 - wy, reach, stopWhenCancelled, nullptr)) return false;
      // Only the tile's own points: those of the margin belong to their own tiles.
      for (int y = ty; y < ty1; ++y)
        std::copy_n(window.data() + (y - wy) * windowWidth + (tx - wx), tx1 - tx, heights + y * stride + tx);
    }
  }
  return true;
}

RasterHeights readWide(const Dataset& dataset, GDALRasterBandH band, int width, int height) {
  RasterHeights result;
  std::unique_ptr<HeightField> field = HeightField::create(width, height);
  if (!field) return result;
  float* heights = field->levels();
  if (!readBand(band, width, height, heights, GDT_Float32)) return result;
  const long long voids = markVoids(band, heights, width, height);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (voids < 0 || static_cast<std::size_t>(voids) == count) return result;
  if (voids > 0 && !fillVoids(heights, width, height, voids)) return result;
  int hasScale = 0, hasOffset = 0;
  const double scale = GDALGetRasterScale(band, &hasScale);
  const double offset = GDALGetRasterOffset(band, &hasOffset);
  if ((hasScale && scale != 1.0) || (hasOffset && offset != 0.0)) {
    for (std::size_t k = 0; k < count; ++k) heights[k] = static_cast<float>(heights[k] * scale + offset);
  }
  result.metresPerUnit = metresPerUnit(dataset, band);
  result.voids = voids;
  result.georeference = georeferenceOf(dataset, height);
  result.heights = std::move(field);
  return result;
}

}  // namespace

RasterSamples rasterSamples(const char* name) { return rasterShape(name).samples; }

RasterShape rasterShape(const char* name, bool showFailure) {
  if (!name) return RasterShape();
  GdalMessages messages;
  const Dataset dataset = openGdalRaster(name);
  GDALRasterBandH band = firstBand(dataset);
  if (!band) {
    if (showFailure) messages.show();
    return RasterShape();
  }
  return RasterShape{isEightBit(band) ? RasterSamples::eightBit : RasterSamples::wider, GDALGetRasterBandXSize(band),
                     GDALGetRasterBandYSize(band)};
}

RasterHeights readRaster(const char* name) {
  if (!name) return RasterHeights();
  GdalMessages messages;
  RasterHeights result;
  bool damaged = false;
  {
    const Dataset dataset = openGdalRaster(name);
    GDALRasterBandH band = firstBand(dataset);
    const int width = band ? GDALGetRasterBandXSize(band) : 0;
    const int height = band ? GDALGetRasterBandYSize(band) : 0;
    if (band && acceptableDimensions(width, height) && blockFits(dataset, band, width, height)) {
      const int before = messages.failures();
      if (isEightBit(band))
        result.bytes = readBytes(band, width, height);
      else
        result = readWide(dataset, band, width, height);
      damaged = messages.failures() != before;
    }
  }
  // A failure said while the samples were read leaves some of them wrong
  // (see GdalMessages::failures). Over HTTP, GDAL gives blocks it could not
  // fetch as empty and says so only in its errors: any error, from the
  // open on, fails the read.
  if (damaged || (isHttpName(name) && !messages.errors().empty())) result = RasterHeights();
  // A read stopped on purpose has nothing to say.
  if (!result.bytes && !result.heights && !readCancelled()) messages.show();
  return result;
}
