#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/image_check.h"
#include "imageio/image.h"
#include "terrain/files/terrain_files.h"

namespace {

// Extensions the first input byte picks from: the image formats, which go
// to GDAL only with wide samples or when the image readers refuse them, and
// names GDAL alone reads.
const char* const kExtensions[] = {"tif", "png", "ppm", "jpg", "hgt", "asc", "pgm", "vrt", ""};

[[noreturn]] void fail(const char* what, const HeightField& field) {
  std::fprintf(stderr, "bad height field (%s): %d x %d\n", what, field.width(), field.height());
  std::abort();
}

// Aborts unless the field is whole: a size within the readers' bound and
// levels from 0 to 255 with no void left, metres finite where it has them.
void checkField(const HeightField& field) {
  if (field.width() < 1 || field.height() < 1) fail("empty", field);
  const std::uint64_t count = std::uint64_t(field.width()) * std::uint64_t(field.height());
  if (count > static_cast<std::uint64_t>(kMaxImagePixels)) fail("too many points", field);
  float lowest = 255.0f, highest = 0.0f;
  for (std::uint64_t k = 0; k < count; ++k) {
    const float level = field.levels()[k];
    if (!(level >= 0.0f && level <= 255.0f)) fail("level outside 0 to 255", field);
    lowest = level < lowest ? level : lowest;
    highest = level > highest ? level : highest;
  }
  if (lowest != 0.0f || (highest != 255.0f && highest != 0.0f)) fail("levels do not span 0 to 255", field);
  if (field.hasMetres() && !(std::isfinite(field.metresAt(0.0)) && std::isfinite(field.metresAt(255.0))))
    fail("metres not finite", field);
}

}  // namespace

// GDAL asks for whatever a header claims and copes when the memory is not
// there, as the program does in its normal build: the sanitizer's allocator
// must give null for an impossible request, as the system's does, rather
// than end the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

// Input: one byte choosing the file name's extension, then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = FuzzInputFile::write(data + 1, size - 1, kExtensions[data[0] % std::size(kExtensions)]);
  if (path.empty()) {
    std::fprintf(stderr, "cannot write the fuzz input file\n");
    std::abort();
  }
  const GridHeights heights = readHeights(path.c_str());
  if (heights.picture() && heights.field()) std::abort();
  checkImage(heights.picture(), {1});
  if (heights.field()) checkField(*heights.field());
  FuzzInputFile::remove(path);
  return 0;
}
