// Real files cut at every sixteenth of their length go through readImage by
// extension. A file that ends early cannot hold a whole picture, so the PPM,
// PNG and TIFF readers must give none; the JPEG library decodes what is there
// and fills the rest (with a warning), so JPEG may give a complete record.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imageio/image_format.h"
#include "sweep_read.h"
#include "temp_folder.h"
#include "test_data.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCuts = 16;

struct RealFile {
  const char* path;       // below the test data folder
  const char* extension;  // given to the cut copies, so readImage picks the reader
  bool larger = false;    // in the larger sets beside the repository
};

std::vector<char> contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const fs::path& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

void PrintTo(const RealFile& value, std::ostream* out) { *out << value.path; }

class TruncationSweep : public ::testing::TestWithParam<RealFile> {};

TEST_P(TruncationSweep, EveryCutGivesNoneOrACompleteImage) {
  std::string source = GetParam().path;
  if (!GetParam().larger) {
    source = testData(source);
  } else if (!largerTestData(GetParam().path, source)) {
    return;
  }
  const std::vector<char> bytes = contentsOf(source);
  ASSERT_FALSE(bytes.empty());
  TempFolder folder;
  const std::string extension = GetParam().extension;
  const bool mayDecodePart = formatFromFileName(("x." + extension).c_str()) == kFormatJPEG;

  for (int cut = 0; cut <= kCuts; ++cut) {
    const std::size_t length = bytes.size() * cut / kCuts;
    SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(bytes.size()));
    const fs::path file = folder.path("cut" + std::to_string(cut) + "." + extension);
    ASSERT_TRUE(writeFile(file, bytes.data(), length));
    const bool image = sweepRead(file.string());
    if (cut == kCuts) {
      EXPECT_TRUE(image) << "the whole file must read";
    } else if (!mayDecodePart) {
      EXPECT_FALSE(image) << "a truncated file gave an image";
    }
    fs::remove(file);
  }
}

const RealFile kRealFiles[] = {
    {"netpbm/real-raw/testorig.ppm", "ppm"},
    {"netpbm/generated/p2_plain_comments.pgm", "ppm"},
    {"netpbm/generated/p1_plain.pbm", "ppm"},
    {"netpbm/generated/p4_threshold.pbm", "ppm"},
    {"terrain/rainier/formats/rainier_1201_height.pgm", "ppm", true},
    {"pngsuite/png/basn2c08.png", "png"},
    {"pngsuite/png/basi6a08.png", "png"},
    {"pngsuite/png/tbbn3p08.png", "png"},
    {"terrain/rainier/formats/rainier_1201_height.png", "png"},
    {"tiff/generated/rgb8_none.tif", "tif"},
    {"tiff/generated/rgb8_lzw.tif", "tif"},
    {"tiff/generated/gray8_deflate_tiled32.tif", "tif"},
    {"tiff/generated/rgb8_lzw_planar_separate.tif", "tif"},
    {"terrain/rainier/formats/rainier_1201_height_deflate.tif", "tiff"},
    {"jpeg/libjpeg-turbo-testimages/testorig.jpg", "jpg"},
    {"jpeg/generated/testorig_progressive.jpg", "jpg"},
    {"jpeg/generated/testorig_gray.jpg", "jpg"},
    {"terrain/rainier/formats/rainier_1201_height_gray.jpg", "JPG"},
};

std::string fileName(const ::testing::TestParamInfo<RealFile>& info) {
  std::string name = fs::path(info.param.path).filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(TestData, TruncationSweep, ::testing::ValuesIn(kRealFiles), fileName);

}  // namespace
