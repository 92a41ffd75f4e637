/*
 * Writes small 8-bit TIFF files through libtiff with exactly the samples a test supplies, either
 * RGBA with a chosen kind of fourth sample or subsampled YCbCr. Both writers set the tags first,
 * put the whole picture into strip 0 and return true only if libtiff took the full strip.
 */
#include "tiff_fixtures.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>

namespace testsupport {

// Both divisions round up, so partial blocks count: 5 by 3 pixels in 2 by 2 blocks give 3 * 2 = 6.
int blockCount(int width, int height, int h, int v) { return (width + h - 1) / h * ((height + v - 1) / v); }

bool writeRgbaTiff(const std::string& name, int width, int height, const std::vector<unsigned char>& rgba,
                   int extraSampleKind) {
  TIFF* tiff = TIFFOpen(name.c_str(), "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  const std::uint16_t kind[] = {static_cast<std::uint16_t>(extraSampleKind)};
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, kind);
  // One strip as tall as the picture lets a single write of strip 0 hold all rows.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
  // libtiff takes a non-const buffer and may alter it while encoding, so it gets a copy.
  std::vector<unsigned char> strip(rgba);
  const bool written = TIFFWriteEncodedStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size())) ==
                       static_cast<tmsize_t>(strip.size());
  TIFFClose(tiff);
  return written;
}

bool writeYCbCrTiff(const std::string& name, int width, int height, int h, int v,
                    const std::vector<unsigned char>& luma, const std::vector<unsigned char>& chroma) {
  TIFF* tiff = TIFFOpen(name.c_str(), "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, h, v);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
  const int across = (width + h - 1) / h;
  const int down = (height + v - 1) / v;
  std::vector<unsigned char> strip;
  // Each block holds its h * v luma samples followed by one chroma pair, so a 2 by 2 block takes 6
  // bytes.
  for (int by = 0; by < down; ++by) {
    for (int bx = 0; bx < across; ++bx) {
      // Samples beyond the picture's edge repeat the last row and column.
      for (int y = 0; y < v; ++y) {
        for (int x = 0; x < h; ++x) {
          const int row = std::min(by * v + y, height - 1);
          // For width 5 and h 2, the third block asks for columns 4 and 5, and 5 becomes 4.
          const int column = std::min(bx * h + x, width - 1);
          strip.push_back(luma[static_cast<std::size_t>(row) * width + column]);
        }
      }
      // Chroma is given in pairs, block by block along each row, so it needs 2 * blockCount bytes.
      const std::size_t block = static_cast<std::size_t>(by) * across + bx;
      strip.push_back(chroma[2 * block]);
      strip.push_back(chroma[2 * block + 1]);
    }
  }
  const bool written = TIFFWriteEncodedStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size())) ==
                       static_cast<tmsize_t>(strip.size());
  TIFFClose(tiff);
  return written;
}

}  // namespace testsupport
