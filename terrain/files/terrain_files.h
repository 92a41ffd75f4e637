#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "imageio/image.h"
#include "terrain/grid/grid_heights.h"

// A picture through the image readers (by extension); one with no pixels
// counts as unreadable and gives null. Neither reader here opens a FIFO, a
// socket or a device (or a link to one): such a name gives nothing.
std::unique_ptr<Image> readPicture(const char* name);

// Reads a height file. 8-bit pictures in the image formats go to the image
// readers, exactly as textures do. Files whose samples are wider than 8 bits
// (16-bit PNG, TIFF or PGM, Int16 or Float32 GeoTIFF), files of other formats
// (SRTM .hgt, ASCII grids, anything GDAL reads) and files the image readers
// refuse go to GDAL. An 8-bit band read there keeps its bytes as levels;
// wider heights become levels from 0 (the lowest) to 255 (the highest), with
// their voids filled by interpolation (those farther than 100 points from
// any height take the lowest) and their metres kept; a georeferenced
// file's field carries where it lies (HeightField::georeference). A name
// over HTTP (see isHttpName) goes to GDAL only.
GridHeights readHeights(const char* name);

// The files named on the command line, as far as they have been read.
struct StartupFiles {
  GridHeights heights;
  std::unique_ptr<Image> texture;
  // The name the heights were read from, once they are.
  std::string heightsName = {};
};

// Takes one file named on the command line: the first readable file becomes
// the heights, the next the texture, later ones are ignored. Before a read
// its progress line ("Reading terrain data from file: NAME", or texture)
// goes to the standard error stream, and after a failed one the same with
// "Could not read"; a read stopped through cancel (see ReadControl) says
// nothing more.
void takeStartupFile(StartupFiles& files, const char* name, const std::atomic<bool>* cancel = nullptr);
// "Could not read terrain data from file: NAME" (what: "terrain" or
// "texture") on the standard error stream.
void reportUnreadable(const char* what, const std::string& name);
// True for a regular file of at least kBehindWindowBytes: one worth reading
// behind the window rather than before it shows.
bool readsBehindWindow(const char* name);
constexpr unsigned long long kBehindWindowBytes = 64ULL << 20;
