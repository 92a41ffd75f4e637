/*
 * Writes images in each of the four formats, reads them back and compares size, channel count and
 * samples within a tolerance per format. Lossless formats get a patterned image and must match
 * exactly, while JPEG gets a smooth one and may differ by a few levels. The remaining tests cover
 * failure: empty records, targets that cannot be written and files that do not exist must give
 * false or null.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "imageio/image_format.h"
#include "support.h"

using namespace testsupport;

namespace {

// A smooth picture, so that a lossy codec's error stays small and meaningful.
std::unique_ptr<Image> gradient(int width, int height, int channels) {
  std::unique_ptr<Image> image = Image::create(width, height, channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < channels; ++k) {
        // The largest image used here is 7 x 9 with four channels, whose top value is 40 + 18 + 40
        // + 90 = 188. A much larger one would pass 255 and wrap, and the sharp edges would break
        // the small JPEG tolerances.
        image->pixels[(static_cast<std::size_t>(y) * width + x) * channels + k] =
            static_cast<unsigned char>(40 + 3 * x + 5 * y + 30 * k);
      }
    }
  }
  return image;
}

struct Trip {
  ImageFormat format;
  int channels;
  // Differs from channels only for PPM with four, which stores three.
  int readChannels;  // what comes back
  int tolerance;     // largest difference allowed per sample
};

// JPEG at quality 100 without subsampling (grey and the unconverted
// component counts) rounds the DCT by at most a level or two; RGB goes
// through YCbCr and 4:2:0 subsampling, which a smooth picture survives within
// a few levels.
const Trip kTrips[] = {
    {kFormatPPM, 1, 1, 0},  {kFormatPPM, 3, 3, 0},  {kFormatPPM, 4, 3, 0},
    {kFormatPNG, 1, 1, 0},  {kFormatPNG, 2, 2, 0},  {kFormatPNG, 3, 3, 0},  {kFormatPNG, 4, 4, 0},
    {kFormatTIFF, 1, 1, 0}, {kFormatTIFF, 2, 2, 0}, {kFormatTIFF, 3, 3, 0}, {kFormatTIFF, 4, 4, 0},
    {kFormatJPEG, 1, 1, 2}, {kFormatJPEG, 2, 2, 2}, {kFormatJPEG, 3, 3, 6}, {kFormatJPEG, 4, 4, 2},
};

TEST(RoundTrip, EveryWriterAndChannelCountAtOddWidths) {
  TempFolder dir;
  for (const Trip& trip : kTrips) {
    for (int width : {1, 3, 5, 7}) {
      for (int height : {1, 2, 9}) {
        const std::string what = std::string(formatName(trip.format)) + " channels " +
                                 std::to_string(trip.channels) + " " + std::to_string(width) + "x" +
                                 std::to_string(height);
        // The last argument of pattern differs for each size in the loops, for example 16 for 1x9
        // and 22 for 3x1.
        std::unique_ptr<Image> image = trip.tolerance ? gradient(width, height, trip.channels)
                                                      : pattern(width, height, trip.channels, width * 7 + height);
        const std::string name = dir.path("trip." + std::string(formatExtension(trip.format)));
        ASSERT_TRUE(writeImage(name.c_str(), *image)) << what;
        std::unique_ptr<Image> back = readImage(name.c_str());
        ASSERT_NE(back, nullptr) << what;
        ASSERT_EQ(back->width, width) << what;
        ASSERT_EQ(back->height, height) << what;
        ASSERT_EQ(back->channels, trip.readChannels) << what;
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        int worst = 0;
        for (std::size_t p = 0; p < pixels; ++p) {
          for (int k = 0; k < trip.readChannels; ++k) {
            // The two images can have different strides. For PPM with four channels, pixel 1
            // starts at byte 4 in the source and at byte 3 in the result, and the fourth sample is
            // left out of the comparison.
            const int a = image->pixels[p * trip.channels + k];
            const int b = back->pixels[p * trip.readChannels + k];
            worst = std::max(worst, std::abs(a - b));
          }
        }
        EXPECT_LE(worst, trip.tolerance) << what;
      }
    }
  }
}

TEST(RoundTrip, WritersRefuseEmptyRecordsWithoutCreatingFiles) {
  TempFolder dir;
  std::unique_ptr<Image> empty = Image::create(0, 3, 3);
  for (ImageFormat format = 0; format < 4; ++format) {
    const std::string name = dir.path("empty." + std::string(formatExtension(format)));
    EXPECT_FALSE(writeImage(name.c_str(), *empty)) << formatName(format);
    EXPECT_FALSE(fileExists(name)) << formatName(format);
  }
}

TEST(RoundTrip, FailedWritesGiveFalse) {
  TempFolder dir;
  std::unique_ptr<Image> image = pattern(300, 200, 3);
  for (ImageFormat format = 0; format < 4; ++format) {
    // The format is given explicitly because the name has no extension; without it the write would
    // be refused before the path was tried.
    EXPECT_FALSE(writeImage(dir.path("missing/dir/x").c_str(), *image, format)) << formatName(format);
    if (fileExists("/dev/full")) {
      EXPECT_FALSE(writeImage("/dev/full", *image, format)) << formatName(format);
    }
  }
}

TEST(RoundTrip, MissingFilesGiveNone) {
  TempFolder dir;
  for (ImageFormat format = 0; format < 4; ++format) {
    // Here too the explicit format makes sure that the missing file, not an unknown extension, is
    // what gives null.
    EXPECT_EQ(readImage(dir.path("absent").c_str(), format), nullptr) << formatName(format);
  }
}

}  // namespace
