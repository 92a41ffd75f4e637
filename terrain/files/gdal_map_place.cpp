#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <memory>
#include <type_traits>

#include "terrain/files/map_locator.h"

namespace {

struct ReferenceReleaser {
  void operator()(OGRSpatialReferenceH reference) const { OSRRelease(reference); }
};
using SpatialReference = std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, ReferenceReleaser>;

void destroyTransformation(void* transformation) {
  OCTDestroyCoordinateTransformation(static_cast<OGRCoordinateTransformationH>(transformation));
}

// While alive, GDAL's messages on this thread are dropped: a reference
// system it cannot transform is an answer here, not an error to show.
class QuietGdal {
 public:
  QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

// The transformation from the WKT's reference system to WGS 84, both with
// longitude (or easting) first, or null.
OGRCoordinateTransformationH toWgs84(const char* wkt) {
  SpatialReference source(OSRNewSpatialReference(nullptr));
  SpatialReference target(OSRNewSpatialReference(nullptr));
  if (!source || !target) return nullptr;
  // GDAL reads the text through the pointer and moves it on; it writes nothing.
  char* text = const_cast<char*>(wkt);
  if (OSRImportFromWkt(source.get(), &text) != OGRERR_NONE) return nullptr;
  if (OSRSetWellKnownGeogCS(target.get(), "WGS84") != OGRERR_NONE) return nullptr;
  OSRSetAxisMappingStrategy(source.get(), OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(target.get(), OAMS_TRADITIONAL_GIS_ORDER);
  return OCTNewCoordinateTransformation(source.get(), target.get());
}

}  // namespace

MapLocator::MapLocator(const Georeference& georeference) noexcept
    : transformation_(nullptr, destroyTransformation), projected_(georeference.projected) {
  for (int k = 0; k < 6; ++k) transform_[k] = georeference.transform[k];
  if (georeference.wkt.empty()) return;
  QuietGdal quiet;
  transformation_.reset(toWgs84(georeference.wkt.c_str()));
}

std::optional<MapPlace> MapLocator::locate(double column, double row) const noexcept {
  if (!transformation_ || !std::isfinite(column) || !std::isfinite(row)) return std::nullopt;
  const double* t = transform_;
  const double pixel = column + 0.5, line = row + 0.5;
  double x = t[0] + pixel * t[1] + line * t[2];
  double y = t[3] + pixel * t[4] + line * t[5];
  MapPlace place;
  if (projected_) {
    place.projected = true;
    place.easting = x;
    place.northing = y;
  }
  int transformed = FALSE;
  {
    QuietGdal quiet;
    if (!OCTTransformEx(static_cast<OGRCoordinateTransformationH>(transformation_.get()), 1, &x, &y, nullptr,
                        &transformed))
      return std::nullopt;
  }
  if (!transformed || !std::isfinite(x) || !std::isfinite(y) || std::fabs(y) > 90.0) return std::nullopt;
  // Longitudes in -180..180, whatever the file's own range.
  place.longitude = std::remainder(x, 360.0);
  place.latitude = y;
  return place;
}
