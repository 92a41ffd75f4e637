// Reads under a ReadControl: the same pictures as without one, the share
// read reported as it grows, and no picture once the read is cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "imageio/image_format.h"
#include "imageio/read_control.h"
#include "support.h"
#include "test_data.h"

using namespace testsupport;

namespace {

// The control is not passed to readImage; it takes effect by being alive during the call. It
// therefore has to be a named local built before the read, and it ends on return. The cancel flag
// must outlive the call, and shares may be null when the reports are not wanted.
std::unique_ptr<Image> readControlled(const std::string& name, const std::atomic<bool>* cancel,
                                      std::vector<double>* shares) {
  ReadControl control(cancel, [shares](double share) {
    if (shares) shares->push_back(share);
  });
  return readImage(name.c_str());
}

void expectSamePicture(const std::string& name) {
  const std::unique_ptr<Image> plain = readImage(name.c_str());
  const std::atomic<bool> go{false};
  const std::unique_ptr<Image> followed = readControlled(name, &go, nullptr);
  // Two refusals count as agreement, so files that the plain reader rejects can be passed in as
  // well. A failed assertion leaves only this helper, and the caller goes on with its next file.
  ASSERT_EQ(plain == nullptr, followed == nullptr) << name;
  if (!plain) return;
  EXPECT_EQ(followed->width, plain->width) << name;
  EXPECT_EQ(followed->height, plain->height) << name;
  EXPECT_EQ(followed->channels, plain->channels) << name;
  EXPECT_EQ(pixelsOf(*followed), pixelsOf(*plain)) << name;
}

// A picture tall enough for several bands of rows, in the TIFF layouts the
// band reading meets: strips that do not divide the band, tiles, one strip,
// planes apart, compressed and subsampled.
TEST(ReadControl, TiffBandsGiveTheWholePicture) {
  if (!haveTool("tiffcp")) GTEST_SKIP() << "tiffcp is not installed";
  TempFolder dir;
  const std::string source = dir.path("source.tif");
  ASSERT_TRUE(writeImage(source.c_str(), *pattern(301, 1000, 3)));
  // The source has 1000 rows, so "-r 2000" puts them all in one strip. Its width of 301 is 18 * 16
  // + 13, which leaves the tiles at the right edge partly filled.
  const char* layouts[] = {"-r 7", "-r 1", "-r 2000", "-t -w 16 -l 48", "-p separate -r 5",
                           "-c lzw -r 33", "-c jpeg:r -r 16", "-c zip -t -w 32 -l 32 -p separate"};
  int made = 0;
  for (const char* layout : layouts) {
    const std::string name = dir.path("layout" + std::to_string(made++) + ".tif");
    ASSERT_EQ(run("tiffcp " + std::string(layout) + " " + quote(source) + " " + quote(name)).status, 0) << layout;
    expectSamePicture(name);
  }
  for (const std::string& name : filesBelow(testData("tiff"))) {
    if (formatFromFileName(name.c_str()) == kFormatTIFF) expectSamePicture(name);
  }
}

struct FormatCase {
  const char* extension;
  int channels;
};

TEST(ReadControl, EachReaderReportsItsShareAndStopsWhenCancelled) {
  const FormatCase cases[] = {{"tif", 3}, {"png", 1}, {"jpg", 3}, {"ppm", 3}, {"ppm", 1}};
  TempFolder dir;
  for (const FormatCase& c : cases) {
    const std::string name = dir.path(std::string("picture.") + c.extension);
    // Large enough that a reader has to report more than once on the way; a tiny picture could be
    // finished in a single step.
    ASSERT_TRUE(writeImage(name.c_str(), *pattern(1024, 2048, c.channels)));
    std::vector<double> shares;
    const std::atomic<bool> go{false};
    ASSERT_NE(readControlled(name, &go, &shares), nullptr) << name;
    ASSERT_GE(shares.size(), 2u) << name;
    // Shares may repeat but not fall. The last one need not be 1, since a reader may stop
    // reporting before its end; half is the least accepted below.
    for (std::size_t k = 0; k < shares.size(); ++k) {
      EXPECT_GE(shares[k], 0.0) << name;
      EXPECT_LE(shares[k], 1.0) << name;
      if (k > 0) {
        EXPECT_GE(shares[k], shares[k - 1]) << name;
      }
    }
    EXPECT_GE(shares.back(), 0.5) << name;

    // The flag is already set when the read begins, so the outcome does not depend on timing
    // between threads.
    const std::atomic<bool> stop{true};
    EXPECT_EQ(readControlled(name, &stop, nullptr), nullptr) << name;
    // The control ended with its scope: the same file reads again.
    EXPECT_NE(readImage(name.c_str()), nullptr) << name;
  }
}

TEST(ReadControl, TextPpmStopsWhenCancelled) {
  TempFolder dir;
  const std::string name = dir.path("text.ppm");
  std::string text = "P2\n512 512\n255\n";
  // Makes 262144 samples of two bytes each on a single line, so progress cannot depend on line
  // breaks in the raster.
  for (int k = 0; k < 512 * 512; ++k) text += "9 ";
  writeText(name, text);
  const std::atomic<bool> go{false};
  std::vector<double> shares;
  ASSERT_NE(readControlled(name, &go, &shares), nullptr);
  EXPECT_GT(shares.size(), 2u);
  const std::atomic<bool> stop{true};
  EXPECT_EQ(readControlled(name, &stop, nullptr), nullptr);
}

}  // namespace
