// Tiles over HTTP from a server that turns bad after the model opened (the
// loopback server's /switch/): each way it fails makes the tile's read
// fail with a message, within the network timeouts, and never hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "command.h"
#include "loopback_server.h"
#include "temp_folder.h"
#include "terrain/files/gdal_tile_source.h"

namespace {

using testsupport::quote;
using Clock = std::chrono::steady_clock;

// The user's own setting, before GDAL's first use: a request trickling
// under 1000 bytes a second ends after 2 seconds (the viewer's default is
// 10).
const bool kUserSettings = setenv("GDAL_HTTP_LOW_SPEED_TIME", "2", 1) == 0;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Fault {
  const char* what;
  // The location /switch/ turns into, or "" for the server killed.
  const char* location;
  double limitSeconds;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.what; }

class HttpTileFaults : public ::testing::TestWithParam<Fault> {
 protected:
  // A generated 2049 x 2049 model as a cloud-optimised GeoTIFF, both by
  // terrain-gen.
  void SetUp() override {
    const std::string gen = quote(TERRAIN_GEN_BINARY);
    const std::string made = gen + " --size 2049 " + quote(folder_.path("z.tif")) + " " +
                             quote(folder_.path("rgb.jpg")) + " && " + gen + " --cog " + quote(folder_.path("z.tif")) +
                             " " + quote(folder_.path("model.tif")) + " 2>/dev/null";
    ASSERT_EQ(testsupport::run(made).status, 0);
    server_ = std::make_unique<LoopbackServer>(folder_.root());
  }

  TempFolder folder_;
  std::unique_ptr<LoopbackServer> server_;
};

TEST_P(HttpTileFaults, ReadFailsWithAMessageInTime) {
  ASSERT_TRUE(kUserSettings);
  const Fault fault = GetParam();
  std::string error;
  const auto source = GdalHeightSource::open(server_->url("switch", "model.tif").c_str(), error);
  ASSERT_TRUE(source) << error;
  const TilePyramid& pyramid = source->pyramid();
  TileHeights tile;
  if (*fault.location)
    server_->switchTo(fault.location);
  else
    server_->stop();
  // A tile of the full grid in the middle, of which the open fetched
  // nothing.
  const TileKey middle{0, pyramid.tilesI(0) / 2, pyramid.tilesJ(0) / 2};
  error.clear();
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(source->read(middle, tile, error, nullptr));
  const double seconds = secondsSince(start);
  EXPECT_FALSE(error.empty());
  EXPECT_LT(seconds, fault.limitSeconds) << error;
}

INSTANTIATE_TEST_SUITE_P(Servers, HttpTileFaults,
                         ::testing::Values(Fault{"errors", "errors", 15.0}, Fault{"slow", "slow", 8.0},
                                           Fault{"noranges", "noranges", 15.0}, Fault{"stopped", "", 15.0}),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.what); });

}  // namespace
