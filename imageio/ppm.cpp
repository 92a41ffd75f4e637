#include "imageio/ppm.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>

#include "imageio/read_control.h"
#include "imageio/read_limits.h"
#include "imageio/stdio_file.h"
#include "imageio/write_failure.h"

namespace {

constexpr std::streamsize kMaxCommentLength = 65535;

struct Header {
  char form = 0;
  int width = 0;
  int height = 0;
  int maxValue = 1;
};

bool isBitmap(char form) { return form == '1' || form == '4'; }
bool isBinary(char form) { return form > '3'; }
int channelsOf(char form) { return form == '3' || form == '6' ? 3 : 1; }

// Reads the magic and the header numbers; bitmaps have no maximum value.
bool readHeader(std::istream& in, Header& header) {
  char magic = 0;
  if (!(in >> magic >> header.form) || magic != 'P') return false;
  if (!(skipComments(in) >> header.width) || !(skipComments(in) >> header.height)) return false;
  if (!isBitmap(header.form) && !(skipComments(in) >> header.maxValue)) return false;
  const int maxAllowed = isBinary(header.form) ? 255 : 65535;
  return header.maxValue >= 1 && header.maxValue <= maxAllowed &&
         acceptableDimensions(header.width, header.height);
}

// Bytes from the current position to the end of the file, or -1.
std::int64_t bytesLeft(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  if (here < 0 || !in.seekg(0, std::ios::end)) return -1;
  const std::istream::pos_type end = in.tellg();
  if (end < 0 || !in.seekg(here)) return -1;
  return static_cast<std::int64_t>(end - here);
}

// Samples between two looks at the thread's read control, and bytes of a
// binary raster read at once.
constexpr std::size_t kSamplesBetweenChecks = std::size_t(1) << 16;
constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

// Reports how far the read has got; false once it should stop.
bool keepReading(std::size_t done, std::size_t total) {
  reportReadShare(done, total);
  return !readCancelled();
}

bool readBinarySamples(std::istream& in, unsigned char* samples, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    if (!keepReading(done, count)) return false;
    const std::size_t chunk = std::min(kChunkBytes, count - done);
    if (!in.read(reinterpret_cast<char*>(samples + done), static_cast<std::streamsize>(chunk))) return false;
    done += chunk;
  }
  return true;
}

// Unpacks rows of eight pixels a byte, most significant bit first.
bool readRawBitmap(std::istream& in, Image& image) {
  const std::size_t rowBytes = (static_cast<std::size_t>(image.width) + 7) / 8;
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes]);
  if (!row) return false;
  unsigned char* out = image.pixels;
  for (int y = 0; y < image.height; ++y) {
    if (!keepReading(static_cast<std::size_t>(y), static_cast<std::size_t>(image.height))) return false;
    if (!in.read(reinterpret_cast<char*>(row.get()), static_cast<std::streamsize>(rowBytes))) return false;
    for (int x = 0; x < image.width; ++x) {
      *out++ = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
  }
  return true;
}

// Plain bitmap digits need no white space between them.
bool readPlainBitmap(std::istream& in, Image& image) {
  unsigned char* out = image.pixels;
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (i % kSamplesBetweenChecks == 0 && !keepReading(i, image.size())) return false;
    char digit = 0;
    if (!(skipComments(in) >> digit) || (digit != '0' && digit != '1')) return false;
    *out++ = digit == '1' ? 0 : 255;
  }
  return true;
}

// Samples of the text forms: at 255 the low 8 bits of the integer, otherwise
// the sample times 255/max (single precision), truncated, low 8 bits.
bool readTextSamples(std::istream& in, Image& image, int maxValue) {
  unsigned char* out = image.pixels;
  const std::size_t count = image.size();
  if (maxValue == 255) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i % kSamplesBetweenChecks == 0 && !keepReading(i, count)) return false;
      int sample = 0;
      if (!(skipComments(in) >> sample)) return false;
      *out++ = static_cast<unsigned char>(static_cast<unsigned int>(sample) & 0xFFu);
    }
    return true;
  }
  const float scale = 255.0f / static_cast<float>(maxValue);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % kSamplesBetweenChecks == 0 && !keepReading(i, count)) return false;
    double sample = 0;
    if (!(skipComments(in) >> sample)) return false;
    // fmod keeps the low 8 bits exact for any magnitude, without overflow.
    double low = std::fmod(std::trunc(sample * static_cast<double>(scale)), 256.0);
    if (low < 0) low += 256.0;
    *out++ = static_cast<unsigned char>(low);
  }
  return true;
}

// The header and the samples; the first three channels of a pixel with more.
bool writeRaster(std::FILE* file, const Image& image) {
  if (std::fprintf(file, "P%c %d %d 255\n", image.channels == 1 ? '5' : '6', image.width, image.height) < 0) {
    return false;
  }
  if (image.channels <= 3) return std::fwrite(image.pixels, 1, image.size(), file) == image.size();
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const unsigned char* pixel = image.pixels;
  for (std::size_t i = 0; i < count; ++i, pixel += image.channels) {
    if (std::fwrite(pixel, 1, 3, file) != 3) return false;
  }
  return true;
}

// The fewest bytes a raster of this header can take in the file.
std::int64_t minimumRasterBytes(const Header& header, std::int64_t samples) {
  if (header.form == '4') return (static_cast<std::int64_t>(header.width) + 7) / 8 * header.height;
  if (isBinary(header.form)) return samples;
  if (header.form == '1') return samples;
  return 2 * samples - 1;  // text samples need a separator between them
}

}  // namespace

std::istream& skipComments(std::istream& stream) {
  stream >> std::ws;
  while (stream.peek() == '#') {
    stream.ignore(kMaxCommentLength, '\n');
    stream >> std::ws;
  }
  return stream;
}

std::unique_ptr<Image> readPPM(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return nullptr;
  Header header;
  if (!readHeader(in, header)) return nullptr;
  const int channels = channelsOf(header.form);
  // The binary forms have exactly one white-space character before the raster.
  if (isBinary(header.form) && in.get() == std::char_traits<char>::eof()) return nullptr;

  const std::int64_t samples = static_cast<std::int64_t>(header.width) * header.height * channels;
  const std::int64_t left = bytesLeft(in);
  if (left < minimumRasterBytes(header, samples)) return nullptr;

  std::unique_ptr<Image> image = Image::create(header.width, header.height, channels);
  if (!image) return nullptr;
  bool complete = false;
  if (header.form == '4') {
    complete = readRawBitmap(in, *image);
  } else if (header.form == '1') {
    complete = readPlainBitmap(in, *image);
  } else if (isBinary(header.form)) {
    complete = readBinarySamples(in, image->pixels, static_cast<std::size_t>(samples));
  } else {
    complete = readTextSamples(in, *image, header.maxValue);
  }
  return complete ? std::move(image) : nullptr;
}

bool writePPM(const char* name, const Image& image, std::string* reason) {
  if ((image.channels != 1 && image.channels < 3) || image.width < 1 || image.height < 1 || !image.pixels) {
    setFailure(reason, kCannotHoldImage);
    return false;
  }
  StdioFile file(std::fopen(name, "wb"));
  if (!file) {
    setFailureFromError(reason, errno);
    return false;
  }
  if (!writeRaster(file.get(), image) || std::fflush(file.get()) != 0 || !closeFile(file)) {
    setFailureFromError(reason, errno);
    return false;
  }
  return true;
}
