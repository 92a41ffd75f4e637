#pragma once

#include <memory>

#include "imageio/image.h"
#include "terrain/height_field.h"

// A picture through the image readers (by extension); one with no pixels
// counts as unreadable and gives null. Neither reader here opens a FIFO, a
// socket or a device (or a link to one): such a name gives nothing.
std::unique_ptr<Image> readPicture(const char* name);

// What a height file gave: an 8-bit picture, whose first channel holds the
// levels, or an elevation model's floating-point levels. Neither is set when
// the file cannot be read.
struct TerrainHeights {
  std::unique_ptr<Image> image;
  std::unique_ptr<HeightField> field;
  bool empty() const { return !image && !field; }
};

// Reads a height file. 8-bit pictures in the image formats go to the image
// readers, exactly as textures do. Files whose samples are wider than 8 bits
// (16-bit PNG, TIFF or PGM, Int16 or Float32 GeoTIFF), files of other formats
// (SRTM .hgt, ASCII grids, anything GDAL reads) and files the image readers
// refuse go to GDAL. An 8-bit band read there keeps its bytes as levels;
// wider heights become levels from 0 (the lowest) to 255 (the highest), with
// their voids filled by interpolation (those farther than 100 points from
// any height take the lowest) and their metres kept.
TerrainHeights readHeights(const char* name);
