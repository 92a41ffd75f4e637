// The pixel bound and headers that claim more than their file holds: refused
// before the claimed raster is allocated.
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "allocation_probe.h"
#include "imageio/image_format.h"
#include "imageio/jpeg.h"
#include "imageio/png.h"
#include "imageio/ppm.h"
#include "imageio/tiff.h"
#include "support.h"
#include "tiff_fixtures.h"

using namespace testsupport;

namespace {

constexpr std::size_t kSmall = 16 << 20;  // far below any claimed raster here

// Reads a file and checks it gives none without a large allocation.
void expectRefusedCheaply(std::unique_ptr<Image> (*reader)(const char*), const std::string& name,
                          const std::string& what) {
  resetLargestAllocation();
  std::unique_ptr<Image> image = reader(name.c_str());
  EXPECT_EQ(image, nullptr) << what;
  EXPECT_LT(largestAllocation(), kSmall) << what;
}

TEST(PixelBound, IsTwoToThe29) { EXPECT_EQ(kMaxImagePixels, 536870912); }

TEST(PixelBound, PpmHeadersBeyondTheBoundOrTheirData) {
  TempFolder dir;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"100000 x 100000, no data", "P6\n100000 100000\n255\n"},
      {"100000 x 100000, 100 bytes", "P6\n100000 100000\n255\n" + std::string(100, 'x')},
      {"one row beyond the bound", "P5 32768 16385 255\n" + std::string(1000, 'x')},
      {"one pixel beyond the bound", "P5 536870913 1 255\n" + std::string(1000, 'x')},
      {"within the bound, data short", "P5 16385 16385 255\n" + std::string(1000, 'x')},
      {"text map, data short", "P2 16000 16000 255\n" + std::string(1000, '1')},
      {"bitmap, data short", "P4 16384 16384\n" + std::string(1000, 'x')},
      {"plain bitmap, data short", "P1 16384 16384\n0101\n"},
  };
  for (const auto& c : cases) {
    const std::string name = dir.path("hostile.ppm");
    writeText(name, c.text);
    expectRefusedCheaply(readPPM, name, c.what);
  }
}

TEST(PixelBound, PpmAtTheBoundIsRead) {
  TempFolder dir;
  const std::string name = dir.path("bound.pbm");
  {
    // A bitmap keeps the file at 64 MiB for 2^29 pixels.
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("P4\n32768 16384\n", file);
    const std::vector<unsigned char> row(4096, 0);
    for (int r = 0; r < 16384; ++r) std::fwrite(row.data(), 1, row.size(), file);
    std::fclose(file);
  }
  std::unique_ptr<Image> image = readPPM(name.c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), static_cast<std::size_t>(kMaxImagePixels));
  EXPECT_TRUE(std::all_of(image->pixels, image->pixels + image->size(), [](unsigned char v) { return v == 255; }));
  image.reset();

  // One more row of data and of height: beyond the bound.
  std::FILE* file = std::fopen(name.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  std::fputs("P4\n32768 16385\n", file);
  std::fseek(file, 0, SEEK_END);
  const std::vector<unsigned char> row(4096, 0);
  std::fwrite(row.data(), 1, row.size(), file);
  std::fclose(file);
  expectRefusedCheaply(readPPM, name, "bitmap one row beyond the bound");
}

// Writes a one-bit grey PNG of zeros; small on disk at any size.
void writeBlankPng(const std::string& name, png_uint_32 width, png_uint_32 height) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  std::vector<unsigned char> row((width + 7) / 8, 0);
  for (png_uint_32 r = 0; r < height; ++r) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// Rewrites the IHDR of a PNG to claim another size and colour type, with a
// correct checksum, leaving the picture data as it is.
void claimPngSize(const std::string& name, std::uint32_t width, std::uint32_t height, int bitDepth, int colorType) {
  Bytes bytes = readBytes(name);
  ASSERT_GE(bytes.size(), 33u);
  auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<unsigned char>(value >> (24 - 8 * k));
  };
  put32(16, width);
  put32(20, height);
  bytes[24] = static_cast<unsigned char>(bitDepth);
  bytes[25] = static_cast<unsigned char>(colorType);
  put32(29, static_cast<std::uint32_t>(crc32(0, &bytes[12], 17)));
  writeBytes(name, bytes);
}

// The largest height grid of the terrain literature, 16385 x 16385, is
// beyond 2^28 pixels and within the bound.
TEST(PixelBound, PngOf16385SquareIsRead) {
  TempFolder dir;
  const std::string name = dir.path("grid.png");
  writeBlankPng(name, 16385, 16385);
  const std::size_t pixels = 16385u * 16385u;
  resetLargestAllocation();
  std::unique_ptr<Image> image = readPNG(name.c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_GE(largestAllocation(), pixels);
  EXPECT_EQ(image->channels, 1);
  EXPECT_EQ(image->size(), pixels);
  EXPECT_TRUE(std::all_of(image->pixels, image->pixels + image->size(), [](unsigned char v) { return v == 0; }));
}

TEST(PixelBound, PngHeadersBeyondTheBoundOrTheirData) {
  TempFolder dir;
  const std::string name = dir.path("hostile.png");
  const struct {
    const char* what;
    std::uint32_t width, height;
    int bitDepth, colorType;
  } cases[] = {
      {"one pixel column beyond the bound", 32769, 16384, 1, PNG_COLOR_TYPE_GRAY},
      {"largest size the library allows", 1000000, 1000000, 8, PNG_COLOR_TYPE_RGB},
      {"within the bound, more than the data could hold", 16000, 16000, 8, PNG_COLOR_TYPE_RGB_ALPHA},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(writePNG(name.c_str(), *pattern(8, 8, 3)));
    claimPngSize(name, c.width, c.height, c.bitDepth, c.colorType);
    expectRefusedCheaply(readPNG, name, c.what);
  }
}

// Sets the width, height and rows-per-strip entries of the first directory
// of a little-endian TIFF written by our writer, so that its one strip of
// data stands for the whole claimed picture.
void claimTiffSize(const std::string& name, std::uint32_t width, std::uint32_t height) {
  Bytes bytes = readBytes(name);
  ASSERT_EQ(bytes[0], 'I');
  auto get = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | bytes[at + k];
    return v;
  };
  const std::uint32_t ifd = get(4, 4);
  const std::uint32_t entries = get(ifd, 2);
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::size_t at = ifd + 2 + 12 * e;
    const std::uint32_t tag = get(at, 2);
    if (tag != 256 && tag != 257 && tag != 278) continue;
    // Stored as a 32-bit value so that any size fits.
    bytes[at + 2] = 4;
    bytes[at + 3] = 0;
    const std::uint32_t value = tag == 256 ? width : height;
    for (int k = 0; k < 4; ++k) bytes[at + 8 + k] = static_cast<unsigned char>(value >> (8 * k));
  }
  writeBytes(name, bytes);
}

TEST(PixelBound, TiffHeadersBeyondTheBoundOrTheirData) {
  TempFolder dir;
  const std::string name = dir.path("hostile.tif");
  const struct {
    const char* what;
    std::uint32_t width, height;
  } cases[] = {
      {"one pixel row beyond the bound", 32768, 16385},
      {"far beyond", 4000000000u, 4000000000u},
      {"within the bound, more than the data could hold", 16000, 16000},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(writeTIFF(name.c_str(), *pattern(4, 4, 1)));
    claimTiffSize(name, c.width, c.height);
    expectRefusedCheaply(readTIFF, name, c.what);
  }
}

// Rewrites the two values of the YCbCr subsampling entry in the first
// directory of a little-endian TIFF.
void claimSubsampling(const std::string& name, unsigned factor) {
  Bytes bytes = readBytes(name);
  ASSERT_EQ(bytes[0], 'I');
  const std::size_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::size_t>(bytes[7]) << 24;
  const unsigned entries = bytes[ifd] | bytes[ifd + 1] << 8;
  bool found = false;
  for (unsigned e = 0; e < entries; ++e) {
    const std::size_t at = ifd + 2 + 12 * e;
    if ((bytes[at] | bytes[at + 1] << 8) != TIFFTAG_YCBCRSUBSAMPLING) continue;
    bytes[at + 8] = bytes[at + 10] = static_cast<unsigned char>(factor);
    bytes[at + 9] = bytes[at + 11] = 0;
    found = true;
  }
  ASSERT_TRUE(found);
  writeBytes(name, bytes);
}

// Subsampled YCbCr is bounded by what its blocks really store, and only by
// subsampling the format allows: other values count as none.
TEST(PixelBound, SubsampledTiffHeadersBeyondTheirData) {
  TempFolder dir;
  const std::string name = dir.path("hostile.tif");
  for (unsigned factor : {1u, 2u, 4u, 3u, 8u, 0u}) {
    const int written = factor == 1 || factor == 2 ? static_cast<int>(factor) : 4;
    const int blocks = blockCount(8, 8, written, written);
    ASSERT_TRUE(writeYCbCrTiff(name, 8, 8, written, written, Bytes(64, 100),
                               Bytes(2 * static_cast<std::size_t>(blocks), 128)));
    if (static_cast<int>(factor) != written) claimSubsampling(name, factor);
    claimTiffSize(name, 16000, 16000);
    expectRefusedCheaply(readTIFF, name, "subsampling " + std::to_string(factor));
  }
}

TEST(PixelBound, JpegHeadersBeyondTheBound) {
  TempFolder dir;
  const std::string name = dir.path("hostile.jpg");
  ASSERT_TRUE(writeJPEG(name.c_str(), *pattern(16, 16, 1)));
  Bytes bytes = readBytes(name);
  // The frame header: FF C0, length, precision, height, width.
  std::size_t sof = 2;
  while (sof + 9 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, bytes.size());
  const unsigned height = 16385;
  const unsigned width = 32768;
  bytes[sof + 5] = static_cast<unsigned char>(height >> 8);
  bytes[sof + 6] = static_cast<unsigned char>(height);
  bytes[sof + 7] = static_cast<unsigned char>(width >> 8);
  bytes[sof + 8] = static_cast<unsigned char>(width);
  writeBytes(name, bytes);
  expectRefusedCheaply(readJPEG, name, "one pixel row beyond the bound");
}

}  // namespace
