#pragma once

#include <memory>

#include "imageio/image.h"

// Quality every JPEG is written with.
extern int jpegQuality;

// Decodes with the library's default output: 1 channel for greyscale, 3 for
// colour (RGB), 4 for four-component files (CMYK). A fatal library error is
// reported by the library on the standard error stream and gives null;
// files with more than four components give null too.
std::unique_ptr<Image> readJPEG(const char* name);

// Baseline JPEG at jpegQuality: greyscale for one channel, YCbCr for three,
// other counts as that many components without colour conversion. A fatal
// library error is reported as the library does and gives false.
bool writeJPEG(const char* name, const Image& image);
