/*
 * Maps file names to formats and formats to codecs. Reading and writing both go through
 * chosenFormat, so a negative format means the name's extension in either; a number above 3 passes
 * through unchanged and fails in the switch. Reading calls the codec on the name itself, while
 * writing lets replaceFile decide which path the codec opens.
 */
#include "imageio/image_format.h"

#include <cstring>
#include <string>

#include "imageio/file_replacement.h"
#include "imageio/jpeg.h"
#include "imageio/png.h"
#include "imageio/ppm.h"
#include "imageio/tiff.h"
#include "imageio/write_failure.h"

namespace {

constexpr int kFormatCount = 4;
// Both tables are indexed by the format constants, so their order must follow 0 to 3.
const char* const kNames[kFormatCount] = {"PPM", "PNG", "TIFF", "JPEG"};
const char* const kExtensions[kFormatCount] = {"ppm", "png", "tif", "jpg"};

ImageFormat chosenFormat(const char* name, ImageFormat format) {
  return format < 0 ? formatFromFileName(name) : format;
}

}  // namespace

const char* formatName(ImageFormat format) {
  return format >= 0 && format < kFormatCount ? kNames[format] : nullptr;
}

const char* formatExtension(ImageFormat format) {
  return format >= 0 && format < kFormatCount ? kExtensions[format] : nullptr;
}

ImageFormat formatFromFileName(const char* name) {
  if (!name) return kFormatByExtension;
  // The last dot of the whole path counts: "a.b/c" yields "b/c", which matches no format.
  const char* dot = std::strrchr(name, '.');
  if (!dot) return kFormatByExtension;
  // Only A to Z are folded, whatever the locale.
  std::string extension(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (int format = 0; format < kFormatCount; ++format) {
    if (extension == kExtensions[format]) return format;
  }
  // A second spelling, outside the table; "jpeg" has none and gives -1.
  if (extension == "tiff") return kFormatTIFF;
  return kFormatByExtension;
}

std::unique_ptr<Image> readImage(const char* name, ImageFormat format) {
  if (!name) return nullptr;
  switch (chosenFormat(name, format)) {
    case kFormatPPM: return readPPM(name);
    case kFormatPNG: return readPNG(name);
    case kFormatTIFF: return readTIFF(name);
    case kFormatJPEG: return readJPEG(name);
    default: return nullptr;
  }
}

bool writeImage(const char* name, const Image& image, ImageFormat format, std::string* reason) {
  if (!name) {
    setFailure(reason, "no file name");
    return false;
  }
  bool (*writer)(const char*, const Image&, std::string*) = nullptr;
  switch (chosenFormat(name, format)) {
    case kFormatPPM: writer = writePPM; break;
    case kFormatPNG: writer = writePNG; break;
    case kFormatTIFF: writer = writeTIFF; break;
    case kFormatJPEG: writer = writeJPEG; break;
    default:
      setFailure(reason, "unknown image format");
      return false;
  }
  // The lambda may capture by reference because replaceFile runs it before returning.
  return replaceFile(
      name, [&](const char* path, std::string* why) { return writer(path, image, why); }, reason);
}
