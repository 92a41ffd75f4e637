/*
 * Checks the PPM reader and writer against small files built in memory and stored in a temporary
 * folder. Read cases pair the file's bytes with the expected size and samples, where a width of 0
 * means the reader must give no image. Write cases compare the exact header and then each raster
 * byte with the source image, and check that a refused image leaves the disk as it was. The
 * comment skipper that works between header tokens is tested directly on string streams.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "imageio/ppm.h"
#include "support.h"

using namespace testsupport;

namespace {

// With a width of 0 the remaining expected fields are ignored.
struct ReadCase {
  const char* what;
  std::string file;
  int width;  // 0: the reader must give none
  int height;
  int channels;
  Bytes pixels;
};

// Appends byte by byte, so a zero byte stays in the string instead of ending it as it would in a C
// string literal.
std::string raw(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

// Each call overwrites the same file, so a folder holds one input at a time.
std::unique_ptr<Image> readFile(const TempFolder& dir, const std::string& content) {
  const std::string name = dir.path("in.ppm");
  writeText(name, content);
  return readPPM(name.c_str());
}

// In bitmaps a 1 bit is black (0) and a 0 bit is white (255), highest bit first. 0xA5 is 10100101
// and gives 0, 255, 0, 255, 255, 0, 255, 0. Raw rows start on a byte boundary: a row of 10 pixels
// takes two bytes and leaves six bits unused, and 9 x 2 needs four bytes, so three are too few.
TEST(PpmRead, HeaderAndSampleCases) {
  const std::string rgb24 = std::string(24, '\x07');
  // Text samples are multiplied by 255 / maxval, while raw ones are kept as stored. At maxval 15
  // the factor is 17, so 5 becomes 85. At maxval 255 only the low 8 bits remain: 300 gives 44 and
  // -1 gives 255. Exactly one character is taken after maxval, so with CR LF the LF becomes the
  // first sample, 10, and the last byte is left unread.
  const ReadCase cases[] = {
      {"comment line in the header", "P6\n# made by hand\n4 2\n255\n" + rgb24, 4, 2, 3, Bytes(24, 7)},
      {"comment before the magic", "# no\nP6\n1 1\n255\n" + raw({1, 2, 3}), 0, 0, 0, {}},
      {"raw samples are not scaled", "P5 2 2 15\n" + raw({0, 5, 10, 15}), 2, 2, 1, {0, 5, 10, 15}},
      {"text samples scaled by 17", "P2 2 2 15\n0 5 10 15\n", 2, 2, 1, {0, 85, 170, 255}},
      {"scale rounded to single precision, truncated", "P2 1 2 100\n50 100\n", 1, 2, 1, {127, 254}},
      {"low 8 bits at maxval 255", "P3 1 1 255\n256 300 -1\n", 1, 1, 3, {0, 44, 255}},
      {"comments between samples", "P2 3 1 255\n10 # ten\n20\n# a line\n30\n", 3, 1, 1, {10, 20, 30}},
      {"CR is the one separator", "P6 1 1 255\r\n" + raw({1, 2, 3}), 1, 1, 3, {10, 1, 2}},
      {"comments after the form digit and numbers", "P5 # a\n2 # b\n1 # c\n255\n" + raw({9, 8}), 2, 1, 1,
       {9, 8}},
      {"binary maxval above 255", "P5 2 2 1000\n" + raw({0, 1, 2, 3, 4, 5, 6, 7}), 0, 0, 0, {}},
      {"text maxval 65535", "P2 2 1 65535\n65535 257\n", 2, 1, 1, {254, 0}},
      {"text maxval above 65535", "P2 1 1 65536\n1\n", 0, 0, 0, {}},
      {"maxval 0", "P2 1 1 0\n0\n", 0, 0, 0, {}},
      {"negative maxval", "P5 1 1 -5\n" + raw({1}), 0, 0, 0, {}},
      {"unparsable width", "P5 x 1 255\n" + raw({1}), 0, 0, 0, {}},
      {"width 0", "P5 0 1 255\n", 0, 0, 0, {}},
      {"negative height", "P5 1 -1 255\n" + raw({1}), 0, 0, 0, {}},
      {"raw raster ends early", "P6 2 2 255\n" + raw({1, 2, 3, 4, 5}), 0, 0, 0, {}},
      {"text raster ends early", "P2 2 2 255\n1 2 3\n", 0, 0, 0, {}},
      {"text sample unparsable", "P2 2 1 255\n1 x\n", 0, 0, 0, {}},
      {"no separator after maxval", "P5 1 1 255", 0, 0, 0, {}},
      {"empty file", "", 0, 0, 0, {}},
      {"not P", "Q6 1 1 255\n" + raw({1, 2, 3}), 0, 0, 0, {}},
      {"plain bitmap, digits packed", "P1 3 2\n# c\n101\n010\n", 3, 2, 1, {0, 255, 0, 255, 0, 255}},
      {"plain bitmap with spaces", "P1\n2 2\n1 1\n0 0\n", 2, 2, 1, {0, 0, 255, 255}},
      {"plain bitmap bad digit", "P1 2 1\n12\n", 0, 0, 0, {}},
      {"raw bitmap packs 8 pixels a byte", "P4 10 2\n" + raw({0xA5, 0xC0, 0x00, 0x40}), 10, 2, 1,
       {0, 255, 0, 255, 255, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0}},
      {"raw bitmap ends early", "P4 9 2\n" + raw({0xff, 0xff, 0xff}), 0, 0, 0, {}},
  };
  TempFolder dir;
  for (const ReadCase& c : cases) {
    std::unique_ptr<Image> image = readFile(dir, c.file);
    if (c.width == 0) {
      EXPECT_EQ(image, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(image->width, c.width) << c.what;
    EXPECT_EQ(image->height, c.height) << c.what;
    EXPECT_EQ(image->channels, c.channels) << c.what;
    EXPECT_EQ(pixelsOf(*image), c.pixels) << c.what;
  }
}

// The largest sample of a text map at each maxval, after scaling.
TEST(PpmRead, LargestTextSampleAtOddMaxvals) {
  // The result depends on how 255 / maxval rounds in single precision. 255 / 15 and 255 / 256 are
  // exact, so the largest sample reaches 255. 255 / 100 is stored slightly below 2.55, so 100
  // lands just under 255 and is cut to 254.
  const std::pair<int, int> cases[] = {{7, 254},   {63, 254}, {127, 254}, {65535, 254}, {1, 255},
                                       {3, 255},   {15, 255}, {256, 255}, {1023, 255},  {100, 254}};
  TempFolder dir;
  for (const auto& [maxval, expected] : cases) {
    std::unique_ptr<Image> image =
        readFile(dir, "P2 1 1 " + std::to_string(maxval) + "\n" + std::to_string(maxval) + "\n");
    ASSERT_NE(image, nullptr) << maxval;
    EXPECT_EQ(image->pixels[0], expected) << maxval;
  }
}

TEST(PpmRead, HugeDimensionsWithoutDataGiveNone) {
  TempFolder dir;
  EXPECT_EQ(readFile(dir, "P6 100000 100000 255\n" + std::string(100, 'x')), nullptr);
  EXPECT_EQ(readFile(dir, "P3 30000 30000 255\n1 2 3\n"), nullptr);
  EXPECT_EQ(readFile(dir, "P1 20000 20000\n0101\n"), nullptr);
  EXPECT_EQ(readFile(dir, "P5 2147483647 2147483647 255\n\n"), nullptr);
  // This width does not fit a 32-bit int, unlike the one before it, which is the largest that
  // does.
  EXPECT_EQ(readFile(dir, "P5 99999999999 2 255\n\n"), nullptr);
}

struct WriteCase {
  int width;
  int height;
  int channels;
  std::string header;  // empty: refused
  // Counts the bytes after the header, so a 2 x 1 image of four channels has 6 and not 8.
  std::size_t rasterBytes;
};

TEST(PpmWrite, HeadersAndRefusals) {
  const WriteCase cases[] = {
      {2, 1, 3, "P6 2 1 255\n", 6}, {3, 2, 1, "P5 3 2 255\n", 6}, {2, 1, 4, "P6 2 1 255\n", 6},
      {640, 480, 3, "P6 640 480 255\n", 921600}, {2, 2, 2, "", 0},
  };
  TempFolder dir;
  for (const WriteCase& c : cases) {
    std::unique_ptr<Image> image = pattern(c.width, c.height, c.channels);
    // The channel count keeps the names apart. The refused two-channel case needs a name that no
    // earlier case wrote, or the check for a missing file would fail.
    const std::string name = dir.path("out" + std::to_string(c.channels) + ".ppm");
    if (c.header.empty()) {
      EXPECT_FALSE(writePPM(name.c_str(), *image));
      EXPECT_FALSE(fileExists(name));
      continue;
    }
    ASSERT_TRUE(writePPM(name.c_str(), *image));
    const Bytes bytes = readBytes(name);
    ASSERT_EQ(bytes.size(), c.header.size() + c.rasterBytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(c.header.size())), c.header);
    // For four channels, output byte 4 comes from source byte 4 / 3 * 4 + 4 % 3 = 5, the second
    // sample of the second pixel.
    for (std::size_t i = 0; i < c.rasterBytes; ++i) {
      // Four channels drop the fourth byte of each pixel.
      const std::size_t source = c.channels == 4 ? i / 3 * 4 + i % 3 : i;
      ASSERT_EQ(bytes[c.header.size() + i], image->pixels[source]) << i;
    }
  }
}

TEST(PpmWrite, RefusalLeavesAnExistingFileAlone) {
  TempFolder dir;
  const std::string name = dir.path("keep.ppm");
  // Opening a file for writing would truncate it, so the old content survives only if the image is
  // checked before the file is opened.
  writeText(name, "precious");
  std::unique_ptr<Image> two = pattern(2, 2, 2);
  EXPECT_FALSE(writePPM(name.c_str(), *two));
  std::unique_ptr<Image> empty = Image::create(0, 4, 3);
  EXPECT_FALSE(writePPM(name.c_str(), *empty));
  EXPECT_EQ(readBytes(name), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}

TEST(PpmWrite, UnwritableTargetsGiveFalse) {
  TempFolder dir;
  std::unique_ptr<Image> image = pattern(64, 64, 3);
  std::string reason;
  EXPECT_FALSE(writePPM(dir.path("no/such/dir.ppm").c_str(), *image, &reason));
  EXPECT_EQ(reason, "No such file or directory");
  // On Linux this device can be opened, but writes to it fail for lack of space. It tests errors
  // that come after a successful open, and is skipped where it does not exist.
  if (fileExists("/dev/full")) {
    EXPECT_FALSE(writePPM("/dev/full", *image, &reason));
    EXPECT_EQ(reason, "No space left on device");
    // A picture that fits the stream's buffer fails only when it is flushed.
    EXPECT_FALSE(writePPM("/dev/full", *pattern(1, 1, 1), &reason));
    EXPECT_EQ(reason, "No space left on device");
  }
}

TEST(SkipComments, StopsAtTheNextToken) {
  // The comment after 42 is left in the stream by the first extraction, and the second call has to
  // skip it to reach 7.
  std::istringstream in("  # one\n\t# two\n  42 # after\n7");
  int a = 0;
  int b = 0;
  skipComments(in) >> a;
  skipComments(in) >> b;
  EXPECT_EQ(a, 42);
  EXPECT_EQ(b, 7);
  std::istringstream none("x");
  // A character that starts a token must still be in the stream afterwards.
  EXPECT_EQ(skipComments(none).peek(), 'x');
}

}  // namespace
