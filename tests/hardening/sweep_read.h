#pragma once

#include <string>

#include "imageio/image_format.h"

// Reads the file through readImage (format -1: by the name's extension)
// twice, with fresh memory filled with different bytes each time, and adds a
// test failure unless both reads give none, or both give the same complete
// record: positive dimensions, a channel count the format delivers, no more
// pixels than readers accept, every byte of the raster set by the reader.
// The result tells whether the file gave an image.
bool sweepRead(const std::string& path, ImageFormat format = kFormatByExtension);
