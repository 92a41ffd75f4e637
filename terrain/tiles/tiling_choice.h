#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Whether a height file GDAL reads opens tiled: its grid a pyramid read on
// demand, a coarse level of it held (coarse_level.h), rather than read
// whole. Pure.

// What reading a grid whole takes a point, all told: the levels, the exact
// picture's geometry, the level of detail, the pointer's pyramid and GL's
// copies (36 to 39 bytes measured at 16385 x 16385).
constexpr double kWholeReadBytesPerPoint = 40.0;
// Grids of more points open tiled even where they fit: above this the
// whole read's first picture is slower than the tiled start.
constexpr long long kTileAbovePoints = 1LL << 26;
// The environment variable that sets that threshold instead (0 tiles every
// file GDAL reads): for tests and for trying either path on one file.
constexpr const char* kTileAboveVariable = "TERRAIN_TILE_ABOVE_POINTS";

// A grid by URL of up to this many points is read whole: its coarse level
// would be the grid itself (coarse_level.h's kCoarseSide squared).
constexpr long long kRemoteWholePoints = 1025LL * 1025;

struct TilingFacts {
  long long points = 0;         // of the raster's first band
  bool remote = false;          // a name GDAL reads over the network
  std::size_t usableBytes = 0;  // usableMemoryBytes(); 0 when unknown
  std::optional<long long> tileAbovePoints;  // from kTileAboveVariable
};

// Tiled when the grid has more points than the threshold (kTileAbovePoints,
// kRemoteWholePoints for a remote name, unless the environment sets it) or
// when the whole read would not fit the usable memory.
bool opensTiled(const TilingFacts& facts);

// A name GDAL reads over the network: /vsicurl/ (and its streaming and
// object-store kin) or an http, https or ftp URL.
bool isRemoteName(const std::string& name);

// The threshold a value of kTileAboveVariable gives: a whole decimal
// number of points; nothing for no value or anything else.
std::optional<long long> parseTileAbovePoints(const char* text);
// The same from the environment now.
std::optional<long long> tileAbovePointsFromEnvironment();
