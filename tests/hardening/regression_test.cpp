// Inputs the fuzzers and the hostile-header checks found faults with, kept as
// small fixtures: each must now give the outcome in the table.

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imageio/image_format.h"
#include "sweep_read.h"

namespace fs = std::filesystem;

namespace {

struct FuzzFinding {
  const char* fixture;  // in tests/hardening/fixtures
  const char* fault;    // what the reader did with it before the fix
  bool givesImage;
};

void PrintTo(const FuzzFinding& value, std::ostream* out) { *out << value.fixture; }

class FuzzRegression : public ::testing::TestWithParam<FuzzFinding> {};

TEST_P(FuzzRegression, GivesTheFixedOutcome) {
  const fs::path file = fs::path(FIXTURE_DIR) / GetParam().fixture;
  ASSERT_TRUE(fs::is_regular_file(file)) << file;
  SCOPED_TRACE(GetParam().fault);
  EXPECT_EQ(sweepRead(file.string()), GetParam().givesImage);
}

const FuzzFinding kFindings[] = {
    // SOF with five components, only the first four in the scan.
    {"five_components.jpg", "a 1 x 1 record of 5 channels, a layout no record has", false},
    // A 1,100-byte baseline file whose frame claims 16384 x 16384.
    {"huge_claim_baseline.jpg", "decoded to a grey-filled 768 MiB record in about 1 s", false},
    // The same claim, progressive and arithmetic-coded, four components.
    {"huge_claim_arith_progressive.jpg", "took 3 GiB and 10 s for a 1,305-byte file", false},
    // A 227 x 149 grey PNG whose text chunk claims 2,046,820,389 bytes.
    {"huge_text_chunk.png", "allocated the claimed 2 GB before reading 193 bytes", false},
};

std::string fixtureName(const ::testing::TestParamInfo<FuzzFinding>& info) {
  std::string name = info.param.fixture;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FuzzRegression, ::testing::ValuesIn(kFindings), fixtureName);

// The peak resident memory of a child process that reads the file, in KiB.
long peakKibToRead(const fs::path& file) {
  const pid_t child = fork();
  if (child == 0) {
    (void)readImage(file.c_str());
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

TEST(ClaimedLengths, TakeNoMemoryBeforeTheFileHoldsThem) {
  const long kib = peakKibToRead(fs::path(FIXTURE_DIR) / "huge_text_chunk.png");
  ASSERT_GT(kib, 0);
  EXPECT_LT(kib, 512 * 1024) << "reading 193 bytes took " << kib / 1024 << " MiB";
}

}  // namespace
