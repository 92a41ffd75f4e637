/*
 * Gathers what a reader needs to know of a raster's first band before it reads heights: the band's
 * handle, whether its blocks are affordable, the scale of its heights and where it lies on the
 * ground. firstBand gives the handle that blockFits and metresPerUnit take, while georeferenceOf
 * works on the dataset alone, with two helpers for the WKT text and for cells measured in degrees.
 * fillWindow stands apart and works on heights already in memory. No state is kept between calls,
 * and a question without an answer comes back as null, 0 or an empty optional.
 */
#include "terrain/files/gdal_band.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_alg.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

namespace {

// The most one block may take beyond four times the band it is read for.
constexpr double kBlockAllowance = 256.0 * (1 << 20);

struct CplFree {
  void operator()(char* text) const { CPLFree(text); }
};

// The spatial reference as WKT, empty when it has none.
std::string wktOf(OGRSpatialReferenceH reference) {
  const char* const options[] = {"FORMAT=WKT2", nullptr};
  char* exported = nullptr;
  const OGRErr error = OSRExportToWktEx(reference, &exported, options);
  // Takes ownership before the error is looked at, so that the text is freed on failure too.
  const std::unique_ptr<char, CplFree> text(exported);
  return error == OGRERR_NONE && text ? std::string(text.get()) : std::string();
}

// Fills the ground length of a cell (see Georeference) of a geographic
// grid: metres per degree on the reference's own ellipsoid at the grid's
// middle latitude, times the cell in degrees. Rotation terms are ignored.
void setGeographicCell(OGRSpatialReferenceH reference, int height, Georeference& georeference) {
  const double* t = georeference.transform;
  // GDAL gives the angular unit in radians, so this is 1 for degrees and 0.9 for grads.
  const double degreesPerUnit = OSRGetAngularUnits(reference, nullptr) * 180.0 / 3.14159265358979323846;
  OGRErr majorError = OGRERR_NONE, flatteningError = OGRERR_NONE;
  const double semiMajor = OSRGetSemiMajor(reference, &majorError);
  const double inverseFlattening = OSRGetInvFlattening(reference, &flatteningError);
  // The negated comparisons catch NaN as well. Returning here leaves both cell lengths as the
  // caller had them.
  if (majorError != OGRERR_NONE || flatteningError != OGRERR_NONE || !(semiMajor > 0.0) ||
      !std::isfinite(semiMajor) || !(degreesPerUnit > 0.0) || !std::isfinite(degreesPerUnit))
    return;
  // An inverse flattening of 0 stands for a sphere, which has no flattening to invert.
  const double flattening = inverseFlattening > 0.0 ? 1.0 / inverseFlattening : 0.0;
  // With the top edge at 50 degrees, rows of -0.01 and a height of 1000, the middle is 50 - 0.01 *
  // 1000 / 2 = 45 degrees.
  const double latitude = (t[3] + t[5] * height / 2.0) * degreesPerUnit;
  const DegreeMetres metres = metresPerDegree(semiMajor, flattening, latitude);
  georeference.columnMetres = std::fabs(t[1]) * degreesPerUnit * metres.longitude;
  georeference.rowMetres = std::fabs(t[5]) * degreesPerUnit * metres.latitude;
}

}  // namespace

GDALRasterBandH firstBand(const GdalDataset& dataset) {
  return dataset && GDALGetRasterCount(dataset.get()) >= 1 ? GDALGetRasterBand(dataset.get(), 1) : nullptr;
}

bool blockFits(const GdalDataset& dataset, GDALRasterBandH band, int width, int height) {
  int blockWidth = 0, blockHeight = 0;
  GDALGetBlockSize(band, &blockWidth, &blockHeight);
  const char* interleave = GDALGetMetadataItem(dataset.get(), "INTERLEAVE", "IMAGE_STRUCTURE");
  const bool together = interleave && EQUAL(interleave, "PIXEL");
  const double sample = GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band));
  // Reckoned in double, since the product of a header's claims can overflow an int.
  const double block = static_cast<double>(blockWidth) * blockHeight * sample *
                       (together ? GDALGetRasterCount(dataset.get()) : 1);
  // For samples of 4 bytes the two limits meet at 4096 x 4096 points (4 * 16,777,216 * 4 bytes =
  // 256 MiB); for smaller bands the allowance decides.
  return block <= std::max(4.0 * width * height * sample, kBlockAllowance);
}

double metresPerUnit(const GdalDataset& dataset, GDALRasterBandH band) {
  std::string unit = GDALGetRasterUnitType(band) ? GDALGetRasterUnitType(band) : "";
  for (char& c : unit) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // A file that names no unit is taken to be in metres once it has a spatial reference.
  if (unit.empty()) return GDALGetSpatialRef(dataset.get()) ? 1.0 : 0.0;
  for (const char* metre : {"m", "metre", "metres", "meter", "meters"}) {
    if (unit == metre) return 1.0;
  }
  for (const char* foot : {"ft", "foot", "feet", "international foot"}) {
    if (unit == foot) return 0.3048;
  }
  if (unit == "us survey foot" || unit == "us-ft" || unit == "ftus") return 1200.0 / 3937.0;
  // A unit named but not listed above gives 0 too, even in a georeferenced file.
  return 0.0;
}

std::optional<Georeference> georeferenceOf(const GdalDataset& dataset, int height) {
  Georeference georeference;
  double* t = georeference.transform;
  if (GDALGetGeoTransform(dataset.get(), t) != CE_None) return std::nullopt;
  for (int k = 0; k < 6; ++k) {
    if (!std::isfinite(t[k])) return std::nullopt;
  }
  // The reference belongs to the dataset and must not be released here.
  OGRSpatialReferenceH reference = GDALGetSpatialRef(dataset.get());
  if (!reference) return std::nullopt;
  // Copying the texts may run out of memory; the raster then counts as having no georeference.
  try {
    georeference.wkt = wktOf(reference);
    const char* name = OSRGetName(reference);
    georeference.systemName = name ? name : "";
  } catch (...) {
    return std::nullopt;
  }
  if (georeference.wkt.empty()) return std::nullopt;
  // Whatever is not geographic counts as projected, and its cell is measured in linear units.
  georeference.projected = !OSRIsGeographic(reference);
  georeference.columnsRunEast = t[1] > 0.0;
  georeference.rowsRunSouth = t[5] < 0.0;
  if (georeference.projected) {
    // GDAL names a unit it cannot find "unknown" and gives it 1.
    char* unit = nullptr;
    const double metresPerUnit = OSRGetLinearUnits(reference, &unit);
    // A cell of 10 international feet becomes 10 * 0.3048 = 3.048 m. With an unknown unit the
    // lengths keep their initial values, but the georeference is still returned.
    if (unit && !EQUAL(unit, "unknown") && metresPerUnit > 0.0 && std::isfinite(metresPerUnit)) {
      georeference.columnMetres = std::fabs(t[1]) * metresPerUnit;
      georeference.rowMetres = std::fabs(t[5]) * metresPerUnit;
    }
  } else {
    setGeographicCell(reference, height, georeference);
  }
  return georeference;
}


bool fillWindow(float* window, int width, int height, double reach, GDALProgressFunc progress, void* data) {
  GDALDriverH memory = GDALGetDriverByName("MEM");
  if (!memory) return false;
  // Made without bands, because a band created here would get memory of its own instead of the
  // caller's window.
  GdalDataset work(GDALCreate(memory, "", width, height, 0, GDT_Float32, nullptr));
  if (!work) return false;
  char pointer[64];
  std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", static_cast<void*>(window));
  const char* const bandOptions[] = {pointer, nullptr};
  if (GDALAddBand(work.get(), GDT_Float32, const_cast<char**>(bandOptions)) != CE_None) return false;
  GDALRasterBandH band = GDALGetRasterBand(work.get(), 1);
  // With NaN as the no-data value, the band's own mask marks the points to fill, so GDALFillNodata
  // needs no separate mask.
  if (GDALSetRasterNoDataValue(band, std::numeric_limits<double>::quiet_NaN()) != CE_None) return false;
  const char* const fillOptions[] = {"TEMP_FILE_DRIVER=MEM", nullptr};
  // The fill writes to the caller's heights, so a false return, as after a stop by progress, may
  // leave them partly filled.
  return GDALFillNodata(band, nullptr, reach, 0, 0, const_cast<char**>(fillOptions), progress, data) ==
         CE_None;
}

