// Our writers against independent decoders, and files written by
// independent encoders against our readers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imageio/image_format.h"
#include "imageio/jpeg.h"
#include "imageio/png.h"
#include "imageio/ppm.h"
#include "imageio/tiff.h"
#include "support.h"

using namespace testsupport;

namespace {

// Decodes a file with a shell pipeline that prints binary PNM or PAM.
bool decodeWith(const std::string& command, Rgba& out) {
  // The output is parsed only after a zero status, so a tool that fails after printing part of a
  // picture counts as a failure. For a pipeline the shell normally reports the status of the last
  // command.
  const CommandResult result = run(command);
  return result.status == 0 && parseNetpbm(result.output, out);
}

// Both sides are compared as RGBA. Sizes go first, since 37x23 and 23x37 hold equally many bytes.
// An ASSERT here returns from this helper only, so the calling test carries on after a mismatch.
// The pixels are compared inside EXPECT_TRUE, so a failure prints what was compared rather than
// two long arrays.
void expectSamePixels(const Rgba& reference, const Image& ours, const std::string& what) {
  const Rgba mine = toRgba(ours);
  ASSERT_EQ(reference.width, mine.width) << what;
  ASSERT_EQ(reference.height, mine.height) << what;
  EXPECT_TRUE(reference.pixels == mine.pixels) << what;
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body. The
// tool must be a string literal, because it is joined to the message at compile time.
#define REQUIRE_TOOL(tool) \
  if (!haveTool(tool)) GTEST_SKIP() << tool " is not installed"

TEST(OurFilesInOtherTools, NetpbmReadsOurPpm) {
  REQUIRE_TOOL("pamtopam");
  TempFolder dir;
  for (int channels : {1, 3, 4}) {
    std::unique_ptr<Image> image = pattern(37, 23, channels);
    const std::string name = dir.path("ours.ppm");
    ASSERT_TRUE(writePPM(name.c_str(), *image));
    Rgba reference;
    ASSERT_TRUE(decodeWith("pamtopam < " + quote(name), reference)) << channels;
    // Four channels are written without the fourth.
    std::unique_ptr<Image> expected = pattern(37, 23, channels);
    if (channels == 4) {
      // Alpha sits at bytes 3, 7, 11 and so on. A file without the fourth channel decodes as
      // opaque, so the expected picture gets 255 there while its colours stay as written.
      for (std::size_t i = 3; i < expected->size(); i += 4) expected->pixels[i] = 255;
    }
    expectSamePixels(reference, *expected, "channels " + std::to_string(channels));
  }
}

TEST(OurFilesInOtherTools, PngcheckAndPngtopamReadOurPng) {
  REQUIRE_TOOL("pngcheck");
  REQUIRE_TOOL("pngtopam");
  TempFolder dir;
  for (int channels = 1; channels <= 4; ++channels) {
    std::unique_ptr<Image> image = pattern(37, 23, channels);
    const std::string name = dir.path("ours.png");
    ASSERT_TRUE(writePNG(name.c_str(), *image));
    // A complaint from pngcheck is recorded without ending the test, so the pixels are still
    // compared.
    EXPECT_EQ(run("pngcheck -q " + quote(name)).status, 0) << channels;
    Rgba reference;
    // With -alphapam the alpha plane stays in the output beside the colour, so the two and four
    // channel files have their alpha compared as well.
    ASSERT_TRUE(decodeWith("pngtopam -alphapam " + quote(name), reference)) << channels;
    expectSamePixels(reference, *image, "channels " + std::to_string(channels));
  }
}

TEST(OurFilesInOtherTools, TiffToolsAndImageMagickReadOurTiff) {
  REQUIRE_TOOL("tiffinfo");
  REQUIRE_TOOL("convert");
  TempFolder dir;
  // Four channels are left out: the writer puts no alpha mark in that file, so another decoder
  // need not return the fourth sample as alpha.
  for (int channels : {1, 2, 3}) {
    std::unique_ptr<Image> image = pattern(37, 23, channels);
    const std::string name = dir.path("ours.tif");
    ASSERT_TRUE(writeTIFF(name.c_str(), *image));
    EXPECT_EQ(run("tiffinfo -D " + quote(name) + " >/dev/null 2>&1").status, 0) << channels;
    Rgba reference;
    // The fixed depth of 8 keeps ImageMagick's output at one byte a sample, whatever depth it
    // works in.
    ASSERT_TRUE(decodeWith("convert " + quote(name) + " -depth 8 pam:-", reference)) << channels;
    expectSamePixels(reference, *image, "channels " + std::to_string(channels));
  }
  // tiff2rgba decodes our RGB file through the library's RGBA path too.
  if (haveTool("tiff2rgba")) {
    std::unique_ptr<Image> image = pattern(37, 23, 3);
    const std::string name = dir.path("rgb.tif");
    const std::string rgba = dir.path("rgba.tif");
    ASSERT_TRUE(writeTIFF(name.c_str(), *image));
    ASSERT_EQ(run("tiff2rgba -c none " + quote(name) + " " + quote(rgba)).status, 0);
    Rgba reference;
    ASSERT_TRUE(decodeWith("convert " + quote(rgba) + " -depth 8 pam:-", reference));
    expectSamePixels(reference, *image, "tiff2rgba");
  }
}

// A smooth picture for the lossy codec.
std::unique_ptr<Image> smooth(int width, int height, int channels) {
  std::unique_ptr<Image> image = Image::create(width, height, channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < channels; ++k) {
        // Values must stay below 256, or the cast would wrap and put a hard edge into the smooth
        // picture. The largest here come from 41x27 with three channels: 20 + 2*40 + 2*26 + 30*2 =
        // 212. A bigger picture needs smaller steps.
        image->pixels[(static_cast<std::size_t>(y) * width + x) * channels + k] =
            static_cast<unsigned char>(20 + 2 * x + 2 * y + 30 * k);
      }
    }
  }
  return image;
}

TEST(OurFilesInOtherTools, DjpegReadsOurJpeg) {
  REQUIRE_TOOL("djpeg");
  TempFolder dir;
  for (int channels : {1, 3}) {
    std::unique_ptr<Image> image = smooth(37, 23, channels);
    const std::string name = dir.path("ours.jpg");
    ASSERT_TRUE(writeJPEG(name.c_str(), *image));
    Rgba reference;
    ASSERT_TRUE(decodeWith("djpeg -pnm " + quote(name), reference)) << channels;
    // The same library decodes it, so djpeg and our reader agree exactly.
    std::unique_ptr<Image> back = readJPEG(name.c_str());
    ASSERT_NE(back, nullptr);
    expectSamePixels(reference, *back, "channels " + std::to_string(channels));
    // Against the original: quality 100 on a smooth picture stays within a
    // few levels (chroma subsampling included for RGB).
    const Rgba original = toRgba(*image);
    int worst = 0;
    for (std::size_t i = 0; i < original.pixels.size(); ++i) {
      // The subtraction is done in int, so a negative difference survives until abs: 10 against 13
      // gives -3, then 3.
      worst = std::max(worst, std::abs(original.pixels[i] - reference.pixels[i]));
    }
    EXPECT_LE(worst, channels == 1 ? 2 : 6) << channels;
  }
}

// Source picture for the variants the tools write, as a binary PPM.
std::string sourcePpm(const TempFolder& dir, const Image& image) {
  // The name is fixed, so a second call with the same folder overwrites the first picture.
  const std::string name = dir.path("source.ppm");
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(writePPM(name.c_str(), image));
  return name;
}

TEST(OtherToolsFilesInOurReaders, PngVariants) {
  REQUIRE_TOOL("pnmtopng");
  REQUIRE_TOOL("pngtopam");
  TempFolder dir;
  std::unique_ptr<Image> rgb = pattern(33, 17, 3);
  const std::string ppm = sourcePpm(dir, *rgb);
  // Eight colours, so a palette holds them exactly.
  std::unique_ptr<Image> few = pattern(33, 17, 3);
  // The lowest bit of each sample picks 0 or 255: 6 becomes 0, 7 becomes 255. Three samples with
  // two values each make the 2*2*2 = 8 colours.
  for (std::size_t i = 0; i < few->size(); ++i) few->pixels[i] = few->pixels[i] & 1 ? 255 : 0;
  const std::string fewPpm = dir.path("few.ppm");
  ASSERT_TRUE(writePPM(fewPpm.c_str(), *few));
  const std::string pgm = dir.path("source.pgm");
  ASSERT_TRUE(writePPM(pgm.c_str(), *pattern(33, 17, 1)));
  // Each command prints a PNG to standard output, and channels is what readPNG must report for it.
  // A transparent colour adds an alpha channel: grey goes from 1 to 2, RGB and palette from 3 to
  // 4.
  const struct {
    const char* what;
    std::string command;
    int channels;
  } cases[] = {
      {"rgb", "pnmtopng " + quote(ppm), 3},
      {"interlaced rgb", "pnmtopng -interlace " + quote(ppm), 3},
      {"16-bit rgb", "pamdepth 65535 " + quote(ppm) + " | pnmtopng", 3},
      {"16-bit grey interlaced", "pamdepth 65535 " + quote(pgm) + " | pnmtopng -interlace", 1},
      {"palette", "pnmquant 16 " + quote(ppm) + " 2>/dev/null | pnmtopng", 3},
      {"palette with transparency", "pnmtopng -transparent =rgb:00/00/00 " + quote(fewPpm), 4},
      {"grey 4-bit", "pamdepth 15 " + quote(pgm) + " | pnmtopng", 1},
      {"grey with transparent colour", "pnmtopng -transparent =gray50 " + quote(pgm), 2},
      {"rgb with transparent colour", "pnmtopng -transparent =rgb:80/80/80 " + quote(ppm), 4},
  };
  for (const auto& c : cases) {
    const std::string name = dir.path("variant.png");
    ASSERT_EQ(run(c.command + " > " + quote(name)).status, 0) << c.what;
    std::unique_ptr<Image> image = readPNG(name.c_str());
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(image->channels, c.channels) << c.what;
    Rgba reference;
    // The reference is decoded from the PNG itself, not taken from the source picture, since
    // quantising to 16 colours or to 4 bits has already changed the samples.
    ASSERT_TRUE(decodeWith("pngtopam -alphapam " + quote(name), reference)) << c.what;
    expectSamePixels(reference, *image, c.what);
  }
}

TEST(OtherToolsFilesInOurReaders, TiffVariants) {
  REQUIRE_TOOL("tiffcp");
  REQUIRE_TOOL("convert");
  TempFolder dir;
  for (int channels : {1, 3}) {
    // Neither side is a multiple of 16, so the tiled variant has partly filled edge tiles: 45 =
    // 2*16 + 13 and 29 = 16 + 13, giving 3 by 2 tiles.
    std::unique_ptr<Image> image = pattern(45, 29, channels);
    const std::string source = dir.path("source.tif");
    ASSERT_TRUE(writeTIFF(source.c_str(), *image));
    const std::string variants[] = {
        "tiffcp -c lzw", "tiffcp -c lzw:2", "tiffcp -c zip", "tiffcp -c packbits",
        "tiffcp -t -w 16 -l 16", "tiffcp -p separate -c lzw", "tiffcp -r 1", "tiffcp -B",
    };
    for (const std::string& tool : variants) {
      const std::string name = dir.path("variant.tif");
      ASSERT_EQ(run(tool + " " + quote(source) + " " + quote(name)).status, 0) << tool;
      std::unique_ptr<Image> back = readTIFF(name.c_str());
      ASSERT_NE(back, nullptr) << tool;
      EXPECT_EQ(back->channels, channels) << tool;
      // All these variants are lossless and only rearrange or compress the data, so the source
      // picture itself is the reference.
      EXPECT_EQ(pixelsOf(*back), pixelsOf(*image)) << tool << " channels " << channels;
    }
    // Stored bottom row first, with the orientation saying so.
    const std::string flipped = dir.path("bottomup.tif");
    // The flip reverses the stored rows and the orientation tag tells readers to reverse them
    // again, so the two cancel for a reader that honours the tag.
    ASSERT_EQ(run("convert " + quote(source) + " -flip -orient bottom-left -compress none " + quote(flipped))
                  .status,
              0);
    std::unique_ptr<Image> back = readTIFF(flipped.c_str());
    ASSERT_NE(back, nullptr);
    Rgba reference;
    // Without -auto-orient ImageMagick would print the rows in stored order, upside down against
    // our reader's result.
    ASSERT_TRUE(decodeWith("convert " + quote(flipped) + " -auto-orient -depth 8 pam:-", reference));
    expectSamePixels(reference, *back, "bottom-up");
  }
}

TEST(OtherToolsFilesInOurReaders, JpegVariants) {
  REQUIRE_TOOL("cjpeg");
  REQUIRE_TOOL("djpeg");
  TempFolder dir;
  const std::string ppm = sourcePpm(dir, *smooth(41, 27, 3));
  const std::string variants[] = {
      "cjpeg -quality 90", "cjpeg -progressive", "cjpeg -grayscale", "cjpeg -grayscale -progressive",
      "cjpeg -sample 1x1 -restart 1", "cjpeg -optimize -quality 50", "cjpeg -arithmetic",
  };
  for (const std::string& tool : variants) {
    const std::string name = dir.path("variant.jpg");
    ASSERT_EQ(run(tool + " " + quote(ppm) + " > " + quote(name)).status, 0) << tool;
    std::unique_ptr<Image> image = readJPEG(name.c_str());
    ASSERT_NE(image, nullptr) << tool;
    // The expected count is read from the command itself: both -grayscale variants give one
    // channel, the others three.
    EXPECT_EQ(image->channels, tool.find("grayscale") != std::string::npos ? 1 : 3) << tool;
    Rgba reference;
    ASSERT_TRUE(decodeWith("djpeg -pnm " + quote(name), reference)) << tool;
    // The encoding is lossy, so the picture is held against djpeg's decoding of the same file and
    // not against the source.
    expectSamePixels(reference, *image, tool);
  }
}

TEST(OtherToolsFilesInOurReaders, PlainNetpbmWithOddMaxvals) {
  REQUIRE_TOOL("pnmtoplainpnm");
  REQUIRE_TOOL("pamdepth");
  TempFolder dir;
  std::unique_ptr<Image> image = pattern(19, 11, 3);
  const std::string ppm = sourcePpm(dir, *image);
  const std::string plain = dir.path("plain.ppm");
  // At maxval 255 the plain form gives back the very samples.
  ASSERT_EQ(run("pnmtoplainpnm " + quote(ppm) + " > " + quote(plain)).status, 0);
  std::unique_ptr<Image> back = readPPM(plain.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pixelsOf(*back), pixelsOf(*image));
  // At other maxvals our truncating scale and netpbm's rounding one differ by
  // at most one level.
  for (int maxval : {1, 7, 100, 1023, 4095, 65535}) {
    const std::string name = dir.path("odd.ppm");
    // The same reduction feeds both the file and the reference, so the loss from changing maxval
    // is common to both and only the scaling back to 255 can differ.
    const std::string depth = "pamdepth " + std::to_string(maxval) + " " + quote(ppm);
    ASSERT_EQ(run(depth + " | pnmtoplainpnm > " + quote(name)).status, 0);
    std::unique_ptr<Image> odd = readPPM(name.c_str());
    ASSERT_NE(odd, nullptr) << maxval;
    Rgba reference;
    // The second pamdepth does netpbm's scaling back to 255. For example, a sample of 50 at maxval
    // 100 is 127.5 of 255: truncating gives 127, rounding 128.
    ASSERT_TRUE(decodeWith(depth + " | pamdepth 255", reference)) << maxval;
    const Rgba mine = toRgba(*odd);
    int worst = 0;
    for (std::size_t i = 0; i < mine.pixels.size(); ++i) {
      worst = std::max(worst, std::abs(mine.pixels[i] - reference.pixels[i]));
    }
    EXPECT_LE(worst, 1) << maxval;
  }
}

}  // namespace
