#pragma once

#include <string>
#include <vector>

#include "imageio/image.h"

// The picture as a PNG file at path, written in place.
bool writePngFile(const Image& image, const std::string& path, std::string* reason);

// The picture's PNG bytes, made through a hidden temporary file in the
// folder of besidePath (removed again); false with *reason on failure.
bool encodePng(const Image& image, const std::string& besidePath, std::vector<unsigned char>& bytes,
               std::string* reason);
