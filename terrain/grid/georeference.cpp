#include "terrain/grid/georeference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Roughly the metres in a degree of latitude, for the decimals a cell in
// metres needs.
constexpr double kMetresPerDegree = 111320.0;
// Decimals of degrees and of map coordinates.
constexpr int kFewestDegreeDecimals = 4;
constexpr int kMostDegreeDecimals = 8;
constexpr int kMostMapDecimals = 6;

// Decimals that make one unit of the last at most a tenth of the cell, or
// `most` when the cell is not known.
int decimalsFor(double cell, int fewest, int most) {
  if (!(cell > 0.0) || !std::isfinite(cell)) return most;
  // The small allowance keeps exact powers of ten from taking one more.
  const double decimals = std::ceil(-std::log10(cell / 10.0) - 1e-9);
  return static_cast<int>(std::clamp(decimals, static_cast<double>(fewest), static_cast<double>(most)));
}

// The smaller of two cell sides, ignoring one that is not known.
double finerSide(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  if (!(a > 0.0)) return b;
  if (!(b > 0.0)) return a;
  return std::min(a, b);
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// "46.85321° N": the magnitude and its hemisphere, which is the positive
// one for a value that rounds to zero.
std::string angle(double value, int decimals, const char* positive, const char* negative) {
  const std::string magnitude = fixed(std::fabs(value), decimals);
  const bool zero = magnitude.find_first_not_of("0.") == std::string::npos;
  return magnitude + "\u00B0 " + (value < 0.0 && !zero ? negative : positive);
}

}  // namespace

DegreeMetres metresPerDegree(double semiMajor, double flattening, double latitude) {
  const double phi = std::clamp(latitude, -90.0, 90.0) * kPi / 180.0;
  const double e2 = flattening * (2.0 - flattening);
  const double s = std::sin(phi);
  const double w = std::sqrt(1.0 - e2 * s * s);
  const double prime = semiMajor / w;
  const double meridian = semiMajor * (1.0 - e2) / (w * w * w);
  return DegreeMetres{prime * std::cos(phi) * kPi / 180.0, meridian * kPi / 180.0};
}

std::string placeText(const MapPlace& place, const Georeference& georeference) {
  const double* t = georeference.transform;
  int degreeDecimals = 0;
  std::string text;
  if (place.projected) {
    const int mapDecimals = decimalsFor(finerSide(t[1], t[5]), 0, kMostMapDecimals);
    const double metres = finerSide(georeference.columnMetres, georeference.rowMetres);
    degreeDecimals = decimalsFor(metres / kMetresPerDegree, kFewestDegreeDecimals, kMostDegreeDecimals);
    text = "E " + fixed(place.easting, mapDecimals) + "  N " + fixed(place.northing, mapDecimals) + "  ";
    if (!georeference.systemName.empty()) text += georeference.systemName + "  ";
  } else {
    degreeDecimals = decimalsFor(finerSide(t[1], t[5]), kFewestDegreeDecimals, kMostDegreeDecimals);
  }
  return text + angle(place.latitude, degreeDecimals, "N", "S") + "  " +
         angle(place.longitude, degreeDecimals, "E", "W");
}
