// Every damaged, corrupt or fuzzer-made file of the third-party test data goes
// through readImage: each must give none or a complete, fully defined record.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imageio/image_format.h"
#include "sweep_read.h"
#include "test_data.h"

namespace fs = std::filesystem;

namespace {

// A set of files: a folder of the test data, the files in it (and below it
// when recursive) whose names pass the filter, and the reader they go to
// (their extensions are not all ones readImage knows).
struct DamagedSet {
  const char* folder;
  bool recursive;
  bool (*wanted)(const std::string& name);
  ImageFormat format;
};

bool anyName(const std::string& name) {
  return name.rfind("LICENSE", 0) != 0 && name.rfind("README", 0) != 0;
}
bool startsDamaged(const std::string& name) { return name.rfind("damaged_", 0) == 0; }
bool corruptPngSuite(const std::string& name) { return name[0] == 'x' && name.size() > 4; }
bool pngFile(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}
bool damagedJpeg(const std::string& name) {
  return name.find("trunc") != std::string::npos || name == "soi_only.jpg";
}
bool damagedNetpbm(const std::string& name) {
  for (const char* mark : {"invalid", "truncated", "huge", "width0"})
    if (name.find(mark) != std::string::npos) return true;
  return false;
}

std::vector<fs::path> filesOf(const DamagedSet& set) {
  std::vector<fs::path> files;
  const fs::path folder = testData(set.folder);
  auto take = [&](const fs::directory_entry& entry) {
    if (entry.is_regular_file() && set.wanted(entry.path().filename().string()))
      files.push_back(entry.path());
  };
  if (set.recursive) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) take(entry);
  } else {
    for (const auto& entry : fs::directory_iterator(folder)) take(entry);
  }
  std::sort(files.begin(), files.end());
  return files;
}

void PrintTo(const DamagedSet& value, std::ostream* out) { *out << value.folder; }

class DamagedFileSweep : public ::testing::TestWithParam<DamagedSet> {};

TEST_P(DamagedFileSweep, GivesNoneOrACompleteImage) {
  const std::vector<fs::path> files = filesOf(GetParam());
  ASSERT_FALSE(files.empty()) << "no files in " << GetParam().folder;
  int images = 0;
  for (const fs::path& file : files) images += sweepRead(file.string(), GetParam().format);
  RecordProperty("files", static_cast<int>(files.size()));
  RecordProperty("images", images);
}

const DamagedSet kDamagedSets[] = {
    {"tiff/damaged", true, anyName, kFormatTIFF},
    {"tiff/generated", false, startsDamaged, kFormatTIFF},
    {"pngsuite/png", false, corruptPngSuite, kFormatPNG},
    {"pngsuite/generated", false, pngFile, kFormatPNG},
    {"jpeg/generated", false, damagedJpeg, kFormatJPEG},
    {"jpeg/seed-corpora/afl-edges-only", false, anyName, kFormatJPEG},
    {"netpbm/generated", false, damagedNetpbm, kFormatPPM},
    {"netpbm/image-rs-pnm/fuzz-afl-in", false, anyName, kFormatPPM},
};

std::string setName(const ::testing::TestParamInfo<DamagedSet>& info) {
  std::string name = info.param.folder;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(TestData, DamagedFileSweep, ::testing::ValuesIn(kDamagedSets), setName);

}  // namespace
