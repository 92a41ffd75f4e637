#pragma once

#include <istream>
#include <memory>
#include <string>

#include "imageio/image.h"

// Netpbm grey and colour maps in their text and binary forms, and bitmaps
// (1 is black, 0; 0 is white, 255). Binary samples are kept as stored; text
// samples are scaled to 0..255. Null for a damaged header, a maximum value
// outside 1..65535 (1..255 for binary maps), a raster that ends early, or a
// picture larger than allowed.
std::unique_ptr<Image> readPPM(const char* name);

// Raw greymap (P5) for one channel, raw pixmap (P6) for three or more (only
// the first three kept). Refuses two channels, fewer than one and empty
// records without touching the file; false when writing fails. On failure
// *reason, when given, says why.
bool writePPM(const char* name, const Image& image, std::string* reason = nullptr);

// Skips white space and '#' comments up to the next token.
std::istream& skipComments(std::istream& stream);
