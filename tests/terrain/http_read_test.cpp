// Height files over HTTP, from a web server of the test's own on the
// loopback address: what a whole read gives equals the local read, only
// the file named is fetched, and a server that fails in any of the ways
// servers do gives a clean failure with GDAL's message in bounded time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include <sys/stat.h>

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
// metres, many range requests), an 8-bit one and an 8-bit PNG (read by the
// image readers locally, by GDAL alone over HTTP), each as a plain URL and
// with GDAL's prefix.
TEST_F(HttpRead, WholeReadEqualsTheLocalRead) {
  for (const char* name : {"dem/rainier_64_int16.tif", "dem/rainier_64_float32.tif", "source/mt_rainier_90m.tif",
                           "rainier/rainier_1201_height.tif", "rainier/formats/rainier_1201_height.png"}) {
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

// A read from a server that trickles, in a child terrain-gen without the
// environment's setting: with nothing set by the user the viewer's own
// limit ends it after 10 seconds under 1000 bytes a second (curl alone
// would wait for the whole file, 1.2 MB at 200 bytes a second); the
// user's GDAL configuration file's 2 seconds win over it.
TEST_F(HttpRead, TheUsersConfigurationOrTheDefaultsEndATrickle) {
  TempFolder folder;
  std::ofstream(folder.path("gdalrc")) << "[configoptions]\nGDAL_HTTP_LOW_SPEED_TIME=2\n";
  const struct {
    std::string environment;
    double atLeast, below;
  } cases[] = {
      {"", 8.0, 40.0},
      {"GDAL_CONFIG_FILE=" + testsupport::quote(folder.path("gdalrc")), 1.0, 8.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    const std::string command = "env -u GDAL_HTTP_LOW_SPEED_TIME " + c.environment + " " +
                                testsupport::quote(TERRAIN_GEN_BINARY) + " --from " +
                                testsupport::quote(server.url("slow", "source/mt_rainier_90m.tif")) + " " +
                                testsupport::quote(folder.path("rgb.png")) + " 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const testsupport::CommandResult result = testsupport::run(command);
    const double seconds = secondsSince(start);
    const std::string output(result.output.begin(), result.output.end());
    EXPECT_EQ(result.status, 1) << output;
    EXPECT_NE(output.find("GDAL: "), std::string::npos) << output;
    EXPECT_GT(seconds, c.atLeast) << output;
    EXPECT_LT(seconds, c.below) << output;
  }
}

// A virtual raster over HTTP names its sources relative to itself, so they
// are fetched from the same server: its read equals the local one. One
// that names a local FIFO among its sources is refused before GDAL opens
// any (GDAL would block on it for good).
TEST(HttpVirtualRaster, SourcesComeFromTheServerAndSpecialOnesAreRefused) {
  TempFolder folder;
  const std::string tile = testsupport::quote(testData("terrain/source/mt_rainier_90m.tif"));
  const std::string made = "gdal_translate -q -srcwin 0 0 600 1201 " + tile + " " +
                           testsupport::quote(folder.path("west.tif")) + " && gdal_translate -q -srcwin 600 0 601 1201 " +
                           tile + " " + testsupport::quote(folder.path("east.tif")) + " && cd " +
                           testsupport::quote(folder.root()) + " && gdalbuildvrt -q mosaic.vrt west.tif east.tif";
  ASSERT_EQ(testsupport::run(made).status, 0);
  ASSERT_EQ(mkfifo(folder.path("fifo.tif").c_str(), 0600), 0);
  std::string text;
  {
    std::ifstream mosaic(folder.path("mosaic.vrt"));
    text.assign(std::istreambuf_iterator<char>(mosaic), std::istreambuf_iterator<char>());
  }
  const std::string relativeEast = "<SourceFilename relativeToVRT=\"1\">east.tif";
  const std::size_t east = text.find(relativeEast);
  ASSERT_NE(east, std::string::npos) << text;
  text.replace(east, relativeEast.size(), "<SourceFilename relativeToVRT=\"0\">" + folder.path("fifo.tif"));
  // Without its size written down, GDAL opens the source as it opens the
  // virtual raster.
  const std::size_t properties = text.find("<SourceProperties", east);
  ASSERT_NE(properties, std::string::npos) << text;
  text.erase(properties, text.find("/>", properties) + 2 - properties);
  std::ofstream(folder.path("fifo.vrt")) << text;
  LoopbackServer server(folder.root());
  expectSameHeights(readHeights(folder.path("mosaic.vrt").c_str()),
                    readHeights(server.url("files", "mosaic.vrt").c_str()));
  EXPECT_NE(server.accessLog().find("/files/east.tif"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(readHeights(server.url("files", "fifo.vrt").c_str()).empty());
  testing::internal::GetCapturedStderr();
}

// A URL's query may hold a key: the server's answer is said, the key is not.
TEST_F(HttpRead, MessagesLeaveTheQueryOut) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(readHeights((server.url("errors", "z.tif") + "?token=SECRET42").c_str()).empty());
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("HTTP response code: 500"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("SECRET42"), std::string::npos) << errors;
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
