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
#include "terrain/files/gdal_open.h"

namespace {

// The most one block may take beyond four times the band it is read for.
constexpr double kBlockAllowance = 256.0 * (1 << 20);
// How far, in points, a void is filled from the heights around it (what
// GDAL's own fill tool takes by default), and the most void points times
// that distance one read may spend, a few seconds.
constexpr double kFillReach = 100.0;
constexpr double kFillWork = 1e9;
// Side of the tiles the fill works on.
constexpr int kFillTile = 1024;

using Dataset = GdalDataset;

// The first band of an open raster, or null when it has none.
GDALRasterBandH firstBand(const Dataset& dataset) {
  return dataset && GDALGetRasterCount(dataset.get()) >= 1 ? GDALGetRasterBand(dataset.get(), 1) : nullptr;
}

bool isEightBit(GDALRasterBandH band) { return GDALGetRasterDataType(band) == GDT_Byte; }

// GDAL reads a band a block at a time, and where the samples of all bands
// are interleaved a block holds every band's: a header claiming thousands
// of bands makes that block many times the band itself (a 523-byte file
// claiming 65,535 bands of 64 x 10,528 points had GDAL take 5 GB of
// address space). True when the block is within four times the band, or
// within kBlockAllowance.
bool blockFits(const Dataset& dataset, GDALRasterBandH band, int width, int height) {
  int blockWidth = 0, blockHeight = 0;
  GDALGetBlockSize(band, &blockWidth, &blockHeight);
  const char* interleave = GDALGetMetadataItem(dataset.get(), "INTERLEAVE", "IMAGE_STRUCTURE");
  const bool together = interleave && EQUAL(interleave, "PIXEL");
  const double sample = GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band));
  const double block = static_cast<double>(blockWidth) * blockHeight * sample *
                       (together ? GDALGetRasterCount(dataset.get()) : 1);
  return block <= std::max(4.0 * width * height * sample, kBlockAllowance);
}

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

// Fills the NaN points of width x height heights in place by GDAL's
// interpolation.
bool fillWindow(float* window, int width, int height, double reach) {
  GDALDriverH memory = GDALGetDriverByName("MEM");
  if (!memory) return false;
  Dataset work(GDALCreate(memory, "", width, height, 0, GDT_Float32, nullptr));
  if (!work) return false;
  char pointer[64];
  std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", static_cast<void*>(window));
  const char* const bandOptions[] = {pointer, nullptr};
  if (GDALAddBand(work.get(), GDT_Float32, const_cast<char**>(bandOptions)) != CE_None) return false;
  GDALRasterBandH band = GDALGetRasterBand(work.get(), 1);
  if (GDALSetRasterNoDataValue(band, std::numeric_limits<double>::quiet_NaN()) != CE_None) return false;
  const char* const fillOptions[] = {"TEMP_FILE_DRIVER=MEM", nullptr};
  return GDALFillNodata(band, nullptr, reach, 0, 0, const_cast<char**>(fillOptions), stopWhenCancelled, nullptr) ==
         CE_None;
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
      if (!fillWindow(window.data(), wx1 - wx, wy1 - wy, reach)) return false;
      // Only the tile's own points: those of the margin belong to their own tiles.
      for (int y = ty; y < ty1; ++y)
        std::copy_n(window.data() + (y - wy) * windowWidth + (tx - wx), tx1 - tx, heights + y * stride + tx);
    }
  }
  return true;
}

// Metres in one unit of the band's heights; see RasterHeights.
double metresPerUnit(const Dataset& dataset, GDALRasterBandH band) {
  std::string unit = GDALGetRasterUnitType(band) ? GDALGetRasterUnitType(band) : "";
  for (char& c : unit) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (unit.empty()) return GDALGetSpatialRef(dataset.get()) ? 1.0 : 0.0;
  for (const char* metre : {"m", "metre", "metres", "meter", "meters"}) {
    if (unit == metre) return 1.0;
  }
  for (const char* foot : {"ft", "foot", "feet", "international foot"}) {
    if (unit == foot) return 0.3048;
  }
  if (unit == "us survey foot" || unit == "us-ft" || unit == "ftus") return 1200.0 / 3937.0;
  return 0.0;
}

struct CplFree {
  void operator()(char* text) const { CPLFree(text); }
};

// The spatial reference as WKT, empty when it has none.
std::string wktOf(OGRSpatialReferenceH reference) {
  const char* const options[] = {"FORMAT=WKT2", nullptr};
  char* exported = nullptr;
  const OGRErr error = OSRExportToWktEx(reference, &exported, options);
  const std::unique_ptr<char, CplFree> text(exported);
  return error == OGRERR_NONE && text ? std::string(text.get()) : std::string();
}

// Fills the ground length of a cell (see Georeference) of a geographic
// grid: metres per degree on the reference's own ellipsoid at the grid's
// middle latitude, times the cell in degrees. Rotation terms are ignored.
void setGeographicCell(OGRSpatialReferenceH reference, int height, Georeference& georeference) {
  const double* t = georeference.transform;
  const double degreesPerUnit = OSRGetAngularUnits(reference, nullptr) * 180.0 / 3.14159265358979323846;
  OGRErr majorError = OGRERR_NONE, flatteningError = OGRERR_NONE;
  const double semiMajor = OSRGetSemiMajor(reference, &majorError);
  const double inverseFlattening = OSRGetInvFlattening(reference, &flatteningError);
  if (majorError != OGRERR_NONE || flatteningError != OGRERR_NONE || !(semiMajor > 0.0) ||
      !std::isfinite(semiMajor) || !(degreesPerUnit > 0.0) || !std::isfinite(degreesPerUnit))
    return;
  const double flattening = inverseFlattening > 0.0 ? 1.0 / inverseFlattening : 0.0;
  const double latitude = (t[3] + t[5] * height / 2.0) * degreesPerUnit;
  const DegreeMetres metres = metresPerDegree(semiMajor, flattening, latitude);
  georeference.columnMetres = std::fabs(t[1]) * degreesPerUnit * metres.longitude;
  georeference.rowMetres = std::fabs(t[5]) * degreesPerUnit * metres.latitude;
}

// Where the dataset's raster lies, when it has a geotransform and a spatial
// reference. GDAL gives the transform of a PixelIsPoint GeoTIFF already
// shifted by half a pixel, so pixel centres are at i + 0.5 in every file.
std::optional<Georeference> georeferenceOf(const Dataset& dataset, int height) {
  Georeference georeference;
  double* t = georeference.transform;
  if (GDALGetGeoTransform(dataset.get(), t) != CE_None) return std::nullopt;
  for (int k = 0; k < 6; ++k) {
    if (!std::isfinite(t[k])) return std::nullopt;
  }
  OGRSpatialReferenceH reference = GDALGetSpatialRef(dataset.get());
  if (!reference) return std::nullopt;
  try {
    georeference.wkt = wktOf(reference);
    const char* name = OSRGetName(reference);
    georeference.systemName = name ? name : "";
  } catch (...) {
    return std::nullopt;
  }
  if (georeference.wkt.empty()) return std::nullopt;
  georeference.projected = !OSRIsGeographic(reference);
  georeference.columnsRunEast = t[1] > 0.0;
  georeference.rowsRunSouth = t[5] < 0.0;
  if (georeference.projected) {
    // GDAL names a unit it cannot find "unknown" and gives it 1.
    char* unit = nullptr;
    const double metresPerUnit = OSRGetLinearUnits(reference, &unit);
    if (unit && !EQUAL(unit, "unknown") && metresPerUnit > 0.0 && std::isfinite(metresPerUnit)) {
      georeference.columnMetres = std::fabs(t[1]) * metresPerUnit;
      georeference.rowMetres = std::fabs(t[5]) * metresPerUnit;
    }
  } else {
    setGeographicCell(reference, height, georeference);
  }
  return georeference;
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

RasterSamples rasterSamples(const char* name) {
  if (!name) return RasterSamples::unreadable;
  GdalMessages quiet;
  const Dataset dataset = openGdalRaster(name);
  GDALRasterBandH band = firstBand(dataset);
  if (!band) return RasterSamples::unreadable;
  return isEightBit(band) ? RasterSamples::eightBit : RasterSamples::wider;
}

RasterHeights readRaster(const char* name) {
  if (!name) return RasterHeights();
  GdalMessages messages;
  RasterHeights result;
  {
    const Dataset dataset = openGdalRaster(name);
    GDALRasterBandH band = firstBand(dataset);
    const int width = band ? GDALGetRasterBandXSize(band) : 0;
    const int height = band ? GDALGetRasterBandYSize(band) : 0;
    if (band && acceptableDimensions(width, height) && blockFits(dataset, band, width, height)) {
      if (isEightBit(band))
        result.bytes = readBytes(band, width, height);
      else
        result = readWide(dataset, band, width, height);
    }
  }
  // Over HTTP, GDAL gives blocks it could not fetch as empty and says so
  // only in its errors: any error fails the read.
  if (isHttpName(name) && !messages.errors().empty()) result = RasterHeights();
  // A read stopped on purpose has nothing to say.
  if (!result.bytes && !result.heights && !readCancelled()) messages.show();
  return result;
}
