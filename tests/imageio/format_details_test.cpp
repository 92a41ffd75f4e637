// What each writer puts in its file and what each reader makes of the
// format's variants, checked through the libraries' own header readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <tiffio.h>
#include <jpeglib.h>

#include "imageio/image_format.h"
#include "imageio/jpeg.h"
#include "imageio/png.h"
#include "imageio/ppm.h"
#include "imageio/tiff.h"
#include "support.h"
#include "tiff_fixtures.h"
#include "test_data.h"

using namespace testsupport;

namespace {

struct PngTypeCase {
  int channels;
  int colorType;  // byte 25 of the file, in IHDR
};

TEST(PngWrite, ColorTypeFollowsChannels) {
  const PngTypeCase cases[] = {{1, 0}, {2, 4}, {3, 2}, {4, 6}, {5, 2}};
  TempFolder dir;
  for (const PngTypeCase& c : cases) {
    const std::string name = dir.path("t.png");
    ASSERT_TRUE(writePNG(name.c_str(), *pattern(3, 2, c.channels)));
    const Bytes bytes = readBytes(name);
    ASSERT_GT(bytes.size(), 28u);
    EXPECT_EQ(bytes[24], 8) << "bit depth, channels " << c.channels;
    EXPECT_EQ(bytes[25], c.colorType) << "channels " << c.channels;
    EXPECT_EQ(bytes[28], 0) << "interlace, channels " << c.channels;
  }
}

TEST(PngRead, NotAPngGivesNone) {
  TempFolder dir;
  const std::string name = dir.path("fake.png");
  ASSERT_TRUE(writePPM(name.c_str(), *pattern(4, 4, 3)));
  EXPECT_EQ(readPNG(name.c_str()), nullptr);
  writeText(name, "");
  EXPECT_EQ(readPNG(name.c_str()), nullptr);
}

struct PngSuiteCase {
  const char* file;
  int channels;
};

TEST(PngRead, ChannelTableOnPngSuite) {
  const std::string data = testData("");
  const PngSuiteCase cases[] = {
      {"basn0g01.png", 1}, {"basn0g02.png", 1}, {"basn0g04.png", 1}, {"basn0g08.png", 1},
      {"basn0g16.png", 1}, {"tbbn0g04.png", 2}, {"basn4a08.png", 2}, {"basn4a16.png", 2},
      {"basn2c08.png", 3}, {"basn2c16.png", 3}, {"tbrn2c08.png", 4}, {"basn6a08.png", 4},
      {"basn6a16.png", 4}, {"basn3p08.png", 3}, {"basn3p01.png", 3}, {"tbbn3p08.png", 4},
  };
  for (const PngSuiteCase& c : cases) {
    std::unique_ptr<Image> image = readPNG((data + "/pngsuite/png/" + c.file).c_str());
    ASSERT_NE(image, nullptr) << c.file;
    EXPECT_EQ(image->channels, c.channels) << c.file;
    EXPECT_EQ(image->width, 32) << c.file;
  }
  // One bit grey spreads to 0 and 255 only.
  std::unique_ptr<Image> bits = readPNG((data + "/pngsuite/png/basn0g01.png").c_str());
  ASSERT_NE(bits, nullptr);
  bool both[2] = {false, false};
  for (std::size_t i = 0; i < bits->size(); ++i) {
    ASSERT_TRUE(bits->pixels[i] == 0 || bits->pixels[i] == 255) << i;
    both[bits->pixels[i] == 255] = true;
  }
  EXPECT_TRUE(both[0] && both[1]);
}

TEST(PngRead, InterlacedMatchesNonInterlaced) {
  const std::string data = testData("");
  for (const char* type : {"0g01", "0g16", "2c08", "3p04", "4a08", "6a16"}) {
    std::unique_ptr<Image> plain = readPNG((data + "/pngsuite/png/basn" + type + ".png").c_str());
    std::unique_ptr<Image> interlaced = readPNG((data + "/pngsuite/png/basi" + type + ".png").c_str());
    ASSERT_NE(plain, nullptr) << type;
    ASSERT_NE(interlaced, nullptr) << type;
    EXPECT_EQ(interlaced->channels, plain->channels) << type;
    EXPECT_EQ(pixelsOf(*interlaced), pixelsOf(*plain)) << type;
  }
}

// Reads back the fields of a TIFF that libtiff finds in it.
struct TiffFields {
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 0, bits = 0, photometric = 0, planar = 0, compression = 0, orientation = 0;
  int extraSamples = -1;  // -1: no such field
};

TiffFields fieldsOf(const std::string& name) {
  TiffFields f;
  TIFF* tiff = TIFFOpen(name.c_str(), "r");
  if (!tiff) return f;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &f.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &f.height);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &f.bits);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &f.photometric);
  TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &f.planar);
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &f.compression);
  TIFFGetField(tiff, TIFFTAG_ORIENTATION, &f.orientation);
  std::uint16_t count = 0;
  std::uint16_t* types = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types)) f.extraSamples = count ? types[0] : 0;
  TIFFClose(tiff);
  return f;
}

// True when the first directory of a little-endian TIFF has the tag.
bool hasTag(const Bytes& bytes, unsigned tag) {
  auto get = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | bytes.at(at + k);
    return v;
  };
  if (bytes.size() < 8 || bytes[0] != 'I') return false;
  const std::uint32_t ifd = get(4, 4);
  const std::uint32_t entries = get(ifd, 2);
  for (std::uint32_t e = 0; e < entries; ++e) {
    if (get(ifd + 2 + 12 * e, 2) == tag) return true;
  }
  return false;
}

struct TiffWriteCase {
  int channels;
  std::uint16_t photometric;
  int extraSamples;
};

TEST(TiffWrite, FieldsOfTheWrittenFile) {
  const TiffWriteCase cases[] = {
      {1, PHOTOMETRIC_MINISBLACK, -1},
      {2, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA},
      {3, PHOTOMETRIC_RGB, -1},
      // No alpha mark, so standard readers do not take the fourth sample for alpha.
      {4, PHOTOMETRIC_RGB, -1},
  };
  TempFolder dir;
  for (const TiffWriteCase& c : cases) {
    const std::string name = dir.path("f.tif");
    ASSERT_TRUE(writeTIFF(name.c_str(), *pattern(7, 5, c.channels)));
    // Looked for in the raw directory, before the library makes up fields.
    EXPECT_EQ(hasTag(readBytes(name), TIFFTAG_EXTRASAMPLES), c.extraSamples >= 0) << c.channels;
    const TiffFields f = fieldsOf(name);
    EXPECT_EQ(f.width, 7u);
    EXPECT_EQ(f.height, 5u);
    EXPECT_EQ(f.samples, c.channels);
    EXPECT_EQ(f.bits, 8);
    EXPECT_EQ(f.photometric, c.photometric) << c.channels;
    EXPECT_EQ(f.planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(f.compression, COMPRESSION_NONE);
    EXPECT_EQ(f.orientation, ORIENTATION_TOPLEFT);
    if (c.extraSamples >= 0) {
      EXPECT_EQ(f.extraSamples, c.extraSamples);
    }
  }
}

TEST(TiffRead, RefusesWhatItCannotRepresent) {
  TempFolder dir;
  // Five samples per pixel.
  const std::string five = dir.path("five.tif");
  ASSERT_TRUE(writeTIFF(five.c_str(), *pattern(4, 4, 5)));
  EXPECT_EQ(readTIFF(five.c_str()), nullptr);
  // A PNG under a TIFF name.
  const std::string png = dir.path("png.tif");
  ASSERT_TRUE(writePNG(png.c_str(), *pattern(4, 4, 3)));
  EXPECT_EQ(readTIFF(png.c_str()), nullptr);
  EXPECT_EQ(readImage(png.c_str()), nullptr);
}

TEST(TiffRead, DecodingFailurePartWayGivesNone) {
  const std::string data = testData("");
  // Directory first, data cut short: the library fails on a later strip.
  for (const char* file : {"damaged_ifdfirst_rgb8_lzw_truncated.tif", "damaged_ifdfirst_rgb8_none_truncated.tif",
                           "damaged_pc260001_truncated.tif", "damaged_header_only.tif"}) {
    EXPECT_EQ(readTIFF((data + "/tiff/generated/" + file).c_str()), nullptr) << file;
  }
}

TEST(TiffRead, OrientationAndPaletteFromTestData) {
  const std::string data = testData("");
  const std::string gen = data + "/tiff/generated/";
  std::unique_ptr<Image> top = readTIFF((gen + "rgb8_none.tif").c_str());
  std::unique_ptr<Image> bottomUp = readTIFF((gen + "rgb8_bottomup_orient4.tif").c_str());
  ASSERT_NE(top, nullptr);
  ASSERT_NE(bottomUp, nullptr);
  EXPECT_EQ(pixelsOf(*bottomUp), pixelsOf(*top));
  std::unique_ptr<Image> grey = readTIFF((gen + "gray8_lzw.tif").c_str());
  std::unique_ptr<Image> greyBottomUp = readTIFF((gen + "gray8_bottomup_orient4_lzw.tif").c_str());
  ASSERT_NE(grey, nullptr);
  ASSERT_NE(greyBottomUp, nullptr);
  EXPECT_EQ(grey->channels, 1);
  EXPECT_EQ(pixelsOf(*greyBottomUp), pixelsOf(*grey));

  // Palette: one channel holding the red of each pixel's colour.
  if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string palette = gen + "palette8_tiffmedian.tif";
  std::unique_ptr<Image> indexed = readTIFF(palette.c_str());
  ASSERT_NE(indexed, nullptr);
  EXPECT_EQ(indexed->channels, 1);
  const CommandResult reference = run("convert " + quote(palette) + " -depth 8 rgb:-");
  ASSERT_EQ(reference.status, 0);
  ASSERT_EQ(reference.output.size(), indexed->size() * 3);
  for (std::size_t i = 0; i < indexed->size(); ++i) {
    ASSERT_EQ(indexed->pixels[i], reference.output[i * 3]) << i;
  }
  // Two samples: grey and alpha.
  std::unique_ptr<Image> greyAlpha = readTIFF((gen + "gray_alpha8.tif").c_str());
  ASSERT_NE(greyAlpha, nullptr);
  EXPECT_EQ(greyAlpha->channels, 2);
}

// Chroma-subsampled YCbCr, uncompressed: stored in fewer bytes than three
// samples a pixel. The library's RGBA decoding, which tiff2rgba shows, is
// the reference; grey chroma must give grey pixels of the stored luma.
TEST(TiffRead, ChromaSubsampledYCbCrDecodesLikeTiff2rgba) {
  if (!haveTool("tiff2rgba")) GTEST_SKIP() << "tiff2rgba is not installed";
  TempFolder dir;
  const int width = 301;
  const int height = 203;
  const Bytes luma = pixelsOf(*pattern(width, height, 1, 5));
  const int subsamplings[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {4, 1}, {4, 2}, {4, 4}};
  for (const auto& s : subsamplings) {
    const std::string what = std::to_string(s[0]) + "x" + std::to_string(s[1]);
    const int blocks = blockCount(width, height, s[0], s[1]);
    for (bool grey : {false, true}) {
      Bytes chroma = pixelsOf(*pattern(blocks, 2, 1, 6));
      chroma.resize(2 * static_cast<std::size_t>(blocks));
      if (grey) std::fill(chroma.begin(), chroma.end(), 128);
      const std::string name = dir.path("ycbcr.tif");
      ASSERT_TRUE(writeYCbCrTiff(name, width, height, s[0], s[1], luma, chroma)) << what;
      std::unique_ptr<Image> image = readTIFF(name.c_str());
      ASSERT_NE(image, nullptr) << what;
      ASSERT_EQ(image->channels, 3);
      const std::string rgb = dir.path("rgb.tif");
      ASSERT_EQ(run("tiff2rgba -n -c none " + quote(name) + " " + quote(rgb)).status, 0) << what;
      std::unique_ptr<Image> reference = readTIFF(rgb.c_str());
      ASSERT_NE(reference, nullptr) << what;
      EXPECT_TRUE(pixelsOf(*image) == pixelsOf(*reference)) << what;
      if (!grey) continue;
      for (std::size_t i = 0; i < luma.size(); ++i) {
        const unsigned char* pixel = image->pixels + 3 * i;
        ASSERT_TRUE(pixel[0] == luma[i] && pixel[1] == luma[i] && pixel[2] == luma[i]) << what << " pixel " << i;
      }
    }
  }
}

TEST(TiffRead, SubsampledYCbCrFilesFromTestData) {
  if (!haveTool("tiff2rgba")) GTEST_SKIP() << "tiff2rgba is not installed";
  const struct {
    const char* file;  // 4:2:2 uncompressed, as a camera wrote it; 4:2:0 LZW
    int width, height;
  } cases[] = {{"tiff/libtiffpic/dscf0013.tif", 640, 480}, {"tiff/libtiffpic/ycbcr-cat.tif", 250, 325}};
  TempFolder dir;
  for (const auto& c : cases) {
    const std::string file = testData(c.file);
    std::unique_ptr<Image> image = readTIFF(file.c_str());
    ASSERT_NE(image, nullptr) << c.file;
    EXPECT_EQ(image->width, c.width) << c.file;
    EXPECT_EQ(image->height, c.height) << c.file;
    const std::string rgb = dir.path("rgb.tif");
    ASSERT_EQ(run("tiff2rgba -n -c none " + quote(file) + " " + quote(rgb)).status, 0) << c.file;
    std::unique_ptr<Image> reference = readTIFF(rgb.c_str());
    ASSERT_NE(reference, nullptr) << c.file;
    EXPECT_TRUE(pixelsOf(*image) == pixelsOf(*reference)) << c.file;
  }
}

// Colour and alpha come back as stored, whatever the file says about how
// they relate; unassociated alpha once came back multiplied into the colour.
TEST(TiffRead, AlphaOfEveryKindGivesTheStoredSamples) {
  TempFolder dir;
  std::unique_ptr<Image> source = pattern(23, 11, 4, 3);
  // Full colour under no cover and under full cover, and colour above its
  // alpha, which premultiplied files never hold.
  const unsigned char corners[][4] = {{200, 100, 50, 0}, {10, 250, 128, 255}, {255, 255, 255, 1}};
  std::copy(&corners[0][0], &corners[0][0] + sizeof corners, source->pixels);
  for (int kind : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNSPECIFIED}) {
    const std::string name = dir.path("rgba.tif");
    ASSERT_TRUE(writeRgbaTiff(name, source->width, source->height, pixelsOf(*source), kind)) << kind;
    std::unique_ptr<Image> image = readTIFF(name.c_str());
    ASSERT_NE(image, nullptr) << kind;
    EXPECT_EQ(image->channels, 4) << kind;
    EXPECT_TRUE(pixelsOf(*image) == pixelsOf(*source)) << "extra sample kind " << kind;
  }
}

// Files as ImageMagick writes RGBA: unassociated alpha, in its compressions,
// tiles, planes, 16 bits and bottom-up order. ImageMagick reading the same
// file gives the stored samples too.
TEST(TiffRead, ImageMagickRgbaFilesGiveTheirPixels) {
  if (!haveTool("convert") || !haveTool("tiffinfo")) GTEST_SKIP() << "ImageMagick or tiffinfo is not installed";
  TempFolder dir;
  std::unique_ptr<Image> source = pattern(41, 29, 4, 8);
  const std::string png = dir.path("source.png");
  ASSERT_TRUE(writePNG(png.c_str(), *source));
  const char* variants[] = {
      "-compress none", "-compress lzw", "-compress zip", "-define tiff:tile-geometry=16x16",
      "-interlace plane", "-depth 16", "-flip -orient bottom-left",
  };
  for (const char* options : variants) {
    const std::string name = dir.path("im.tif");
    ASSERT_EQ(run("convert " + quote(png) + " " + options + " " + quote(name)).status, 0) << options;
    const CommandResult info = run("tiffinfo " + quote(name) + " 2>/dev/null");
    ASSERT_NE(std::string(info.output.begin(), info.output.end()).find("unassoc-alpha"), std::string::npos)
        << options;
    std::unique_ptr<Image> image = readTIFF(name.c_str());
    ASSERT_NE(image, nullptr) << options;
    ASSERT_EQ(image->channels, 4) << options;
    EXPECT_TRUE(pixelsOf(*image) == pixelsOf(*source)) << options;
    const CommandResult decoded = run("convert " + quote(name) + " -auto-orient -depth 8 rgba:-");
    EXPECT_TRUE(decoded.output == pixelsOf(*source)) << "ImageMagick on " << options;
  }
}

// The header fields of a JPEG as libjpeg sees them.
struct JpegHeader {
  int components = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  bool progressive = true;
};

JpegHeader headerOf(const std::string& name) {
  JpegHeader h;
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return h;
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  h.components = info.num_components;
  h.space = info.jpeg_color_space;
  h.progressive = info.progressive_mode;
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return h;
}

TEST(JpegWrite, ComponentsAndColorSpaces) {
  const struct {
    int channels;
    J_COLOR_SPACE space;
  } cases[] = {{1, JCS_GRAYSCALE}, {2, JCS_UNKNOWN}, {3, JCS_YCbCr},
               // Four unconverted components carry no Adobe marker, which a reader takes for CMYK.
               {4, JCS_CMYK}};
  TempFolder dir;
  EXPECT_EQ(jpegQuality, 100);
  for (const auto& c : cases) {
    const std::string name = dir.path("c.jpg");
    ASSERT_TRUE(writeJPEG(name.c_str(), *pattern(9, 4, c.channels)));
    const JpegHeader h = headerOf(name);
    EXPECT_EQ(h.components, c.channels);
    EXPECT_EQ(h.space, c.space) << c.channels;
    EXPECT_FALSE(h.progressive);
  }
}

// At quality 100 the colour keeps every pixel (4:4:4), as ImageMagick reads
// the sampling factors; below it the library's default halves the chroma.
TEST(JpegWrite, BestQualityKeepsTheChromaWhole) {
  if (!haveTool("identify")) GTEST_FAIL() << "ImageMagick's identify is needed";
  TempFolder dir;
  const int kept = jpegQuality;
  const struct {
    int quality;
    const char* want;
  } cases[] = {{100, "1x1,1x1,1x1"}, {90, "2x2,1x1,1x1"}};
  for (const auto& c : cases) {
    jpegQuality = c.quality;
    const std::string name = dir.path("q.jpg");
    ASSERT_TRUE(writeJPEG(name.c_str(), *pattern(16, 16, 3)));
    const CommandResult sampling = run("identify -format '%[jpeg:sampling-factor]' " + quote(name));
    EXPECT_EQ(std::string(sampling.output.begin(), sampling.output.end()), c.want) << c.quality;
  }
  jpegQuality = kept;
}

TEST(JpegRead, FatalErrorsGiveNoneWithTheLibraryMessage) {
  TempFolder dir;
  const std::string png = dir.path("png.jpg");
  ASSERT_TRUE(writePNG(png.c_str(), *pattern(4, 4, 3)));
  testing::internal::CaptureStderr();
  std::unique_ptr<Image> image = readImage(png.c_str());
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(message, "Not a JPEG file: starts with 0x89 0x50\n");
  // The same text djpeg writes for it.
  if (haveTool("djpeg")) {
    const CommandResult djpeg = run("djpeg " + quote(png) + " 2>&1 >/dev/null");
    EXPECT_EQ(std::string(djpeg.output.begin(), djpeg.output.end()), message);
  }
  const std::string empty = dir.path("empty.jpg");
  writeText(empty, "");
  EXPECT_EQ(readJPEG(empty.c_str()), nullptr);
  // The writer returns false on a parameter the library refuses.
  EXPECT_FALSE(writeJPEG(dir.path("wide.jpg").c_str(), *pattern(70000, 1, 1)));
  EXPECT_FALSE(writeJPEG(dir.path("many.jpg").c_str(), *pattern(2, 2, 11)));
}

TEST(JpegRead, ChannelCountsOfTheVariants) {
  const std::string data = testData("");
  const struct {
    const char* file;
    int channels;
  } cases[] = {
      {"jpeg/libjpeg-turbo-testimages/testorig.jpg", 3}, {"jpeg/generated/testorig_gray.jpg", 1},
      {"jpeg/generated/testorig_progressive.jpg", 3},    {"jpeg/generated/testorig_gray_progressive.jpg", 1},
      {"jpeg/generated/testorig_cmyk_im.jpg", 3},        {"jpeg/generated/testorig_444_rst1.jpg", 3},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Image> image = readJPEG((data + "/" + c.file).c_str());
    ASSERT_NE(image, nullptr) << c.file;
    EXPECT_EQ(image->channels, c.channels) << c.file;
    EXPECT_EQ(image->width, 227) << c.file;
    EXPECT_EQ(image->height, 149) << c.file;
  }
}

// Writes inverted CMYK samples (255 is no ink, as Adobe stores them) through
// libjpeg, stored as CMYK or as YCCK; either way with Adobe's marker.
bool writeCmykJpeg(const std::string& name, const Image& cmyk, J_COLOR_SPACE stored) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(cmyk.width);
  info.image_height = static_cast<JDIMENSION>(cmyk.height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, stored);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int r = 0; r < cmyk.height; ++r) {
    JSAMPROW row = cmyk.pixels + static_cast<std::size_t>(r) * cmyk.width * 4;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

struct Difference {
  int largest = 0;
  double mean = 0;
};

Difference differenceOf(const Bytes& a, const Bytes& b) {
  Difference d;
  if (a.size() != b.size() || a.empty()) return {256, 256};
  long long sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int delta = std::abs(a[i] - b[i]);
    d.largest = std::max(d.largest, delta);
    sum += delta;
  }
  d.mean = static_cast<double>(sum) / static_cast<double>(a.size());
  return d;
}

// djpeg's own conversion of a CMYK file to RGB, as raw samples.
Bytes djpegRgb(const std::string& name) {
  const CommandResult decoded = run("djpeg -pnm " + quote(name));
  Rgba reference;
  if (decoded.status != 0 || !parseNetpbm(decoded.output, reference)) return {};
  Bytes rgb;
  for (std::size_t i = 0; i < reference.pixels.size(); ++i) {
    if (i % 4 != 3) rgb.push_back(reference.pixels[i]);
  }
  return rgb;
}

TEST(JpegRead, AdobeCmykAndYcckBecomeRgb) {
  // A smooth picture of inverted ink, and the RGB it stands for: each colour
  // is its sample times black's.
  std::unique_ptr<Image> cmyk = Image::create(37, 21, 4);
  Bytes expected;
  for (int y = 0; y < cmyk->height; ++y) {
    for (int x = 0; x < cmyk->width; ++x) {
      unsigned char* pixel = cmyk->pixels + (static_cast<std::size_t>(y) * cmyk->width + x) * 4;
      pixel[0] = static_cast<unsigned char>(60 + 4 * x);
      pixel[1] = static_cast<unsigned char>(200 - 3 * y);
      pixel[2] = static_cast<unsigned char>(100 + 2 * x + 2 * y);
      pixel[3] = static_cast<unsigned char>(255 - 2 * x - y);
      for (int k = 0; k < 3; ++k) expected.push_back(static_cast<unsigned char>((pixel[k] * pixel[3] + 127) / 255));
    }
  }
  TempFolder dir;
  // Quality 100 keeps each sample of a smooth picture within a level or two;
  // the product of two samples doubles that at most.
  const int tolerance = 4;
  for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
    const std::string name = dir.path("cmyk.jpg");
    ASSERT_TRUE(writeCmykJpeg(name, *cmyk, stored));
    std::unique_ptr<Image> image = readJPEG(name.c_str());
    ASSERT_NE(image, nullptr) << stored;
    ASSERT_EQ(image->channels, 3) << stored;
    EXPECT_LE(differenceOf(pixelsOf(*image), expected).largest, tolerance) << stored;
    if (haveTool("djpeg")) {
      EXPECT_TRUE(pixelsOf(*image) == djpegRgb(name)) << stored;
    }
  }
}

TEST(JpegRead, ImageMagickCmykFileShowsItsColours) {
  const std::string file = testData("jpeg/generated/testorig_cmyk_im.jpg");
  std::unique_ptr<Image> image = readJPEG(file.c_str());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->channels, 3);
  // Made from testorig.ppm at quality 90: within the loss of that, where the
  // inverted ink taken for RGB was 82 levels off on average.
  std::unique_ptr<Image> original = readPPM(testData("jpeg/libjpeg-turbo-testimages/testorig.ppm").c_str());
  ASSERT_NE(original, nullptr);
  const Difference fromOriginal = differenceOf(pixelsOf(*image), pixelsOf(*original));
  EXPECT_LT(fromOriginal.mean, 2.0);
  if (haveTool("djpeg")) {
    EXPECT_TRUE(pixelsOf(*image) == djpegRgb(file));
  }
  // ImageMagick decodes the same samples and rounds its product in floating
  // point: at most a level apart.
  if (haveTool("convert")) {
    const CommandResult converted = run("convert " + quote(file) + " -colorspace sRGB -depth 8 rgb:-");
    ASSERT_EQ(converted.status, 0);
    EXPECT_LE(differenceOf(pixelsOf(*image), converted.output).largest, 1);
  }
}

}  // namespace
