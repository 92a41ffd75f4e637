#include <gtest/gtest.h>

#include <string>

#include "terrain/grid/georeference.h"

namespace {

Georeference geographic(double cellDegrees) {
  Georeference georeference;
  const double t[6] = {-122.0, cellDegrees, 0.0, 47.0, 0.0, -cellDegrees};
  for (int k = 0; k < 6; ++k) georeference.transform[k] = t[k];
  georeference.systemName = "WGS 84";
  return georeference;
}

// A projected grid of cells `cell` units wide, each unit metresPerUnit.
Georeference projected(double cell, double metresPerUnit, const std::string& name) {
  Georeference georeference;
  const double t[6] = {590000.0, cell, 0.0, 5200000.0, 0.0, -cell};
  for (int k = 0; k < 6; ++k) georeference.transform[k] = t[k];
  georeference.projected = true;
  georeference.systemName = name;
  georeference.columnMetres = georeference.rowMetres = cell * metresPerUnit;
  return georeference;
}

MapPlace at(double latitude, double longitude) { return MapPlace{latitude, longitude, false, 0.0, 0.0}; }

MapPlace mapped(double easting, double northing, double latitude, double longitude) {
  return MapPlace{latitude, longitude, true, easting, northing};
}

TEST(PlaceText, HemispheresAndDecimalsFromTheCell) {
  const struct {
    Georeference georeference;
    MapPlace place;
    const char* want;
  } cases[] = {
      // 3" cells: a tenth is 8.3e-5 degrees, five decimals.
      {geographic(1.0 / 1200), at(46.853214, -121.760324), "46.85321\u00B0 N  121.76032\u00B0 W"},
      {geographic(1.0 / 1200), at(-33.867812, 151.207321), "33.86781\u00B0 S  151.20732\u00B0 E"},
      // Within rounding of zero the hemisphere is the positive one.
      {geographic(1.0 / 1200), at(-0.000001, -0.000004), "0.00000\u00B0 N  0.00000\u00B0 E"},
      // A tenth of 0.001 is exactly one unit of the fourth decimal.
      {geographic(0.001), at(27.98812, 86.92501), "27.9881\u00B0 N  86.9250\u00B0 E"},
      {geographic(0.0009), at(27.98812, 86.92501), "27.98812\u00B0 N  86.92501\u00B0 E"},
      // Clamped to four and to eight decimals.
      {geographic(1.0), at(35.36, 138.73), "35.3600\u00B0 N  138.7300\u00B0 E"},
      {geographic(1e-8), at(35.3606251234, 138.7274561234), "35.36062512\u00B0 N  138.72745612\u00B0 E"},
      // 30 m cells: whole metres, and 30 m / 111 km / 10 needs five decimals.
      {projected(30.0, 1.0, "WGS 84 / UTM zone 10N"), mapped(594123.4, 5191234.4, 46.853214, -121.760324),
       "E 594123  N 5191234  WGS 84 / UTM zone 10N  46.85321\u00B0 N  121.76032\u00B0 W"},
      {projected(1.0, 1.0, "WGS 84 / UTM zone 54N"), mapped(300012.34, 3915123.46, 35.3606251, 138.7274561),
       "E 300012.3  N 3915123.5  WGS 84 / UTM zone 54N  35.3606251\u00B0 N  138.7274561\u00B0 E"},
      {projected(0.25, 1.0, "WGS 84 / UTM zone 45N"), mapped(492625.123, 3095886.456, 27.98812, 86.92501),
       "E 492625.12  N 3095886.46  WGS 84 / UTM zone 45N  27.9881200\u00B0 N  86.9250100\u00B0 E"},
      // Feet: ten-foot cells are 3.048 m, so six decimals of degrees.
      {projected(10.0, 0.3048, "NAD83 / Washington South (ftUS)"), mapped(1150123.4, 650123.4, 46.5, -121.5),
       "E 1150123  N 650123  NAD83 / Washington South (ftUS)  46.500000\u00B0 N  121.500000\u00B0 W"},
      // Metres unknown: the most decimals; no name, no gap for it.
      {projected(30.0, 0.0, ""), mapped(-1200.0, 800.0, -45.5, -0.25),
       "E -1200  N 800  45.50000000\u00B0 S  0.25000000\u00B0 W"},
  };
  for (const auto& c : cases) EXPECT_EQ(placeText(c.place, c.georeference), c.want);
}

}  // namespace
