#pragma once

#include <memory>
#include <optional>

#include "imageio/image.h"
#include "terrain/grid/georeference.h"
#include "terrain/grid/height_field.h"

// Raster files read through GDAL: the first band of anything GDAL opens as
// a raster, a local file or a name over HTTP (opened as gdal_open.h says).
// GDAL's own messages are kept from the standard error stream; when a read
// fails, its errors are written there, each on a line starting "GDAL: ".

// How wide the samples of a file's first band are, as GDAL sees it, without
// reading them; nothing is written for a file GDAL cannot open.
enum class RasterSamples { unreadable, eightBit, wider };
RasterSamples rasterSamples(const char* name);
// The same with the band's size, 0 x 0 for a file GDAL cannot open; with
// showFailure, GDAL's errors then go to the standard error stream as a
// failed read's do (a name over HTTP is opened once, not again to read it:
// GDAL keeps a failed answer and would give another reason the second time).
struct RasterShape {
  RasterSamples samples = RasterSamples::unreadable;
  int width = 0;
  int height = 0;
};
RasterShape rasterShape(const char* name, bool showFailure = false);

// What a read gave: the bytes of an 8-bit band as a one-channel image, or
// the heights of a wider band (scale and offset applied, voids filled).
struct RasterHeights {
  std::unique_ptr<Image> bytes;
  // Heights in the band's own unit; levels() holds heights, not levels yet.
  std::unique_ptr<HeightField> heights;
  // Metres in one unit of the heights: 1 for metres, 0.3048 for feet, and
  // 0 when the file does not say and is not georeferenced.
  double metresPerUnit = 0.0;
  // Grid points that held no height. They are filled by interpolation from
  // the heights up to 100 points around (less when there are tens of
  // millions of them); any farther from a height stay NaN.
  long long voids = 0;
  // Where the heights lie, when the file has both a geotransform and a
  // spatial reference.
  std::optional<Georeference> georeference;
};

// The first band of the named file, or neither member set when GDAL cannot
// read it, it has more pixels than kMaxImagePixels or no valid height.
RasterHeights readRaster(const char* name);
