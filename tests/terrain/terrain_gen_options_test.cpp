/*
 * Checks which command words become which TerrainGenOptions fields and which word lists are
 * refused. Each test hands a list to parse, which calls parseTerrainGenOptions and leaves the
 * result in options or the reason in error. Three forms are covered: a height and a texture file,
 * --from with one texture, and --cog with an input and an output.
 */
#include <gtest/gtest.h>

#include <vector>

#include "terrain/gen/terrain_gen_options.h"

namespace {

bool parse(std::vector<const char*> words, TerrainGenOptions& options, std::string& error) {
  words.insert(words.begin(), "terrain-gen");
  return parseTerrainGenOptions(static_cast<int>(words.size()), words.data(), options, error);
}

TEST(TerrainGenOptions, DefaultsAndValues) {
  // A single number means a square, so 256 gives 256 x 256. Options may stand between the files,
  // and 4294967295 is the largest 32-bit seed.
  const struct {
    std::vector<const char*> words;
    int width, height;
    unsigned seed;
  } cases[] = {
      {{"h.tif", "t.tif"}, 1024, 1024, 1},
      {{"--size", "256", "h.tif", "t.tif"}, 256, 256, 1},
      {{"--size", "300x20", "--seed", "42", "h.tif", "t.tif"}, 300, 20, 42},
      {{"h.tif", "--seed", "0", "t.tif", "--size", "1x1"}, 1, 1, 0},
      {{"--seed", "4294967295", "h.tif", "t.tif"}, 1024, 1024, 4294967295u},
  };
  for (const auto& c : cases) {
    // Fresh for each case, or a value set by the case before could pass for a default.
    TerrainGenOptions options;
    std::string error;
    ASSERT_TRUE(parse(c.words, options, error)) << error;
    EXPECT_EQ(options.width, c.width);
    EXPECT_EQ(options.height, c.height);
    EXPECT_EQ(options.seed, c.seed);
    EXPECT_EQ(options.heightFile, "h.tif");
    EXPECT_EQ(options.textureFile, "t.tif");
  }
}

TEST(TerrainGenOptions, FromAnElevationFileTakesOneTexture) {
  TerrainGenOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--from", "dem.tif", "rgb_dem.tif"}, options, error)) << error;
  EXPECT_EQ(options.demFile, "dem.tif");
  EXPECT_EQ(options.textureFile, "rgb_dem.tif");
  EXPECT_TRUE(options.heightFile.empty());
  TerrainGenOptions after;
  ASSERT_TRUE(parse({"rgb.png", "--from", "N46W122.hgt"}, after, error)) << error;
  EXPECT_EQ(after.demFile, "N46W122.hgt");
  EXPECT_EQ(after.textureFile, "rgb.png");
}

TEST(TerrainGenOptions, CogTakesAnInputAndAnOutput) {
  // The first list is spelled out as a vector so that the loop can deduce its element type; the
  // second is converted to it.
  for (const std::vector<const char*>& words :
       {std::vector<const char*>{"--cog", "in.tif", "out.tif"}, {"in.tif", "--cog", "out.tif"}}) {
    TerrainGenOptions options;
    std::string error;
    ASSERT_TRUE(parse(words, options, error)) << error;
    EXPECT_EQ(options.cogInput, "in.tif");
    EXPECT_EQ(options.cogOutput, "out.tif");
    EXPECT_TRUE(options.heightFile.empty());
    EXPECT_TRUE(options.demFile.empty());
  }
}

TEST(TerrainGenOptions, RefusesWhatItCannotUse) {
  // The seed 4294967296 is one past the largest accepted above, and the 20-digit size does not fit
  // in 64 bits.
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"h.tif"},
      {"a", "b", "c"},
      {"--size", "0", "h", "t"},
      {"--size", "-5", "h", "t"},
      {"--size", "12x", "h", "t"},
      {"--size", "x12", "h", "t"},
      {"--size", "10y10", "h", "t"},
      {"--size", "65536", "h", "t"},
      {"--size", "99999999999999999999", "h", "t"},
      {"--seed", "4294967296", "h", "t"},
      {"--seed", "12abc", "h", "t"},
      {"--seed", " 3", "h", "t"},
      {"h", "t", "--size"},
      {"--from"},
      {"--from", "dem.tif"},
      {"--from", "", "t.tif"},
      {"--from", "dem.tif", "t.tif", "u.tif"},
      {"--from", "dem.tif", "--size", "8", "t.tif"},
      {"--seed", "2", "--from", "dem.tif", "t.tif"},
      {"--verbose", "h", "t"},
      {"--cog", "in.tif"},
      {"--cog", "in.tif", "out.tif", "more.tif"},
      {"--cog", "", "out.tif"},
      {"--cog", "in.tif", "--size", "8", "out.tif"},
      {"--cog", "--from", "dem.tif", "in.tif", "out.tif"},
  };
  for (const auto& words : cases) {
    TerrainGenOptions options;
    std::string error;
    EXPECT_FALSE(parse(words, options, error)) << words.size();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
