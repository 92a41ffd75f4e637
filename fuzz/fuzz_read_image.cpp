#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz/reader_harness.h"
#include "imageio/image_format.h"

namespace {

// Extensions the first input byte picks from; the last ones match no format,
// so the reader must give none without reading.
const char* const kExtensions[] = {"ppm", "png", "tif", "tiff", "jpg", "PPM", "PNG",
                                   "TIF", "TIFF", "JPG", "jpeg", "pgm", ""};

std::unique_ptr<Image> readByExtension(const char* name) { return readImage(name); }

std::unique_ptr<Image> refuseUnlessNone(const char* name) {
  std::unique_ptr<Image> image = readImage(name);
  if (image) std::abort();
  return image;
}

}  // namespace

// Input: one byte choosing the file name's extension, then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* extension = kExtensions[data[0] % std::size(kExtensions)];
  switch (formatFromFileName((std::string("input.") + extension).c_str())) {
    case kFormatPPM:
      runReader(data + 1, size - 1, extension, readByExtension, {1, 3});
      break;
    case kFormatPNG:
    case kFormatTIFF:
    case kFormatJPEG:
      runReader(data + 1, size - 1, extension, readByExtension, {1, 2, 3, 4});
      break;
    default:
      runReader(data + 1, size - 1, extension, refuseUnlessNone, {});
      break;
  }
  return 0;
}
