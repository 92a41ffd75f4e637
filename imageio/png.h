#pragma once

#include <memory>
#include <string>

#include "imageio/image.h"

// Any PNG, reduced to 8 bits per sample with palettes and low grey depths
// expanded and transparency turned into alpha: 1 to 4 channels. Null when
// the library reports an error or the header claims more than allowed or
// than the file could hold.
std::unique_ptr<Image> readPNG(const char* name);

// 8-bit, non-interlaced: grey, grey and alpha, RGB (3 or more channels, first
// three kept) or RGB and alpha. False when the library or the file fails,
// with *reason, when given, saying why.
bool writePNG(const char* name, const Image& image, std::string* reason = nullptr);
