/*
 * Checks the generated height images and the colour pictures shaded from them. Heights come from a
 * width, a height and a seed, and shadeTerrain turns such an image into an RGB picture of the same
 * size. Some tests shade small hand-made images instead, so that the expected colours follow from
 * known levels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "terrain/gen/procedural_terrain.h"
#include "test_images.h"

namespace {

// The sizes are compared first, so memcmp runs only when a.size() bytes exist in both images.
bool sameBytes(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.channels == b.channels &&
         std::memcmp(a.pixels, b.pixels, a.size()) == 0;
}

TEST(ProceduralTerrain, SameSeedSameBytesOtherSeedOtherBytes) {
  const auto a = generateHeights(96, 64, 7), b = generateHeights(96, 64, 7), c = generateHeights(96, 64, 8);
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(sameBytes(*a, *b));
  EXPECT_FALSE(sameBytes(*a, *c));
  const auto ta = shadeTerrain(*a), tb = shadeTerrain(*b);
  ASSERT_TRUE(ta && tb);
  EXPECT_TRUE(sameBytes(*ta, *tb));
}

TEST(ProceduralTerrain, HeightsAreGreyOfTheAskedSizeUsingTheFullRange) {
  // The sizes of one row or one column matter: stretching the levels to 0 and 255 must also work
  // where there are neighbours in one direction only.
  for (const auto& size : {std::pair<int, int>{64, 64}, {100, 37}, {1, 50}, {50, 1}}) {
    const auto heights = generateHeights(size.first, size.second, 3);
    ASSERT_TRUE(heights);
    EXPECT_EQ(heights->width, size.first);
    EXPECT_EQ(heights->height, size.second);
    EXPECT_EQ(heights->channels, 1);
    const auto [lo, hi] = std::minmax_element(heights->pixels, heights->pixels + heights->size());
    EXPECT_EQ(*lo, 0);
    EXPECT_EQ(*hi, 255);
  }
}

// One pixel cannot be both the lowest and the highest level, so the full range rule gives way to
// level 0 here.
TEST(ProceduralTerrain, SinglePixelIsFlatAndBadSizesGiveNothing) {
  const auto one = generateHeights(1, 1, 5);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->pixels[0], 0);
  EXPECT_FALSE(generateHeights(0, 10, 1));
  EXPECT_FALSE(generateHeights(10, -1, 1));
}

TEST(ProceduralTerrain, NeighboursAreCloseSoTheGroundIsSmooth) {
  const auto heights = generateHeights(256, 256, 11);
  ASSERT_TRUE(heights);
  int largest = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 1; x < 256; ++x)
      largest = std::max(largest, std::abs(heights->pixels[y * 256 + x] - heights->pixels[y * 256 + x - 1]));
  // Only neighbours along a row are compared. The second check keeps a wholly flat image from
  // passing as smooth.
  EXPECT_LT(largest, 40);
  EXPECT_GT(largest, 0);
}

TEST(ProceduralTerrain, TextureIsRgbDarkerOnSlopesFacingAwayFromTheSun) {
  // A ridge along the columns: the west face looks toward the north-west sun.
  auto heights = filledImage(9, 5, 1, 0);
  // Levels run 20, 45, 70, 95, 120 and back down, so columns 2 and 6 both stand at 70 and differ
  // only in the way they face.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) heights->pixels[y * 9 + x] = static_cast<unsigned char>(120 - 25 * std::abs(x - 4));
  const auto texture = shadeTerrain(*heights);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->channels, 3);
  EXPECT_EQ(texture->width, 9);
  EXPECT_EQ(texture->height, 5);
  auto brightness = [&](int x, int y) {
    const unsigned char* p = texture->pixels + (y * 9 + x) * 3;
    return p[0] + p[1] + p[2];
  };
  // Points 2 and 6 have the same level, so the same ramp colour.
  EXPECT_GT(brightness(2, 2), brightness(6, 2));
}

TEST(ProceduralTerrain, FlatGroundTakesTheRampColourUnderTheFlatShade) {
  // Flat: the shade is sin(45 degrees), the level 0 colour is (62, 110, 58).
  const auto heights = filledImage(4, 4, 1, 0);
  const auto texture = shadeTerrain(*heights);
  ASSERT_TRUE(texture);
  // The shade is about 0.795, so the rounded colour is (49, 87, 46); for the green, 110 * 0.795 +
  // 0.5 is 87.9, cut to 87.
  const double shade = 0.3 + 0.7 * 0.7071067811865476;
  const unsigned char* p = texture->pixels + (1 * 4 + 2) * 3;
  EXPECT_EQ(p[0], static_cast<int>(62 * shade + 0.5));
  EXPECT_EQ(p[1], static_cast<int>(110 * shade + 0.5));
  EXPECT_EQ(p[2], static_cast<int>(58 * shade + 0.5));
}

TEST(ProceduralTerrain, ShadesOnlyTheFirstChannelOfAMultiChannelHeightImage) {
  auto grey = filledImage(3, 3, 1, 200);
  auto rgb = filledImage(3, 3, 3, 200);
  // The second channel gets levels from 0 to 160 while the first stays at 200, so reading the
  // wrong channel would show as slopes or other colours.
  for (int k = 0; k < 9; ++k) rgb->pixels[k * 3 + 1] = static_cast<unsigned char>(k * 20);
  const auto a = shadeTerrain(*grey), b = shadeTerrain(*rgb);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(sameBytes(*a, *b));
}

}  // namespace
