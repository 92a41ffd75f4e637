// Tiles over HTTP, from a web server of the test's own on the loopback
// address: the same as the local file's, and a server that answers with
// errors or stops gives a message, and tiles made from coarser ones, in
// bounded time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../imageio/support.h"
#include "command.h"
#include "loopback_server.h"
#include "temp_folder.h"
#include "terrain/files/gdal_tile_source.h"
#include "terrain/tiles/tile_cache.h"

namespace {

using testsupport::quote;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A 600 x 450 cloud-optimised GeoTIFF with overviews and its statistics
// (so that the local and the remote read map levels alike), in folder.
std::string writeCog(const TempFolder& folder) {
  // An Arc/Info ASCII grid: six header values' worth of size, origin and cell, then one text line
  // per row from the top. The heights are 400 plus or minus 250 rounded to whole metres, so they
  // stay within 150 to 650 and -ot Int16 keeps them exactly.
  std::ostringstream text;
  text << "ncols 600\nnrows 450\nxllcorner 0\nyllcorner 0\ncellsize 30\n";
  for (int j = 0; j < 450; ++j) {
    for (int i = 0; i < 600; ++i) text << (i ? " " : "") << std::lround(400.0 + 250.0 * std::sin(i / 31.0 + j / 47.0));
    text << "\n";
  }
  testsupport::writeText(folder.path("model.asc"), text.str());
  const std::string cog = folder.path("model.tif");
  // With 128-pixel blocks the 600 x 450 grid takes 5 x 4 blocks, so its tiles need more than one
  // part of the file. Side files are off for gdal_edit.py so that the statistics go into the TIFF
  // itself, where a reader that fetches only model.tif finds them.
  const std::string made = "gdal_translate -q -of COG -ot Int16 -a_srs EPSG:32610 -co BLOCKSIZE=128 -co RESAMPLING=AVERAGE " +
                           quote(folder.path("model.asc")) + " " + quote(cog) + " >/dev/null 2>&1 && " +
                           "GDAL_PAM_ENABLED=NO gdal_edit.py -stats " + quote(cog) + " >/dev/null 2>&1";
  // An empty path means that a tool failed; SetUp stops the test on it.
  return testsupport::run(made).status == 0 ? cog : std::string();
}

// Each test gets a folder, file and server of its own, so stopping the server in one test leaves
// the others alone.
class HttpTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp with server_ still null; gtest then doesn't run the test body,
    // which would dereference it.
    for (const char* tool : {"gdal_translate", "gdal_edit.py"})
      if (!testsupport::haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    local_ = writeCog(folder_);
    ASSERT_FALSE(local_.empty());
    server_ = std::make_unique<LoopbackServer>(folder_.root());
  }

  TempFolder folder_;
  std::string local_;
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(HttpTiles, AreTheLocalFilesTiles) {
  std::string error;
  const auto local = GdalHeightSource::open(local_.c_str(), error);
  const auto remote = GdalHeightSource::open(server_->url("files", "model.tif").c_str(), error);
  ASSERT_TRUE(local && remote) << error;
  EXPECT_TRUE(remote->hasOverviews());
  EXPECT_EQ(remote->rangeFrom(), GdalHeightSource::RangeFrom::statistics);
  EXPECT_DOUBLE_EQ(remote->metresAt(255.0), local->metresAt(255.0));
  ASSERT_TRUE(remote->georeference());
  const TilePyramid& pyramid = local->pyramid();
  // Each tile of each level is compared, so the overviews are checked as well as the full grid.
  for (int level = 0; level < pyramid.levels(); ++level)
    for (int y = 0; y < pyramid.tilesJ(level); ++y)
      for (int x = 0; x < pyramid.tilesI(level); ++x) {
        TileHeights a, b;
        ASSERT_TRUE(local->read({level, x, y}, a, error, nullptr)) << error;
        ASSERT_TRUE(remote->read({level, x, y}, b, error, nullptr)) << error;
        ASSERT_EQ(a.levels, b.levels) << level << " " << x << "," << y;
      }
  // Only the file named was asked for.
  std::istringstream log(server_->accessLog());
  for (std::string line; std::getline(log, line);) EXPECT_NE(line.find("/files/model.tif"), std::string::npos) << line;
}

TEST_F(HttpTiles, AServerAnsweringErrorsIsSaidSo) {
  const Clock::time_point start = Clock::now();
  std::string error;
  EXPECT_FALSE(GdalHeightSource::open(server_->url("errors", "model.tif").c_str(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_LT(secondsSince(start), 30.0);
}

TEST_F(HttpTiles, AServerThatStopsGivesCoarserTilesAndOneMessage) {
  std::string error;
  const auto source = GdalHeightSource::open(server_->url("files", "model.tif").c_str(), error);
  ASSERT_TRUE(source) << error;
  TileCache cache(source, {64u << 20, 2});
  const TileKey coarsest{source->pyramid().coarsest(), 0, 0};
  // Both waits below count from this start: the first may last 30 seconds, which leaves the second
  // at least about 30 of its 60.
  const Clock::time_point start = Clock::now();
  while (!cache.find(coarsest) && secondsSince(start) < 30.0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // This tile must be in the cache before the server stops, as the wanted ones can then be made
  // only from coarser tiles already there.
  ASSERT_TRUE(cache.find(coarsest));
  server_->stop();
  const std::vector<TileKey> wanted = {{0, 1, 1}, {0, 2, 1}, {0, 3, 2}, {1, 1, 0}};
  cache.want(wanted);
  bool allMade = false;
  while (!allMade && secondsSince(start) < 60.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Starts afresh on each pass, so the loop ends only when all four tiles are present and marked
    // approximate in the same pass.
    allMade = true;
    for (const TileKey& key : wanted) {
      const auto tile = cache.find(key);
      allMade = allMade && tile && tile->approximate;
    }
  }
  EXPECT_TRUE(allMade);
  const std::vector<std::string> messages = cache.takeMessages();
  // Four tiles were wanted but one message is due, not one for each. The assertion also guards the
  // index below.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("could not be read"), std::string::npos) << messages[0];
}

}  // namespace
