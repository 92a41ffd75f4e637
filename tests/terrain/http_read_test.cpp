// Height files over HTTP, from a web server of the test's own on the
// loopback address: what a whole read gives equals the local read, only
// the file named is fetched, and a server that fails in any of the ways
// servers do gives a clean failure with GDAL's message in bounded time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "command.h"
#include "loopback_server.h"
#include "temp_folder.h"
#include "terrain/files/gdal_open.h"
#include "terrain/files/terrain_files.h"
#include "test_data.h"

namespace {

// The user's own settings, in the environment before GDAL's first use: a
// request that trickles under 1000 bytes a second ends after 2 seconds
// (the viewer's default is 10, so a slow case ending sooner shows the
// user's setting won).
const bool kUserSettings = setenv("GDAL_HTTP_LOW_SPEED_TIME", "2", 1) == 0;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void expectSameHeights(const GridHeights& local, const GridHeights& remote) {
  ASSERT_FALSE(local.empty());
  ASSERT_FALSE(remote.empty());
  ASSERT_EQ(local.width(), remote.width());
  ASSERT_EQ(local.height(), remote.height());
  EXPECT_EQ(local.picture() != nullptr, remote.picture() != nullptr);
  int differing = 0;
  for (int j = 0; j < local.height(); ++j) {
    for (int i = 0; i < local.width(); ++i) differing += local.level(i, j) != remote.level(i, j);
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(local.hasMetres(), remote.hasMetres());
  if (local.hasMetres()) {
    EXPECT_DOUBLE_EQ(local.metresAt(255.0), remote.metresAt(255.0));
  }
  ASSERT_EQ(local.georeference() != nullptr, remote.georeference() != nullptr);
  if (local.georeference()) {
    EXPECT_EQ(local.georeference()->wkt, remote.georeference()->wkt);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(local.georeference()->transform[k], remote.georeference()->transform[k]);
  }
}

class HttpRead : public ::testing::Test {
 protected:
  LoopbackServer server{testData("terrain")};
};

TEST_F(HttpRead, NamesOverHttpAreTold) {
  struct Case {
    const char* name;
    bool http;
    const char* gdalName;
  };
  const Case cases[] = {
      {"http://host/z.tif", true, "/vsicurl/http://host/z.tif"},
      {"HTTPS://host/z.tif", true, "/vsicurl/HTTPS://host/z.tif"},
      {"/vsicurl/https://host/z.tif", true, "/vsicurl/https://host/z.tif"},
      {"/vsicurl?url=http%3A%2F%2Fhost%2Fz.tif", true, "/vsicurl?url=http%3A%2F%2Fhost%2Fz.tif"},
      {"/vsizip/a.zip/z.tif", false, "/vsizip/a.zip/z.tif"},
      {"./http://z.tif", false, "./http://z.tif"},
      {"httpz.tif", false, "httpz.tif"},
      {"ftp://host/z.tif", false, "ftp://host/z.tif"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isHttpName(c.name), c.http) << c.name;
    EXPECT_EQ(gdalNameOf(c.name), c.gdalName) << c.name;
  }
}

// Int16 and Float32 GeoTIFFs, the real SRTM tile (georeferenced, in
// metres, many range requests) and an 8-bit one, each as a plain URL and
// with GDAL's prefix.
TEST_F(HttpRead, WholeReadEqualsTheLocalRead) {
  for (const char* name : {"dem/rainier_64_int16.tif", "dem/rainier_64_float32.tif", "source/mt_rainier_90m.tif",
                           "rainier/rainier_1201_height.tif"}) {
    SCOPED_TRACE(name);
    const GridHeights local = readHeights(testData(std::string("terrain/") + name).c_str());
    const std::string url = server.url("files", name);
    expectSameHeights(local, readHeights(url.c_str()));
    expectSameHeights(local, readHeights(("/vsicurl/" + url).c_str()));
  }
}

// No folder listing, no side file (.aux.xml, .ovr, .msk, world files):
// every request is for the file named.
TEST_F(HttpRead, FetchesOnlyTheFileNamed) {
  ASSERT_FALSE(readHeights(server.url("files", "source/mt_rainier_90m.tif").c_str()).empty());
  const std::string log = server.accessLog();
  int requests = 0;
  for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) ++requests;
  EXPECT_GT(requests, 0);
  const std::string request = " /files/source/mt_rainier_90m.tif HTTP/";
  std::size_t named = 0;
  for (std::size_t at = log.find(request); at != std::string::npos; at = log.find(request, at + 1)) ++named;
  EXPECT_EQ(static_cast<int>(named), requests) << log;
}

struct Fault {
  const char* what;
  const char* location;
  // Seconds after the read starts at which the server is killed; negative
  // for never, 0 for before the read.
  double stopAfter;
  double limitSeconds;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.what; }

class HttpFaults : public HttpRead, public ::testing::WithParamInterface<Fault> {};

// Each fault: no heights, GDAL's reason on the standard error stream, and
// an end well within the limit (a hang would meet the test's timeout).
TEST_P(HttpFaults, FailCleanlyWithAMessage) {
  ASSERT_TRUE(kUserSettings);
  const Fault fault = GetParam();
  // GDAL warm from a good read, as in a session: after one, a stalled
  // read was once given as a flat grid of zeros. (GDAL keeps what it
  // fetched of that URL, so the faults are of the others.)
  ASSERT_FALSE(readHeights(server.url("files", "source/mt_rainier_90m.tif").c_str()).empty());
  const std::string url = server.url(fault.location, "source/mt_rainier_90m.tif");
  if (fault.stopAfter == 0.0) server.stop();
  std::thread stopper;
  if (fault.stopAfter > 0.0)
    stopper = std::thread([this, &fault] {
      std::this_thread::sleep_for(std::chrono::duration<double>(fault.stopAfter));
      server.stop();
    });
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const GridHeights heights = readHeights(url.c_str());
  const double seconds = secondsSince(start);
  if (stopper.joinable()) stopper.join();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(heights.empty());
  EXPECT_NE(errors.find("GDAL: "), std::string::npos) << errors;
  EXPECT_LT(seconds, fault.limitSeconds) << errors;
}

INSTANTIATE_TEST_SUITE_P(Servers, HttpFaults,
                         ::testing::Values(Fault{"errors", "errors", -1.0, 15.0},
                                           Fault{"slow", "slow", -1.0, 8.0},
                                           Fault{"noranges", "noranges", -1.0, 15.0},
                                           Fault{"stopped_midway", "slow", 1.0, 8.0},
                                           Fault{"stopped_before", "slow", 0.0, 15.0}),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.what); });

}  // namespace
