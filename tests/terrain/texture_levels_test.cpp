/*
 * Checks how texture levels are made, from the choice of a power-of-two side through halving and
 * box scaling to the whole chain of levels. Small inputs have results worked out by hand; the
 * large one is compared between one thread and eight. The cancelling tests set the flag before the
 * call, so their result does not depend on timing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "terrain/texture/texture_levels.h"

namespace {

// With 5, binary 101, the top two bits are 10 and the result drops to 4; with 6, binary 110, it
// rises to 8. Zero and negative sides give -1.
TEST(TextureLevels, NearestPowerRoundsUpOnlyWhenTheTopTwoBitsAreSet) {
  const struct {
    int side, power;
  } cases[] = {{1, 1},       {2, 2},       {3, 4},       {5, 4},         {6, 8},     {7, 8}, {12, 16},
               {1201, 1024}, {1536, 2048}, {8193, 8192}, {16385, 16384}, {24576, 32768}, {0, -1}, {-4, -1}};
  for (const auto& c : cases) EXPECT_EQ(gluNearestPower(c.side), c.power) << c.side;
}

TEST(TextureLevels, HalvingRoundsSquaresToNearestAndLinesDown) {
  // The added 2 rounds to nearest: the second channel sums to 67, and 69 / 4 gives 17 where plain
  // truncation would give 16.
  const unsigned char square[] = {1, 2, 3, 4, 10, 20, 30, 41};  // 2 x 2, two channels
  unsigned char out[2] = {};
  halveLikeGlu(square, 2, 2, 2, out);
  EXPECT_EQ(out[0], (1 + 3 + 10 + 30 + 2) / 4);
  EXPECT_EQ(out[1], (2 + 4 + 20 + 41 + 2) / 4);
  // A line averages pairs without rounding up: 3 / 2 gives 1 and 455 / 2 gives 227, whether it
  // lies along the width or the height.
  const unsigned char line[] = {1, 2, 200, 255};
  unsigned char half[2] = {};
  halveLikeGlu(line, 4, 1, 1, half);
  EXPECT_EQ(half[0], 1);
  EXPECT_EQ(half[1], 227);
  halveLikeGlu(line, 1, 4, 1, half);
  EXPECT_EQ(half[0], 1);
  EXPECT_EQ(half[1], 227);
}

// 3 x 3 to 2 x 2: the first output pixel covers 1.5 x 1.5 input pixels,
// weighted by how much of each it covers, and truncates.
TEST(TextureLevels, ScalingWeighsPixelsByTheShareOfTheBox) {
  // The sevens lie outside the first output pixel's box, so a box reaching too far would change
  // the sum, here 189 / 2.25 = 84.
  const unsigned char in[] = {90, 180, 7, 0, 36, 7, 7, 7, 7};
  unsigned char out[4] = {};
  scaleLikeGlu(in, 3, 3, 1, out, 2, 2);
  EXPECT_EQ(out[0], 84);  // (90 + 180 / 2 + 0 / 2 + 36 / 4) / 2.25
}

TEST(TextureLevels, ScalingGivesTheSameBytesOnAnyNumberOfThreads) {
  const int width = 1201, height = 777, channels = 3;
  std::vector<unsigned char> in(static_cast<std::size_t>(width) * height * channels);
  std::uint32_t seed = 3;
  for (unsigned char& b : in) b = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
  // The two buffers start with different bytes, so a pixel that neither run writes also fails the
  // comparison.
  std::vector<unsigned char> one(1024 * 1024 * channels), many(one.size(), 1);
  scaleLikeGlu(in.data(), width, height, channels, one.data(), 1024, 1024, 1);
  scaleLikeGlu(in.data(), width, height, channels, many.data(), 1024, 1024, 8);
  EXPECT_EQ(one, many);
}

TEST(TextureLevels, LevelsHalveDownToOnePixel) {
  std::unique_ptr<Image> image = Image::create(21, 5, 3);
  ASSERT_TRUE(image);
  std::memset(image->pixels, 50, image->size());
  std::vector<TextureLevel> levels;
  ASSERT_TRUE(buildTextureLevels(*image, 16, 4, levels));
  // A side that has reached 1 stays there while the other goes on halving, as from 4 x 1 to 2 x 1.
  const int sizes[][2] = {{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
  ASSERT_EQ(levels.size(), 5u);
  for (std::size_t k = 0; k < levels.size(); ++k) {
    EXPECT_EQ(levels[k].width, sizes[k][0]);
    EXPECT_EQ(levels[k].height, sizes[k][1]);
  }
}

TEST(TextureLevels, ACancelledBuildGivesNoLevels) {
  std::unique_ptr<Image> image = Image::create(300, 200, 1);
  ASSERT_TRUE(image);
  std::memset(image->pixels, 9, image->size());
  const std::atomic<bool> cancel{true};
  std::vector<TextureLevel> levels;
  EXPECT_FALSE(buildTextureLevels(*image, 256, 256, levels, 1, &cancel));
  EXPECT_TRUE(levels.empty());
}

}  // namespace

// A cancelled scaling stops between rows: what it has not made is left as
// it was, so that a worker told to stop (at exit) is joined at once.
TEST(TextureLevels, CancelledScalingLeavesTheRowsUnmade) {
  const int width = 301, height = 203, channels = 3;
  std::vector<unsigned char> in(static_cast<std::size_t>(width) * height * channels, 200);
  const std::atomic<bool> cancel{true};
  const struct {
    const char* what;
    int outWidth, outHeight;
  } cases[] = {{"box filter", 256, 128}, {"exact halving", 150, 101}};
  for (const auto& c : cases) {
    // Filtering an input of 200 throughout cannot give 7, so each 7 left is a byte not written.
    std::vector<unsigned char> out(static_cast<std::size_t>(c.outWidth) * c.outHeight * channels, 7);
    // Only the 150 wide case matches, as 300 / 2; the input is then read as 300 x 202 pixels,
    // which fit in the larger buffer.
    if (c.outWidth * 2 == width - 1)
      halveLikeGlu(in.data(), width - 1, height - 1, channels, out.data(), &cancel);
    else
      scaleLikeGlu(in.data(), width, height, channels, out.data(), c.outWidth, c.outHeight, 2, &cancel);
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), static_cast<long>(out.size())) << c.what;
  }
  std::unique_ptr<Image> image = Image::create(width, height, channels);
  ASSERT_TRUE(image);
  std::vector<TextureLevel> levels;
  EXPECT_FALSE(buildTextureLevels(*image, 256, 128, levels, 2, &cancel));
  EXPECT_TRUE(levels.empty());
}
