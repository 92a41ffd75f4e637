#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imageio/image.h"
#include "command.h"
#include "temp_folder.h"

namespace testsupport {

using Bytes = std::vector<unsigned char>;


void writeBytes(const std::string& name, const Bytes& bytes);
void writeText(const std::string& name, const std::string& text);
Bytes readBytes(const std::string& name);
bool fileExists(const std::string& name);


// Every regular file below a folder, sorted.
std::vector<std::string> filesBelow(const std::string& dir);

// A record of the given shape with a reproducible, varied pattern.
std::unique_ptr<Image> pattern(int width, int height, int channels, unsigned seed = 1);
Bytes pixelsOf(const Image& image);

// A decoded picture from an independent tool, expanded to 8-bit RGBA.
struct Rgba {
  int width = 0;
  int height = 0;
  Bytes pixels;
};
// Parses binary PGM, PPM or PAM (maxval up to 65535; 16-bit samples keep
// their high byte, other maxvals are scaled exactly when 255 is a multiple).
bool parseNetpbm(const Bytes& data, Rgba& out);
// The record expanded to RGBA the same way (grey copied, missing alpha 255).
Rgba toRgba(const Image& image);

}  // namespace testsupport
