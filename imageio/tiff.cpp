#include "imageio/tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "imageio/read_control.h"
#include "imageio/read_limits.h"
#include "imageio/write_failure.h"

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The most decoded bytes one stored byte can give for schemes with a known
// bound (deflate's is 1032; packbits 128 bytes from 2; LZW and JPEG taken
// generously). Other schemes, such as the fax codes, have no useful bound.
std::uint64_t maxExpansion(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_LZW:
    case COMPRESSION_JPEG: return 2048;
    default: return 0;
  }
}

// Bytes of picture data the file really holds, counting each strip or tile
// only as far as the file reaches; stops once `enough` is reached.
std::uint64_t storedBytes(TIFF* tiff, std::uint64_t fileSize, std::uint64_t enough) {
  const std::uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < pieces && total < enough; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
    const std::uint64_t count = TIFFGetStrileByteCount(tiff, i);
    if (offset >= fileSize) continue;
    total += count < fileSize - offset ? count : fileSize - offset;
  }
  return total;
}

// The fewest bytes the picture decodes to. Chroma-subsampled YCbCr stores
// one Cb and one Cr sample per block of h x v pixels (blocks cut at the
// right and bottom edges still count whole). Subsampling values the format
// does not allow count as none, which gives the most bytes.
std::uint64_t leastDecodedBytes(TIFF* tiff, std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                                std::uint16_t bitsPerSample) {
  std::uint16_t photometric = 0;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  std::uint64_t h = 1;
  std::uint64_t v = 1;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_YCBCR &&
      planar == PLANARCONFIG_CONTIG && samples == 3) {
    std::uint16_t horizontal = 1;
    std::uint16_t vertical = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
    auto allowed = [](std::uint16_t factor) { return factor == 1 || factor == 2 || factor == 4; };
    if (allowed(horizontal) && allowed(vertical)) {
      h = horizontal;
      v = vertical;
    }
  }
  const std::uint64_t blocks = (width + h - 1) / h * ((height + v - 1) / v);
  const std::uint64_t samplesPerBlock = h * v == 1 ? samples : h * v + 2;
  return blocks * samplesPerBlock * bitsPerSample / 8;
}

// False when the header claims more samples than the file's data could
// decode to, so that no raster of the claimed size is allocated for it.
bool dataCouldHold(TIFF* tiff, const char* name, std::uint32_t width, std::uint32_t height,
                   std::uint16_t samples) {
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t bitsPerSample = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  const std::uint64_t expansion = maxExpansion(compression);
  if (expansion == 0) return true;
  const std::uint64_t decoded = leastDecodedBytes(tiff, width, height, samples, bitsPerSample);
  constexpr std::uint64_t kSlack = 64 * 1024;
  if (decoded <= kSlack) return true;
  const std::uint64_t needed = (decoded - kSlack + expansion - 1) / expansion;
  return storedBytes(tiff, fileSizeOf(name), needed) >= needed;
}

constexpr std::uint32_t kBandRows = 256;

// Copies the bottom-up RGBA raster into the record top row first, keeping the
// bytes the record's channels name: grey or palette red; red and alpha; RGB;
// RGBA. False when the read is cancelled meanwhile.
bool unpackRaster(const std::uint32_t* raster, Image& image) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const int channels = image.channels;
  unsigned char* out = image.pixels;
  for (int row = image.height - 1; row >= 0; --row) {
    if (row % kBandRows == 0 && readCancelled()) return false;
    const std::uint32_t* word = raster + static_cast<std::size_t>(row) * width;
    for (std::size_t x = 0; x < width; ++x, ++word) {
      const std::uint32_t rgba = *word;
      *out++ = static_cast<unsigned char>(TIFFGetR(rgba));
      if (channels >= 3) {
        *out++ = static_cast<unsigned char>(TIFFGetG(rgba));
        *out++ = static_cast<unsigned char>(TIFFGetB(rgba));
      }
      if (channels == 2 || channels == 4) *out++ = static_cast<unsigned char>(TIFFGetA(rgba));
    }
  }
  return true;
}

// Rows decoded at once under a read control: whole strips or tiles, at
// least kBandRows of them.

std::uint32_t bandRows(TIFF* tiff, std::uint32_t height) {
  std::uint32_t piece = 0;
  if (TIFFIsTiled(tiff))
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &piece);
  else
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &piece);
  if (piece == 0 || piece >= height) return height;
  return std::min(height, (kBandRows + piece - 1) / piece * piece);
}

// Decodes the picture into a bottom-up raster as TIFFReadRGBAImage does,
// stopping at the first error, since a picture decoded only in part gives
// none. Under a read control a top-down picture (the usual kind) is decoded
// in bands of rows, so that the read can be followed and stopped.
bool decodeRaster(TIFF* tiff, std::uint32_t width, std::uint32_t height, std::uint32_t* raster) {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (!readControlled() || orientation != ORIENTATION_TOPLEFT)
    return TIFFReadRGBAImage(tiff, width, height, raster, 1) == 1;
  char message[1024] = "";
  TIFFRGBAImage image;
  if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image, tiff, 1, message)) {
    TIFFError(TIFFFileName(tiff), "%s", message);
    return false;
  }
  image.req_orientation = ORIENTATION_BOTLEFT;
  const std::uint32_t band = bandRows(tiff, height);
  bool decoded = true;
  for (std::uint32_t row = 0; decoded && row < height; row += band) {
    reportReadShare(row, height);
    if (readCancelled()) {
      decoded = false;
      break;
    }
    const std::uint32_t rows = std::min(band, height - row);
    image.row_offset = static_cast<int>(row);
    image.col_offset = 0;
    // Bottom-up: the band's rows end where the rows above it begin.
    decoded = TIFFRGBAImageGet(&image, raster + static_cast<std::size_t>(height - row - rows) * width, width, rows) == 1;
  }
  TIFFRGBAImageEnd(&image);
  return decoded;
}

// The library's RGBA decoding multiplies red, green and blue by an
// unassociated alpha. Marked as associated, the same samples come through as
// stored, which is what the record holds: colour and alpha apart.
void keepUnassociatedColours(TIFF* tiff) {
  std::uint16_t photometric = 0;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_RGB) return;
  std::uint16_t count = 0;
  std::uint16_t* types = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types) || count == 0 ||
      types[0] != EXTRASAMPLE_UNASSALPHA) {
    return;
  }
  std::vector<std::uint16_t> marked(types, types + count);
  marked[0] = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, count, marked.data());
}

// Opens without mapping the file, which would add its whole size to the
// peak memory of a read. This library version fails on uncompressed tiles
// read that way, so those files are opened again, mapped.
TiffHandle openForReading(const char* name) {
  TiffHandle tiff(TIFFOpen(name, "rm"));
  if (!tiff || !TIFFIsTiled(tiff.get())) return tiff;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
  if (compression != COMPRESSION_NONE) return tiff;
  tiff.reset();
  return TiffHandle(TIFFOpen(name, "r"));
}

}  // namespace

bool writeTIFF(const char* name, const Image& image, std::string* reason) {
  if (image.width < 1 || image.height < 1 || image.channels < 1 || !image.pixels) {
    setFailure(reason, kCannotHoldImage);
    return false;
  }
  errno = 0;
  TiffHandle tiff(TIFFOpen(name, "w"));
  if (!tiff) {
    setFailureFromError(reason, errno);
    return false;
  }
  TIFF* t = tiff.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, image.channels);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (image.channels <= 2) {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  } else {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  }
  // RGB needs three samples, so two are written as grey and alpha, the
  // layout the reader gives back. Four stay RGB without an alpha mark.
  if (image.channels == 2) {
    const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, alpha);
  }

  // A field the library refused shows as a scanline of another size.
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.channels);
  if (TIFFScanlineSize64(t) != static_cast<std::uint64_t>(rowBytes)) {
    setFailure(reason, kCannotHoldImage);
    return false;
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));

  // The library may change the buffer it is given, so it gets a copy.
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes]);
  if (!row) {
    setFailureFromError(reason, ENOMEM);
    return false;
  }
  errno = 0;
  for (int r = 0; r < image.height; ++r) {
    std::memcpy(row.get(), image.pixels + static_cast<std::size_t>(r) * rowBytes, rowBytes);
    if (TIFFWriteScanline(t, row.get(), static_cast<std::uint32_t>(r), 0) < 0) {
      setFailureFromError(reason, errno);
      return false;
    }
  }
  if (TIFFFlush(t) != 1) {
    setFailureFromError(reason, errno);
    return false;
  }
  return true;
}

std::unique_ptr<Image> readTIFF(const char* name) {
  TiffHandle tiff = openForReading(name);
  if (!tiff) return nullptr;
  TIFF* t = tiff.get();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (samples < 1 || samples > 4) return nullptr;
  if (!acceptableDimensions(width, height)) return nullptr;
  if (!dataCouldHold(t, name, width, height, samples)) return nullptr;

  keepUnassociatedColours(t);
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[count]);
  if (!raster) return nullptr;
  if (!decodeRaster(t, width, height, raster.get())) return nullptr;

  std::unique_ptr<Image> image = Image::create(static_cast<int>(width), static_cast<int>(height), samples);
  if (!image) return nullptr;
  if (!unpackRaster(raster.get(), *image)) return nullptr;
  return image;
}
