/*
 * Checks the arithmetic behind snapshots without a window or GL: reading a size from text, turning
 * it into pixels for a given view, wording a refusal, and splitting a picture into tiles. Sizes go
 * through the parser and back through their text form, and outputs are filled with marker values
 * first to show that a refusal leaves them alone. The tile cases check bounds, order, area and the
 * matrix that maps each tile's part of the picture to the full device range.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "shell/snapshot_size.h"
#include "shell/snapshot_tiles.h"

namespace {

TEST(SnapshotSize, ReadsMultiplesAndFixedSizes) {
  const struct {
    const char* text;
    bool read;
    int times, width, height;
  } cases[] = {
      {"1x", true, 1, 0, 0},          {"2x", true, 2, 0, 0},           {"4X", true, 4, 0, 0},
      {"3x", false, 0, 0, 0},         {"8x", false, 0, 0, 0},          {"0x", false, 0, 0, 0},
      {"640x480", true, 0, 640, 480}, {" 800 X 600 ", true, 0, 800, 600}, {"16384x16384", true, 0, 16384, 16384},
      {"1x1", true, 0, 1, 1},         {"16385x10", false, 0, 0, 0},    {"10x16385", false, 0, 0, 0},
      {"0x10", false, 0, 0, 0},       {"-5x10", false, 0, 0, 0},       {"10x", false, 0, 0, 0},
      {"x10", false, 0, 0, 0},        {"10x10x10", false, 0, 0, 0},    {"10*10", false, 0, 0, 0},
      {"1e3x10", false, 0, 0, 0},     {"99999999999999999999x1", false, 0, 0, 0},
      {"", false, 0, 0, 0},           {"2", false, 0, 0, 0},           {"0x1A", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // 3 is a multiple the parser refuses, so finding it afterwards shows that a failed read wrote
    // nothing there.
    SnapshotSize size{3, {7, 7}};
    ASSERT_EQ(parseSnapshotSize(c.text, size), c.read);
    if (!c.read) {
      // Left alone.
      EXPECT_EQ(size.times, 3);
      continue;
    }
    EXPECT_EQ(size.times, c.times);
    if (c.times == 0) {
      EXPECT_EQ(size.fixed.width, c.width);
      EXPECT_EQ(size.fixed.height, c.height);
    }
    // Its text reads back as the same size.
    SnapshotSize again;
    ASSERT_TRUE(parseSnapshotSize(snapshotSizeText(size), again));
    EXPECT_EQ(again.times, size.times);
    // Compared for multiples too: size began with a fixed part of 7 x 7 and again with the
    // default, so a successful read has to set that part as well.
    EXPECT_EQ(again.fixed.width, size.fixed.width);
    EXPECT_EQ(again.fixed.height, size.fixed.height);
  }
}

TEST(SnapshotSize, PixelsOfAViewAndTheLargestSide) {
  PixelSize pixels;
  ASSERT_TRUE(snapshotPixels(SnapshotSize{2, {}}, 640, 480, pixels));
  EXPECT_EQ(pixels.width, 1280);
  EXPECT_EQ(pixels.height, 960);
  // 4 x 4096 is exactly 16384 and is accepted. Below, 4 x 4097 = 16388 and 2 x 8193 = 16386 are
  // refused, one by width and one by height.
  ASSERT_TRUE(snapshotPixels(SnapshotSize{4, {}}, 4096, 100, pixels));
  EXPECT_EQ(pixels.width, 16384);
  ASSERT_TRUE(snapshotPixels(SnapshotSize{0, {300, 9000}}, 640, 480, pixels));
  EXPECT_EQ(pixels.width, 300);
  EXPECT_EQ(pixels.height, 9000);
  pixels = PixelSize{5, 5};
  EXPECT_FALSE(snapshotPixels(SnapshotSize{4, {}}, 4097, 100, pixels));
  EXPECT_FALSE(snapshotPixels(SnapshotSize{2, {}}, 100, 8193, pixels));
  EXPECT_EQ(pixels.width, 5);
}

TEST(SnapshotSize, ARefusalShowsTheTextOrItsStart) {
  EXPECT_EQ(snapshotSizeRefusal("3x"),
            "\"3x\" is no snapshot size: give 1x, 2x or 4x the view, or WIDTHxHEIGHT, each side from 1 to 16384.");
  // The two bytes after the 39 letters form one UTF-8 character, which a cut at 40 bytes would
  // split. The shortened text has to stop before it. rfind() from position 0 tests for a prefix.
  const std::string shown = snapshotSizeRefusal(std::string(39, 'a') + "\xC3\xA9" + std::string(500, 'b'));
  EXPECT_EQ(shown.rfind("\"" + std::string(39, 'a') + "...\" is no snapshot size", 0), 0u) << shown;
}

// Where a tile's cut takes the picture's normalised device coordinate u.
double cutAxis(const SnapshotTile& tile, int axis, double u) { return tile.cut[axis * 5] * u + tile.cut[12 + axis]; }

TEST(SnapshotTiles, CoverThePictureOnceTopRowFirst) {
  const struct {
    int width, height, largest;
    std::size_t tiles;
  } cases[] = {{640, 480, 4096, 1}, {700, 500, 128, 24}, {4096, 4096, 4096, 1}, {4097, 1, 4096, 2}, {5, 7, 1, 35}};
  // The counts are columns times rows, each rounded up: 700 x 500 by 128 needs 6 x 4 = 24.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " by " + std::to_string(c.largest));
    const std::vector<SnapshotTile> tiles = snapshotTiles(c.width, c.height, c.largest);
    ASSERT_EQ(tiles.size(), c.tiles);
    std::set<std::pair<int, int>> covered;
    long long area = 0;
    int lastTop = c.height + 1;
    for (const SnapshotTile& t : tiles) {
      EXPECT_EQ(t.pictureWidth, c.width);
      EXPECT_EQ(t.pictureHeight, c.height);
      EXPECT_TRUE(t.width >= 1 && t.width <= c.largest && t.height >= 1 && t.height <= c.largest);
      EXPECT_TRUE(t.x >= 0 && t.x + t.width <= c.width && t.y >= 0 && t.y + t.height <= c.height);
      // Rows of tiles from the top down.
      EXPECT_LE(t.y + t.height, lastTop);
      lastTop = t.y + t.height;
      covered.insert({t.x, t.y});
      area += static_cast<long long>(t.width) * t.height;
      // The tile's edges in the picture's device coordinates go to -1 and 1.
      const double left = 2.0 * t.x / c.width - 1.0, right = 2.0 * (t.x + t.width) / c.width - 1.0;
      // y counts up from the picture's bottom, so the first row of tiles has the largest y. In a
      // picture 500 high its top is 2 * 500 / 500 - 1 = 1.
      const double bottom = 2.0 * t.y / c.height - 1.0, top = 2.0 * (t.y + t.height) / c.height - 1.0;
      EXPECT_NEAR(cutAxis(t, 0, left), -1.0, 1e-12);
      EXPECT_NEAR(cutAxis(t, 0, right), 1.0, 1e-12);
      EXPECT_NEAR(cutAxis(t, 1, bottom), -1.0, 1e-12);
      EXPECT_NEAR(cutAxis(t, 1, top), 1.0, 1e-12);
      // Depth and w pass unchanged.
      EXPECT_EQ(t.cut[10], 1.0);
      EXPECT_EQ(t.cut[15], 1.0);
    }
    EXPECT_EQ(covered.size(), tiles.size());
    EXPECT_EQ(area, static_cast<long long>(c.width) * c.height);
  }
  // A whole picture's tile cuts nothing.
  const std::vector<SnapshotTile> one = snapshotTiles(640, 480, 4096);
  const std::array<double, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(one[0].cut, identity);
  EXPECT_TRUE(snapshotTiles(0, 480, 4096).empty());
  EXPECT_TRUE(snapshotTiles(640, 480, 0).empty());
}

}  // namespace
