#include "imageio/png.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "imageio/read_control.h"
#include "imageio/read_limits.h"
#include "imageio/stdio_file.h"
#include "imageio/write_failure.h"

// The library's errors come back through longjmp, so every function that
// sets the jump point below is plain C in spirit: it holds only plain data,
// and everything that needs releasing is owned by its caller.

namespace {

// Deflate gives at most 1032 bytes for one stored byte.
constexpr std::uint64_t kDeflateExpansion = 1032;

// Ancillary chunks of any length that carry no pixels, five bytes a name.
const png_byte kSkippedChunks[] = "eXIf\0iCCP\0iTXt\0pCAL\0sCAL\0sPLT\0tEXt\0zTXt";

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStructs() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

struct PngLayout {
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int fileChannels;
  int channels;
  png_size_t rowBytes;
};

// Reads the header and sets the 8-bit expansions; false on a library error.
bool readLayout(png_structp png, png_infop info, std::FILE* file, PngLayout* layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  int colorType = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &layout->width, &layout->height, &layout->bitDepth, &colorType, &interlace,
               nullptr, nullptr);
  layout->fileChannels = png_get_channels(png, info);
  if (layout->bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE || (colorType == PNG_COLOR_TYPE_GRAY && layout->bitDepth < 8)) {
    png_set_expand(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
  // Adam7 files are put together by the library in png_read_image.
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout->channels = png_get_channels(png, info);
  layout->rowBytes = png_get_rowbytes(png, info);
  return true;
}

// What the row callback needs to tell how far a read has got.
struct RowCount {
  double height;
  int passes;
};

// After each row: how far the read has got, and a stop when it should end.
void rowRead(png_structp png, png_uint_32 row, int pass) {
  const auto* count = static_cast<const RowCount*>(png_get_error_ptr(png));
  reportReadShare((pass + row / count->height) / count->passes);
  // Back to the read's setjmp, with no message: nothing is wrong with the file.
  if (readCancelled()) png_longjmp(png, 1);
}

// Decodes every row into the given row starts; false on a library error.
bool readRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  RowCount count{static_cast<double>(png_get_image_height(png, info)),
                 png_get_interlace_type(png, info) == PNG_INTERLACE_NONE ? 1 : 7};
  if (readControlled()) {
    // The default error and warning handlers stay; only their pointer is ours.
    png_set_error_fn(png, &count, nullptr, nullptr);
    png_set_read_status_fn(png, rowRead);
  }
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

bool writeRows(png_structp png, png_infop info, std::FILE* file, png_uint_32 width, png_uint_32 height,
               int colorType, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// False when the compressed data could not hold the claimed picture even at
// deflate's best ratio.
bool fileCouldHold(const char* name, const PngLayout& layout) {
  const std::uint64_t bits = static_cast<std::uint64_t>(layout.width) * layout.height *
                             static_cast<std::uint64_t>(layout.fileChannels) *
                             static_cast<std::uint64_t>(layout.bitDepth);
  return bits / 8 <= fileSizeOf(name) * kDeflateExpansion;
}

int colorTypeFor(int channels) {
  switch (channels) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 4: return PNG_COLOR_TYPE_RGB_ALPHA;
    default: return PNG_COLOR_TYPE_RGB;
  }
}

// Row starts of a raster, or null when the array cannot be had.
std::unique_ptr<png_bytep[]> rowPointers(unsigned char* pixels, std::size_t rowBytes, int height) {
  std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[static_cast<std::size_t>(height)]);
  if (!rows) return nullptr;
  for (int r = 0; r < height; ++r) rows[r] = pixels + static_cast<std::size_t>(r) * rowBytes;
  return rows;
}

}  // namespace

std::unique_ptr<Image> readPNG(const char* name) {
  StdioFile file(std::fopen(name, "rb"));
  if (!file) return nullptr;
  ReadStructs structs;
  structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!structs.png) return nullptr;
  structs.info = png_create_info_struct(structs.png);
  if (!structs.info) return nullptr;
  // The library allocates a text, profile or parameter chunk's claimed
  // length before reading it, whatever the file holds (a 193-byte file
  // claiming a 2 GB text chunk took 2 GB and 2 s); none of them changes the
  // pixels, so they are skipped unread.
  png_set_keep_unknown_chunks(structs.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                              static_cast<int>(sizeof kSkippedChunks / 5));

  PngLayout layout{};
  if (!readLayout(structs.png, structs.info, file.get(), &layout)) return nullptr;
  if (!acceptableDimensions(layout.width, layout.height) || !fileCouldHold(name, layout)) return nullptr;
  if (layout.channels < 1 || layout.channels > 4 ||
      layout.rowBytes != static_cast<png_size_t>(layout.width) * static_cast<png_size_t>(layout.channels)) {
    return nullptr;
  }

  // The rows are decoded straight into the record.
  std::unique_ptr<Image> image =
      Image::create(static_cast<int>(layout.width), static_cast<int>(layout.height), layout.channels);
  if (!image) return nullptr;
  std::unique_ptr<png_bytep[]> rows = rowPointers(image->pixels, layout.rowBytes, image->height);
  if (!rows || !readRows(structs.png, structs.info, rows.get())) return nullptr;
  return image;
}

bool writePNG(const char* name, const Image& image, std::string* reason) {
  if (image.width < 1 || image.height < 1 || image.channels < 1 || !image.pixels) {
    setFailure(reason, kCannotHoldImage);
    return false;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.channels);
  std::unique_ptr<png_bytep[]> rows = rowPointers(image.pixels, rowBytes, image.height);
  if (!rows) {
    setFailureFromError(reason, ENOMEM);
    return false;
  }
  StdioFile file(std::fopen(name, "wb"));
  if (!file) {
    setFailureFromError(reason, errno);
    return false;
  }
  WriteStructs structs;
  structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (structs.png) structs.info = png_create_info_struct(structs.png);
  if (!structs.info) {
    setFailureFromError(reason, ENOMEM);
    return false;
  }
  // A failed write leaves its error number; the library's own refusals
  // (a size beyond its limits) leave none.
  errno = 0;
  if (!writeRows(structs.png, structs.info, file.get(), static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), colorTypeFor(image.channels), rows.get())) {
    if (errno) setFailureFromError(reason, errno);
    else setFailure(reason, kCannotHoldImage);
    return false;
  }
  if (!closeFile(file)) {
    setFailureFromError(reason, errno);
    return false;
  }
  return true;
}
