/*
 * Supplies the test inputs and the common ground for comparing pictures: files move as whole byte
 * vectors, images come from a seeded generator, and decoded pictures end up as 8-bit RGBA.
 * parseNetpbm expands the output of an independent tool and toRgba expands an Image by matching
 * grey and alpha rules, so a test can compare the two pixel vectors byte for byte. The parser
 * reads its header through token, which leaves the position at the white space that ends each
 * word.
 */
#include "support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace testsupport {

void writeBytes(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& name, const std::string& text) {
  writeBytes(name, Bytes(text.begin(), text.end()));
}

Bytes readBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& name) { return fs::exists(name); }

std::vector<std::string> filesBelow(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code error;
  // A folder that cannot be opened sets error and gives an empty list, not an exception. An error
  // during the walk ends it and keeps the files found so far.
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path().string());
  }
  // Directory order is unspecified, so sorting keeps runs and their failure messages in a
  // repeatable order.
  std::sort(files.begin(), files.end());
  return files;
}

std::unique_ptr<Image> pattern(int width, int height, int channels, unsigned seed) {
  std::unique_ptr<Image> image = Image::create(width, height, channels);
  // Unsigned arithmetic wraps, so the same seed gives the same bytes on each run, and another seed
  // starts elsewhere in the sequence.
  unsigned state = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < image->size(); ++i) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly (the lowest just alternates), so bits 16 to
    // 23 are taken.
    image->pixels[i] = static_cast<unsigned char>(state >> 16);
  }
  return image;
}

Bytes pixelsOf(const Image& image) { return Bytes(image.pixels, image.pixels + image.size()); }

namespace {

// Reads the next header token, skipping white space and comments.
std::string token(const Bytes& data, std::size_t& pos) {
  // A comment is skipped up to its newline, which the next pass skips as white space. At the end
  // of the data the token comes back empty.
  while (pos < data.size()) {
    if (data[pos] == '#') {
      while (pos < data.size() && data[pos] != '\n') ++pos;
    } else if (std::isspace(data[pos])) {
      ++pos;
    } else {
      break;
    }
  }
  std::string text;
  while (pos < data.size() && !std::isspace(data[pos])) text += static_cast<char>(data[pos++]);
  return text;
}

unsigned char scaled(unsigned value, unsigned maxval) {
  // The high byte is not the same as scaling: 4608 gives 18 here, where 4608 * 255 / 65535 would
  // give 17.
  if (maxval == 65535) return static_cast<unsigned char>(value >> 8);
  // The division truncates: 50 of 100 becomes 127, while a bitmap's 1 of 1 becomes 255.
  return static_cast<unsigned char>(value * 255 / maxval);
}

}  // namespace

bool parseNetpbm(const Bytes& data, Rgba& out) {
  std::size_t pos = 0;
  const std::string magic = token(data, pos);
  int depth = 0;
  unsigned maxval = 0;
  bool rgb = false;
  if (magic == "P5" || magic == "P6") {
    out.width = std::stoi(token(data, pos));
    out.height = std::stoi(token(data, pos));
    maxval = static_cast<unsigned>(std::stoi(token(data, pos)));
    depth = magic == "P6" ? 3 : 1;
    rgb = depth == 3;
  } else if (magic == "P7") {
    // PAM headers are pairs of key and value in free order, and unknown keys are passed over with
    // their value. An empty key means the data ended before ENDHDR.
    for (std::string key = token(data, pos); key != "ENDHDR"; key = token(data, pos)) {
      if (key.empty()) return false;
      const std::string value = token(data, pos);
      if (key == "WIDTH") out.width = std::stoi(value);
      else if (key == "HEIGHT") out.height = std::stoi(value);
      else if (key == "DEPTH") depth = std::stoi(value);
      else if (key == "MAXVAL") maxval = static_cast<unsigned>(std::stoi(value));
      else if (key == "TUPLTYPE") rgb = value.rfind("RGB", 0) == 0;
    }
  } else {
    return false;
  }
  ++pos;  // the one white-space character before the raster
  if (depth < 1 || depth > 4 || maxval < 1) return false;
  const std::size_t sampleBytes = maxval > 255 ? 2 : 1;
  const std::size_t count = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
  // Checked before the loop, which reads without bounds checks: 10 by 10 pixels of depth 3 with
  // two-byte samples need 600 bytes after the header.
  if (data.size() < pos + count * static_cast<std::size_t>(depth) * sampleBytes) return false;
  out.pixels.assign(count * 4, 255);
  // The last sample of an even depth is alpha: the second for grey, the fourth for RGB.
  const bool alpha = depth == 2 || depth == 4;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char samples[4] = {0, 0, 0, 255};
    for (int k = 0; k < depth; ++k) {
      unsigned value = data[pos];
      if (sampleBytes == 2) value = value << 8 | data[pos + 1];
      pos += sampleBytes;
      samples[k] = scaled(value, maxval);
    }
    unsigned char* px = &out.pixels[i * 4];
    if (rgb) {
      px[0] = samples[0];
      px[1] = samples[1];
      px[2] = samples[2];
      px[3] = alpha ? samples[3] : 255;
    } else {
      px[0] = px[1] = px[2] = samples[0];
      px[3] = alpha ? samples[1] : 255;
    }
  }
  return true;
}

Rgba toRgba(const Image& image) {
  Rgba out;
  out.width = image.width;
  out.height = image.height;
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  // Filling with 255 first makes images of one or three channels opaque, as the loop writes alpha
  // just for two and four.
  out.pixels.assign(count * 4, 255);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* in = image.pixels + i * static_cast<std::size_t>(image.channels);
    unsigned char* px = &out.pixels[i * 4];
    if (image.channels >= 3) {
      px[0] = in[0];
      px[1] = in[1];
      px[2] = in[2];
      if (image.channels == 4) px[3] = in[3];
    } else {
      px[0] = px[1] = px[2] = in[0];
      if (image.channels == 2) px[3] = in[1];
    }
  }
  return out;
}

}  // namespace testsupport
