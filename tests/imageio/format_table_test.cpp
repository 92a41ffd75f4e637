/*
 * Checks four things: how a format is found from a file name, how reading and writing dispatch on
 * it, how image records are created, and how pixels are reordered in place. Formats act as plain
 * integers from 0 to 3, with -1 for none, and the expected name tables are indexed in that order.
 * The dispatch tests write into a temporary folder and look at the files left there. The pixel
 * order tests lay a short string over the pixel bytes, so a whole image compares as text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imageio/image_format.h"
#include "support.h"

using namespace testsupport;

namespace {

struct NameCase {
  const char* name;
  ImageFormat format;
};

TEST(FormatFromFileName, FollowsTheLastDotCaseBlind) {
  // What follows the last dot has to match as a whole, so "a.ti" and "a.tifff" both miss. TIFF is
  // accepted in a short and a long spelling, JPEG only as jpg. In "data.old/height" the last dot
  // belongs to the folder, which must not yield a format either.
  const NameCase cases[] = {
      {"SNAP.JPG", kFormatJPEG},      {"terrain.TIF", kFormatTIFF},  {"terrain.tif", kFormatTIFF},
      {"terrain.tiff", kFormatTIFF},  {"terrain.TIFF", kFormatTIFF}, {"a.ppm", kFormatPPM},
      {"a.PnG", kFormatPNG},          {"picture.jpeg", -1},          {"height.ppm.bak", -1},
      {"height", -1},                 {"ends.", -1},                 {"data.old/height", -1},
      {"a.tifff", -1},                {"a.ti", -1},                  {"a. png", -1},
      {".png", kFormatPNG},           {"", -1},
  };
  for (const NameCase& c : cases) EXPECT_EQ(formatFromFileName(c.name), c.format) << c.name;
  EXPECT_EQ(formatFromFileName(nullptr), -1);
}

TEST(FormatTables, NamesAndExtensions) {
  const char* names[] = {"PPM", "PNG", "TIFF", "JPEG"};
  const char* extensions[] = {"ppm", "png", "tif", "jpg"};
  for (int f = 0; f < 4; ++f) {
    EXPECT_STREQ(formatName(f), names[f]);
    EXPECT_STREQ(formatExtension(f), extensions[f]);
    // Ties the tables to the lookup: the extension given for a format has to lead back to the same
    // number, as "x.tif" does to 2.
    EXPECT_EQ(formatFromFileName((std::string("x.") + extensions[f]).c_str()), f);
  }
  for (int f : {-1, 4, 7, -100}) {
    EXPECT_EQ(formatName(f), nullptr) << f;
    EXPECT_EQ(formatExtension(f), nullptr) << f;
  }
}

TEST(ImageDispatch, ExplicitFormatWinsOverTheExtension) {
  TempFolder dir;
  std::unique_ptr<Image> image = pattern(5, 3, 3);
  const std::string png = dir.path("a.png");
  ASSERT_TRUE(writeImage(png.c_str(), *image));
  // Handed to the TIFF reader, which refuses a PNG.
  EXPECT_EQ(readImage(png.c_str(), kFormatTIFF), nullptr);
  std::unique_ptr<Image> back = readImage(png.c_str(), kFormatPNG);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pixelsOf(*back), pixelsOf(*image));
  // Written as PPM under a .tif name.
  const std::string odd = dir.path("b.tif");
  ASSERT_TRUE(writeImage(odd.c_str(), *image, kFormatPPM));
  // A binary colour PPM starts with "P6" and a TIFF with "II" or "MM", so the second byte shows
  // which writer ran.
  EXPECT_EQ(readBytes(odd)[1], '6');
}

TEST(ImageDispatch, UnknownFormatsTouchNoFile) {
  TempFolder dir;
  std::unique_ptr<Image> image = pattern(2, 2, 3);
  const std::string seven = dir.path("x.png");
  EXPECT_FALSE(writeImage(seven.c_str(), *image, 7));
  EXPECT_FALSE(fileExists(seven));
  const std::string bmp = dir.path("x.bmp");
  EXPECT_FALSE(writeImage(bmp.c_str(), *image));
  EXPECT_FALSE(fileExists(bmp));
  // The file has to exist here, or the null results below could come from a missing file instead
  // of the format.
  writeText(bmp, "BM");
  EXPECT_EQ(readImage(bmp.c_str()), nullptr);
  EXPECT_EQ(readImage(bmp.c_str(), 9), nullptr);
  EXPECT_EQ(readImage(nullptr), nullptr);
  EXPECT_FALSE(writeImage(nullptr, *image, kFormatPNG));
}

TEST(ImageRecord, CreateChecksItsArguments) {
  std::unique_ptr<Image> image = Image::create(3, 2, 4);
  ASSERT_NE(image, nullptr);
  // One byte per sample: 3 * 2 * 4 = 24.
  EXPECT_EQ(image->size(), 24u);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->channels, 4);
  // A zero width or height is a valid, empty record; negative sizes and zero channels are refused.
  // Other tests depend on this to obtain empty images.
  EXPECT_NE(Image::create(0, 5, 1), nullptr);
  EXPECT_EQ(Image::create(-1, 5, 1), nullptr);
  EXPECT_EQ(Image::create(5, -1, 1), nullptr);
  EXPECT_EQ(Image::create(5, 5, 0), nullptr);
  // Sizes that overflow any address space.
  EXPECT_EQ(Image::create(2147483647, 2147483647, 2147483647), nullptr);
}

// Pixels of a 1-channel image as a string of letters, row by row.
std::string letters(const Image& image) {
  return std::string(reinterpret_cast<const char*>(image.pixels), image.size());
}

// The text must hold at least width * height * channels characters, since that many bytes are
// copied without looking for its end. The result of create is not checked, so pass valid sizes
// only.
std::unique_ptr<Image> lettered(int width, int height, int channels, const char* text) {
  std::unique_ptr<Image> image = Image::create(width, height, channels);
  std::memcpy(image->pixels, text, image->size());
  return image;
}

struct OrderCase {
  int width;
  int height;
  int channels;
  const char* before;
  const char* reversed;
  const char* thenMirrored;
};

TEST(PixelOrder, ReverseThenMirrorFlipsTheRows) {
  // Reversing all pixels turns the picture by 180 degrees, and mirroring each row then undoes the
  // left-right half of that. The rows "pq" and "rs" become "sr" and "qp", then "rs" and "pq": the
  // original rows in swapped order.
  const OrderCase cases[] = {
      {1, 1, 1, "p", "p", "p"},
      {2, 2, 1, "pqrs", "srqp", "rspq"},
      {3, 3, 1, "abcdefghi", "ihgfedcba", "ghidefabc"},
      // Channels of a pixel keep their order.
      {2, 1, 3, "abcxyz", "xyzabc", "abcxyz"},
      {3, 1, 2, "aabbcc", "ccbbaa", "aabbcc"},
      {1, 3, 2, "aabbcc", "ccbbaa", "ccbbaa"},
  };
  for (const OrderCase& c : cases) {
    std::unique_ptr<Image> image = lettered(c.width, c.height, c.channels, c.before);
    reversePixels(*image);
    EXPECT_EQ(letters(*image), c.reversed) << c.before;
    mirrorRows(*image);
    EXPECT_EQ(letters(*image), c.thenMirrored) << c.before;
  }
}

TEST(PixelOrder, MirrorRowsAlone) {
  std::unique_ptr<Image> image = lettered(3, 2, 1, "abcdef");
  mirrorRows(*image);
  EXPECT_EQ(letters(*image), "cbafed");
  // Nothing is compared for the empty image; the calls only have to return without touching a
  // pixel.
  std::unique_ptr<Image> empty = Image::create(0, 3, 1);
  reversePixels(*empty);
  mirrorRows(*empty);
}

}  // namespace
