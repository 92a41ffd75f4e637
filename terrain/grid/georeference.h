#pragma once

#include <string>

// Where a raster lies on the earth, as its file says through GDAL. Grid
// point (i, j) stands at the centre of pixel (i, j): map coordinates of
// (i + 0.5, j + 0.5) through the transform.
struct Georeference {
  // GDAL's geotransform: map x = t[0] + pixel * t[1] + line * t[2], map
  // y = t[3] + pixel * t[4] + line * t[5], pixel and line from the raster's
  // top-left corner.
  double transform[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  // The file's spatial reference as WKT.
  std::string wkt;
  // Map coordinates are eastings and northings in a linear unit rather
  // than longitudes and latitudes.
  bool projected = false;
  // The reference system's name, "WGS 84 / UTM zone 10N" or "WGS 84".
  std::string systemName;
  // The ground length in metres of one cell along a row (east-west) and
  // down a column (north-south); 0 when unknown.
  double columnMetres = 0.0;
  double rowMetres = 0.0;
  // Row 0 is the northern edge, column 0 the western (north-up files).
  bool rowsRunSouth = true;
  bool columnsRunEast = true;
};

// Metres on an ellipsoid (semi-major axis in metres, flattening; 0 for a
// sphere) per degree of longitude and of latitude at a latitude in degrees:
// the radius of the parallel and the meridian's radius of curvature.
struct DegreeMetres {
  double longitude = 0.0;
  double latitude = 0.0;
};
DegreeMetres metresPerDegree(double semiMajor, double flattening, double latitude);

// A grid position on the earth: WGS 84 latitude and longitude in degrees
// and, for a projected file, the file's own map coordinates.
struct MapPlace {
  double latitude = 0.0;
  double longitude = 0.0;
  bool projected = false;
  double easting = 0.0;
  double northing = 0.0;
};

// The status line's words for a place: "46.85321° N  121.76032° W", or for
// a projected file "E 594123  N 5191234  WGS 84 / UTM zone 10N  46.85321° N
// 121.76032° W". One unit of the last decimal is at most a tenth of a cell.
std::string placeText(const MapPlace& place, const Georeference& georeference);
