#pragma once

#include <memory>
#include <string>

#include "imageio/image.h"

// Quality every JPEG is written with.
extern int jpegQuality;

// Decodes with the library's default output: 1 channel for greyscale, 3 for
// colour (RGB); Adobe's CMYK and YCCK files are converted to RGB, 3
// channels, and other four-component files (as the writer makes of RGBA)
// give their 4 components as they are. A fatal library error is
// reported by the library on the standard error stream and gives null;
// files with more than four components, and Huffman-coded ones that claim
// more pixels than their size could hold, give null too, as do progressive
// and multi-scan files whose coefficients need more than 512 MiB.
std::unique_ptr<Image> readJPEG(const char* name);

// Baseline JPEG at jpegQuality, with no chroma subsampling (4:4:4) at 100:
// greyscale for one channel, YCbCr for three,
// two or four channels as that many components without colour conversion.
// Records with more than four channels are refused before the file is
// opened. A fatal library error is reported as the library does and gives
// false; *reason, when given, says why a write failed.
bool writeJPEG(const char* name, const Image& image, std::string* reason = nullptr);
