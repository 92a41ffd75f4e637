#include "imageio/jpeg.h"

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <new>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "imageio/read_control.h"
#include "imageio/read_limits.h"
#include "imageio/stdio_file.h"
#include "imageio/write_failure.h"

int jpegQuality = 100;

// A fatal library error jumps back to the function that set the jump point,
// so those functions hold only plain data; the library structures, the file
// and the record are owned by their callers and released there.

namespace {

struct ErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf jump;
  int systemError;  // errno when the fatal error was raised
};

// The standard handler's message, then a jump back instead of ending the process.
[[noreturn]] void jumpOnError(j_common_ptr info) {
  ErrorManager* error = reinterpret_cast<ErrorManager*>(info->err);
  error->systemError = errno;
  (*info->err->output_message)(info);
  std::longjmp(error->jump, 1);
}

struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorManager error{};
  Decompressor() {
    info.err = jpeg_std_error(&error.standard);
    error.standard.error_exit = jumpOnError;
  }
  ~Decompressor() { jpeg_destroy_decompress(&info); }
};

struct Compressor {
  jpeg_compress_struct info{};
  ErrorManager error{};
  Compressor() {
    info.err = jpeg_std_error(&error.standard);
    error.standard.error_exit = jumpOnError;
  }
  ~Compressor() { jpeg_destroy_compress(&info); }
};

// Every 8 x 8 block of a Huffman-coded picture costs at least one bit, so a
// complete one has at most 512 pixels per byte of file. Arithmetic coding
// has no such bound.
constexpr std::uint64_t kHuffmanPixelsPerByte = 512;

// Whole-picture coefficient buffers (progressive and multi-scan files) may
// take at most this much; beyond it the library stops with an error.
constexpr long kMaxLibraryMemory = 512L * 1024 * 1024;

// Reads the header and starts decompression with the default output
// settings; false on a fatal error, a picture larger than allowed or than a
// Huffman-coded file of fileSize bytes could hold, or one with more than
// four components.
bool startDecompress(jpeg_decompress_struct* info, ErrorManager* error, std::FILE* file,
                     std::uint64_t fileSize) {
  if (setjmp(error->jump)) return false;
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = kMaxLibraryMemory;
  jpeg_stdio_src(info, file);
  jpeg_read_header(info, TRUE);
  if (!acceptableDimensions(info->image_width, info->image_height)) return false;
  const std::uint64_t pixels = static_cast<std::uint64_t>(info->image_width) * info->image_height;
  if (!info->arith_code && pixels > fileSize * kHuffmanPixelsPerByte) return false;
  // A record holds at most four channels (grey to RGBA); files with more
  // components have no such layout.
  jpeg_calc_output_dimensions(info);
  if (info->output_components > 4) return false;
  jpeg_start_decompress(info);
  return true;
}

// Adobe's CMYK and YCCK files, which the library delivers as CMYK with every
// sample inverted (255 is no ink), are given as RGB, so that four channels
// always mean RGBA. Four components without Adobe's marker are what this
// system's writer makes of RGBA, and stay as they are.
bool isAdobeCmyk(const jpeg_decompress_struct& info) {
  return info.saw_Adobe_marker && info.out_color_space == JCS_CMYK && info.output_components == 4;
}

// Inverted CMYK to RGB: each colour is its sample times black's, rounded,
// as djpeg converts it.
void cmykToRgb(const unsigned char* cmyk, unsigned char* rgb, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const unsigned black = cmyk[3];
    for (int k = 0; k < 3; ++k) rgb[k] = static_cast<unsigned char>((cmyk[k] * black + 127) / 255);
  }
}

// Decodes every row into pixels, through cmykRow (one row of four samples a
// pixel) when it is given.
bool readScanlines(jpeg_decompress_struct* info, ErrorManager* error, unsigned char* pixels,
                   unsigned char* cmykRow) {
  if (setjmp(error->jump)) return false;
  const std::size_t width = info->output_width;
  const std::size_t rowBytes = width * (cmykRow ? 3 : static_cast<std::size_t>(info->output_components));
  unsigned char* row = pixels;
  while (info->output_scanline < info->output_height) {
    reportReadShare(info->output_scanline, info->output_height);
    if (readCancelled()) return false;
    JSAMPROW target = cmykRow ? cmykRow : row;
    jpeg_read_scanlines(info, &target, 1);
    if (cmykRow) cmykToRgb(cmykRow, row, width);
    row += rowBytes;
  }
  jpeg_finish_decompress(info);
  return true;
}

J_COLOR_SPACE colorSpaceFor(int channels) {
  switch (channels) {
    case 1: return JCS_GRAYSCALE;
    case 3: return JCS_RGB;
    default: return JCS_UNKNOWN;
  }
}

bool compress(jpeg_compress_struct* info, ErrorManager* error, std::FILE* file, const Image* image) {
  if (setjmp(error->jump)) return false;
  jpeg_create_compress(info);
  jpeg_stdio_dest(info, file);
  info->image_width = static_cast<JDIMENSION>(image->width);
  info->image_height = static_cast<JDIMENSION>(image->height);
  info->input_components = image->channels;
  info->in_color_space = colorSpaceFor(image->channels);
  jpeg_set_defaults(info);
  jpeg_set_quality(info, jpegQuality, TRUE);
  // At the best quality nothing is thrown away: the chroma keeps every
  // pixel (4:4:4) instead of the library's default of one in four.
  if (jpegQuality >= 100)
    for (int c = 0; c < info->num_components; ++c) info->comp_info[c].h_samp_factor = info->comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(info, TRUE);
  const std::size_t rowBytes = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->channels);
  JSAMPROW row = image->pixels;
  while (info->next_scanline < info->image_height) {
    jpeg_write_scanlines(info, &row, 1);
    row += rowBytes;
  }
  jpeg_finish_compress(info);
  return true;
}

}  // namespace

std::unique_ptr<Image> readJPEG(const char* name) {
  StdioFile file(std::fopen(name, "rb"));
  if (!file) return nullptr;
  Decompressor jpeg;
  if (!startDecompress(&jpeg.info, &jpeg.error, file.get(), fileSizeOf(name))) return nullptr;
  const bool cmyk = isAdobeCmyk(jpeg.info);
  std::unique_ptr<unsigned char[]> cmykRow;
  if (cmyk) {
    cmykRow.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(jpeg.info.output_width) * 4]);
    if (!cmykRow) return nullptr;
  }
  std::unique_ptr<Image> image = Image::create(static_cast<int>(jpeg.info.output_width),
                                               static_cast<int>(jpeg.info.output_height),
                                               cmyk ? 3 : jpeg.info.output_components);
  if (!image || !readScanlines(&jpeg.info, &jpeg.error, image->pixels, cmykRow.get())) return nullptr;
  return image;
}

bool writeJPEG(const char* name, const Image& image, std::string* reason) {
  // A record has at most four channels; more are no layout a reader gives back.
  if (image.width < 1 || image.height < 1 || image.channels < 1 || image.channels > 4 || !image.pixels) {
    setFailure(reason, kCannotHoldImage);
    return false;
  }
  StdioFile file(std::fopen(name, "wb"));
  if (!file) {
    setFailureFromError(reason, errno);
    return false;
  }
  {
    Compressor jpeg;
    if (!compress(&jpeg.info, &jpeg.error, file.get(), &image)) {
      // Besides a failed write or allocation, the library stops only on a
      // picture it cannot hold, such as one wider than 65500 pixels.
      switch (jpeg.error.standard.msg_code) {
        case JERR_FILE_WRITE: setFailureFromError(reason, jpeg.error.systemError); break;
        case JERR_OUT_OF_MEMORY: setFailureFromError(reason, ENOMEM); break;
        default: setFailure(reason, kCannotHoldImage); break;
      }
      return false;
    }
  }
  if (!closeFile(file)) {
    setFailureFromError(reason, errno);
    return false;
  }
  return true;
}
