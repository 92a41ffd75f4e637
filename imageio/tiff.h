#pragma once

#include <memory>
#include <string>

#include "imageio/image.h"

// Uncompressed 8-bit TIFF, samples interleaved, top row first: grey for one
// channel, grey and alpha for two, RGB for three or more (a fourth sample
// carries no alpha mark). Refuses empty records; false also when the library
// refuses a field or a write fails, with *reason, when given, saying why.
bool writeTIFF(const char* name, const Image& image, std::string* reason = nullptr);

// Any TIFF the library can decode to RGBA, keeping as many bytes per pixel as
// the file has samples (1 grey or palette red, 2 grey and alpha, 3 RGB,
// 4 RGBA with colour and alpha as stored, also where the alpha is
// unassociated). Null when the file cannot be decoded completely, has more
// than four samples, or claims more pixels than allowed or than its data
// could hold.
std::unique_ptr<Image> readTIFF(const char* name);
