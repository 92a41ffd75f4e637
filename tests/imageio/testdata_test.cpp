// The shared third-party sets: valid files decode like an independent
// decoder does; damaged ones give none or a whole image, never a crash.
#include <gtest/gtest.h>

#include <algorithm>

#include "imageio/image_format.h"
#include "imageio/jpeg.h"
#include "imageio/png.h"
#include "imageio/ppm.h"
#include "imageio/tiff.h"
#include "support.h"
#include "test_data.h"

using namespace testsupport;

namespace {

using Reader = std::unique_ptr<Image> (*)(const char*);

bool endsWith(const std::string& text, const std::string& tail) {
  // The size test must come first, since the unsigned subtraction would wrap for a text shorter
  // than the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A result is none or a record that is whole: positive sizes, 1 to 4
// channels, every byte readable.
void expectNoneOrWhole(const Image* image, const std::string& file) {
  // A refused file is a valid outcome here; tests that need an image assert that themselves.
  if (!image) return;
  EXPECT_GT(image->width, 0) << file;
  EXPECT_GT(image->height, 0) << file;
  EXPECT_GE(image->channels, 1) << file;
  EXPECT_LE(image->channels, 4) << file;
  unsigned sum = 0;
  // Reading up to size() touches the whole buffer, so one shorter than the record claims can crash
  // or be caught by a memory checker.
  for (std::size_t i = 0; i < image->size(); ++i) sum += image->pixels[i];
  (void)sum;
}

// Every file of a set through one reader; the number that gave an image.
int readEvery(const std::string& dir, Reader reader) {
  // The count lets a caller demand no images, a minimum number, or nothing beyond whole results.
  int images = 0;
  for (const std::string& file : filesBelow(dir)) {
    std::unique_ptr<Image> image = reader(file.c_str());
    expectNoneOrWhole(image.get(), file);
    // The comparison adds 1 for an image and 0 for none.
    images += image != nullptr;
  }
  return images;
}

bool hasChunk(const std::string& file, const std::string& chunk) {
  const Bytes bytes = readBytes(file);
  // The name is searched for anywhere in the bytes without walking the chunks, so the same letters
  // inside other data count as well.
  return std::search(bytes.begin(), bytes.end(), chunk.begin(), chunk.end()) != bytes.end();
}

// pngtopam leaves an RGB file's transparent colour opaque; ImageMagick's
// alpha for a transparency chunk is exact (0 or 255), so it gives the alpha.
void useImageMagickAlpha(const std::string& file, Rgba& reference) {
  // The gray output is raw, one byte per pixel with no header, in the same row order as the
  // reference.
  const CommandResult alpha = run("convert " + quote(file) + " -alpha extract -depth 8 gray:-");
  ASSERT_EQ(alpha.status, 0) << file;
  // Guards the writes below: a 32 by 32 picture must give 1024 alpha bytes for 4096 reference
  // bytes. A failed ASSERT leaves just this function, so the caller still goes on to its pixel
  // comparison.
  ASSERT_EQ(alpha.output.size() * 4, reference.pixels.size()) << file;
  for (std::size_t i = 0; i < alpha.output.size(); ++i) reference.pixels[i * 4 + 3] = alpha.output[i];
}

TEST(PngSuite, ValidFilesMatchPngtopamAndCorruptOnesGiveNone) {
  const std::string dir = testData("pngsuite/png");
  if (!haveTool("pngtopam") || !haveTool("convert")) GTEST_SKIP() << "netpbm or ImageMagick is not installed";
  int valid = 0;
  int corrupt = 0;
  for (const std::string& file : filesBelow(dir)) {
    if (!endsWith(file, ".png")) continue;
    std::unique_ptr<Image> image = readPNG(file.c_str());
    // In this set a leading x in the name marks a corrupt file, which must be refused outright; a
    // partial image would fail the test.
    if (baseName(file)[0] == 'x') {
      EXPECT_EQ(image, nullptr) << file;
      ++corrupt;
      continue;
    }
    ASSERT_NE(image, nullptr) << file;
    Rgba reference;
    // With -alphapam the tool writes a PAM that carries the alpha channel, which parseNetpbm reads
    // as the last sample.
    const CommandResult decoded = run("pngtopam -alphapam " + quote(file) + " 2>/dev/null");
    ASSERT_EQ(decoded.status, 0) << file;
    ASSERT_TRUE(parseNetpbm(decoded.output, reference)) << file;
    const Rgba mine = toRgba(*image);
    ASSERT_EQ(mine.width, reference.width) << file;
    ASSERT_EQ(mine.height, reference.height) << file;
    // Only the reference is changed, and this must happen before the pixels are compared. The
    // colours still come from pngtopam.
    if (hasChunk(file, "tRNS")) useImageMagickAlpha(file, reference);
    EXPECT_TRUE(mine.pixels == reference.pixels) << file;
    ++valid;
  }
  // Exact counts keep the test from passing on an empty or incomplete folder, where the loop would
  // check little or nothing.
  EXPECT_EQ(valid, 161);
  EXPECT_EQ(corrupt, 14);
}

TEST(PngSuite, TruncatedFilesGiveNone) {
  // Zero is required here: a reader that returned the rows it had managed to decode would fail.
  EXPECT_EQ(readEvery(testData("pngsuite/generated"), readPNG), 0);
}

TEST(TiffSets, EveryFileGivesNoneOrAWholeImage) {
  // The lower bound catches a reader that refuses nearly everything, which expectNoneOrWhole alone
  // would accept.
  EXPECT_GT(readEvery(testData("tiff/generated"), readTIFF), 20);
}

TEST(TiffSets, EveryFileOfTheLargerSetsGivesNoneOrAWholeImage) {
  for (const char* set : {"tiff/libtiff-test-images", "tiff/libtiffpic", "tiff/image-tiff"}) {
    std::string dir;
    // A false result ends the whole test, so the sets after this one are not tried either.
    if (!largerTestData(set, dir)) return;
    EXPECT_GT(readEvery(dir, readTIFF), 20) << set;
  }
}

TEST(TiffSets, DamagedFilesGiveNoneOrAWholeImage) {
  const std::string dir = testData("tiff/damaged");
  // The count is ignored because a damaged file may give either result; what matters is that the
  // reader returns and that its image is whole.
  readEvery(dir, readTIFF);
  for (const char* loop : {"libtiff-test_ifd_loop_to_self.tif", "libtiff-test_ifd_loop_to_first.tif"}) {
    std::unique_ptr<Image> image = readTIFF((dir + "/" + loop).c_str());
    expectNoneOrWhole(image.get(), loop);
  }
}

TEST(TiffSets, LosslessVariantsDecodeToTheSamePixels) {
  const std::string dir = testData("tiff/generated");
  // The uncompressed file is the yardstick, so it must decode before the others can be judged.
  std::unique_ptr<Image> source = readTIFF((dir + "/rgb8_none.tif").c_str());
  ASSERT_NE(source, nullptr);
  for (const char* file : {"rgb8_lzw.tif", "rgb8_lzw_pred2.tif", "rgb8_deflate.tif", "rgb8_deflate_pred2.tif",
                           "rgb8_packbits.tif", "rgb8_zstd.tif", "rgb8_tiled16.tif", "rgb8_lzw_tiled64.tif",
                           "rgb8_lzw_planar_separate.tif", "rgb8_tiled32_planar_separate.tif",
                           "rgb8_lzw_rowsperstrip1.tif", "rgb8_lzw_singlestrip.tif", "rgb8_bigendian.tif",
                           "rgb8_bigtiff.tif", "rgb8_bottomup_orient4.tif", "ifdfirst_rgb8_lzw_gdal.tif"}) {
    // The variants differ in compression, predictor, strips or tiles, plane layout, byte order and
    // orientation, and the reader has to undo each of them to reach the same byte sequence.
    std::unique_ptr<Image> image = readTIFF((dir + "/" + file).c_str());
    ASSERT_NE(image, nullptr) << file;
    EXPECT_EQ(image->channels, 3) << file;
    EXPECT_TRUE(pixelsOf(*image) == pixelsOf(*source)) << file;
  }
}

TEST(JpegSets, DecodableFilesMatchDjpeg) {
  if (!haveTool("djpeg")) GTEST_SKIP() << "djpeg is not installed";
  for (const char* set : {"jpeg/libjpeg-turbo-testimages", "jpeg/generated", "jpeg/seed-corpora"}) {
    for (const std::string& file : filesBelow(testData(set))) {
      std::unique_ptr<Image> image = readJPEG(file.c_str());
      expectNoneOrWhole(image.get(), file);
      // Refused files and four-channel images stop here, having had just the check for a whole
      // record.
      if (!image || image->channels == 4) continue;
      const CommandResult decoded = run("djpeg -pnm " + quote(file) + " 2>/dev/null");
      Rgba reference;
      // Files that djpeg rejects, or whose output does not parse, have no reference and are
      // skipped. The parser runs only after a zero status.
      if (decoded.status != 0 || !parseNetpbm(decoded.output, reference)) continue;
      const Rgba mine = toRgba(*image);
      EXPECT_EQ(mine.width, reference.width) << file;
      // With equal widths, equal pixel vectors also mean equal heights, because the length is
      // width * height * 4.
      EXPECT_TRUE(mine.pixels == reference.pixels) << file;
    }
  }
}

TEST(NetpbmSets, EveryFileGivesNoneOrAWholeImage) {
  for (const char* set : {"netpbm/image-rs-pnm", "netpbm/real-raw", "netpbm/generated"}) {
    readEvery(testData(set), readPPM);
  }
}

// readPPM is held to a narrower range than parseNetpbm: the list includes a P7 file and one with
// maxval 65535, both of which the test's own parser is written to take.
TEST(NetpbmSets, InvalidAndDamagedFilesGiveNone) {
  const std::string dir = testData("netpbm/generated");
  for (const char* file : {"p5_truncated_raster.pgm", "p5_truncated_header.pgm", "p6_truncated_raster.ppm",
                           "p3_truncated.ppm", "p5_maxval0_invalid.pgm", "p5_maxval65536_invalid.pgm",
                           "p5_width0.pgm", "p6_huge_dims_short_data.ppm", "p7_gray.pam",
                           "p5_maxval65535.pgm"}) {
    EXPECT_EQ(readPPM((dir + "/" + file).c_str()), nullptr) << file;
  }
}

TEST(NetpbmSets, ValidFilesMatchNetpbm) {
  if (!haveTool("pamtopam") || !haveTool("pamdepth")) GTEST_SKIP() << "netpbm is not installed";
  const std::string data = testData("");
  const struct {
    const char* file;
    int channels;
  } cases[] = {
      {"netpbm/real-raw/minisblack-1c-8b.pgm", 1}, {"netpbm/real-raw/rgb-3c-8b.ppm", 3},
      {"netpbm/real-raw/testorig.ppm", 3},         {"netpbm/real-raw/miniswhite-1c-1b.pbm", 1},
      {"netpbm/generated/p1_plain.pbm", 1},        {"netpbm/generated/p2_plain_maxval255.pgm", 1},
      {"netpbm/generated/p3_plain_maxval255.ppm", 3}, {"netpbm/generated/p4_threshold.pbm", 1},
      {"netpbm/generated/p2_plain_comments.pgm", 1},  {"netpbm/generated/p5_comments_between_tokens.pgm", 1},
      {"netpbm/image-rs-pnm/images/pnm/pbm/l1a.pbm", 1}, {"netpbm/image-rs-pnm/images/pnm/pbm/l1b.pnm", 1},
      {"netpbm/image-rs-pnm/images/pnm/pgm/l8b.pgm", 1}, {"netpbm/image-rs-pnm/images/pnm/ppm/r8b.pnm", 3},
  };
  // The channel count is checked apart from the pixels, since toRgba would make a grey image and
  // an RGB image with equal samples look the same.
  for (const auto& c : cases) {
    const std::string file = data + "/" + c.file;
    std::unique_ptr<Image> image = readPPM(file.c_str());
    ASSERT_NE(image, nullptr) << c.file;
    EXPECT_EQ(image->channels, c.channels) << c.file;
    // pamdepth 255 spreads a bitmap's 0 and 1 over 0 and 255, as we do.
    const CommandResult decoded = run("pamdepth 255 " + quote(file) + " | pamtopam");
    Rgba reference;
    ASSERT_TRUE(decoded.status == 0 && parseNetpbm(decoded.output, reference)) << c.file;
    const Rgba mine = toRgba(*image);
    EXPECT_EQ(mine.width, reference.width) << c.file;
    EXPECT_EQ(mine.height, reference.height) << c.file;
    EXPECT_TRUE(mine.pixels == reference.pixels) << c.file;
  }
}

const Reader kReaders[] = {readPPM, readPNG, readTIFF, readJPEG};

TEST(AllSets, EveryReaderOnEveryFileGivesNoneOrAWholeImage) {
  // Files are not matched to their format, so each reader also meets the other formats' files and
  // has to cope with foreign headers.
  for (Reader reader : kReaders) readEvery(testData(""), reader);
}

TEST(AllSets, EveryReaderOnEveryFileOfTheLargerSetsGivesNoneOrAWholeImage) {
  for (const char* set : {"pngsuite", "tiff/damaged", "jpeg", "netpbm"}) {
    std::string dir;
    if (!largerTestData(set, dir)) return;
    for (Reader reader : kReaders) readEvery(dir, reader);
  }
}

TEST(CutFiles, EveryFormatCutAtEveryLengthGivesNoneOrAWholeImage) {
  TempFolder dir;
  std::unique_ptr<Image> image = pattern(23, 17, 3);
  for (ImageFormat format = 0; format < 4; ++format) {
    const std::string whole = dir.path("whole." + std::string(formatExtension(format)));
    ASSERT_TRUE(writeImage(whole.c_str(), *image));
    const Bytes bytes = readBytes(whole);
    const std::string cut = dir.path("cut." + std::string(formatExtension(format)));
    int images = 0;
    // The step grows with the length: 0 to 16 are tried one by one, then 18, 20 and so on, and at
    // 160 the step is 11. Headers are thus cut densely while long files stay quick. The full
    // length is excluded, so each file tried really is cut.
    for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 16) {
      // Opening the stream for output truncates the file, so one name serves for all lengths with
      // no bytes left from the previous cut.
      writeBytes(cut, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)));
      std::unique_ptr<Image> back = readImage(cut.c_str());
      expectNoneOrWhole(back.get(), formatName(format) + std::string(" cut at ") + std::to_string(length));
      images += back != nullptr;
    }
    // Only JPEG, whose library pads a cut scan with a warning, gives images.
    if (format != kFormatJPEG) {
      // Elsewhere even the longest cut tried must be refused, so a reader may not hand back a
      // picture whose end is missing.
      EXPECT_EQ(images, 0) << formatName(format);
    }
  }
}

}  // namespace
