#pragma once

#include <memory>
#include <string>

#include "imageio/image.h"

// 0 PPM, 1 PNG, 2 TIFF, 3 JPEG; -1 none found, or "choose by extension".
using ImageFormat = int;
constexpr ImageFormat kFormatByExtension = -1;
constexpr ImageFormat kFormatPPM = 0;
constexpr ImageFormat kFormatPNG = 1;
constexpr ImageFormat kFormatTIFF = 2;
constexpr ImageFormat kFormatJPEG = 3;

// Display name ("PPM", "PNG", "TIFF", "JPEG") or null outside 0..3.
const char* formatName(ImageFormat format);
// Extension ("ppm", "png", "tif", "jpg") or null outside 0..3.
const char* formatExtension(ImageFormat format);
// The format named by the text after the last '.', compared case-blind; -1 if none.
ImageFormat formatFromFileName(const char* name);

// A new image, or null on any failure. A negative format chooses by extension.
std::unique_ptr<Image> readImage(const char* name, ImageFormat format = kFormatByExtension);
// True when the file was written. A negative format chooses by extension.
// The file is written whole to a temporary file beside it and only then
// takes its name, so a failed write leaves an existing file as it was (see
// replaceFile for devices, links and special files). On failure *reason,
// when given, gets a short text saying why: the system's text for the step
// that failed, such as "No space left on device", or "the format cannot
// hold this image".
bool writeImage(const char* name, const Image& image, ImageFormat format = kFormatByExtension,
                std::string* reason = nullptr);

// Reverses the order of all pixels (a half turn of the picture).
void reversePixels(Image& image);
// Reverses the order of the pixels within each row.
void mirrorRows(Image& image);
