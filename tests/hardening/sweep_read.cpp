/*
 * Reads one file twice over differently filled memory and compares the results. readWithFill
 * copies what the reader gave into a ReadOutcome, so that sweepRead can check both after the
 * images are gone. A byte the reader left unset shows as 0x00 in one copy and 0xff in the other.
 */
#include "sweep_read.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_probe.h"
#include "imageio/image.h"

namespace {

struct ReadOutcome {
  bool image = false;
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<unsigned char> pixels;
};

ReadOutcome readWithFill(const std::string& path, ImageFormat format, unsigned char fill) {
  setAllocationFill(fill);
  std::unique_ptr<Image> image = readImage(path.c_str(), format);
  clearAllocationFill();
  ReadOutcome outcome;
  if (!image) return outcome;
  outcome.image = true;
  outcome.width = image->width;
  outcome.height = image->height;
  outcome.channels = image->channels;
  // Sizes below 1 come back without pixels, as a negative one would turn into a huge byte count;
  // sweepRead then reports them.
  if (image->width < 1 || image->height < 1 || image->channels < 1) return outcome;
  // Copying every byte also shows, under AddressSanitizer, a block smaller
  // than the record claims.
  const std::size_t bytes = std::size_t(image->width) * std::size_t(image->height) *
                            std::size_t(image->channels);
  outcome.pixels.assign(image->pixels, image->pixels + bytes);
  return outcome;
}

bool deliverable(ImageFormat format, int channels) {
  if (format == kFormatPPM) return channels == 1 || channels == 3;
  return channels >= 1 && channels <= 4;
}

}  // namespace

bool sweepRead(const std::string& path, ImageFormat format) {
  SCOPED_TRACE(path);
  // Needed only for the channel check; the reads get the format as it was passed.
  const ImageFormat reader = format < 0 ? formatFromFileName(path.c_str()) : format;
  const ReadOutcome first = readWithFill(path, format, 0x00);
  const ReadOutcome second = readWithFill(path, format, 0xff);
  EXPECT_EQ(first.image, second.image) << "two reads of the same file disagree";
  if (!first.image || !second.image) return false;

  // These are EXPECT checks because gtest's ASSERT ones need a function that returns void; later
  // checks therefore run after a failure.
  EXPECT_GE(first.width, 1);
  EXPECT_GE(first.height, 1);
  EXPECT_TRUE(deliverable(reader, first.channels)) << first.channels << " channels";
  EXPECT_LE(std::uint64_t(first.width) * std::uint64_t(first.height), static_cast<std::uint64_t>(kMaxImagePixels));
  EXPECT_EQ(first.width, second.width);
  EXPECT_EQ(first.height, second.height);
  EXPECT_EQ(first.channels, second.channels);
  // Different sizes can only come from dimensions already reported above, and the loop would index
  // past the shorter raster.
  if (first.pixels.size() == second.pixels.size()) {
    std::size_t unset = 0;
    for (std::size_t i = 0; i < first.pixels.size(); ++i) unset += first.pixels[i] != second.pixels[i];
    EXPECT_EQ(unset, 0u) << "bytes of the " << first.width << " x " << first.height << " x "
                         << first.channels << " record depend on what memory held before";
  }
  return true;
}
