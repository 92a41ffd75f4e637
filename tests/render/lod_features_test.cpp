/*
 * Checks which GL versions, extension lists and limits are accepted for level-of-detail drawing,
 * and that extension names are found only as whole words.
 */
#include <gtest/gtest.h>

#include "terrain/lod/lod_features.h"

namespace {

TEST(LodFeatures, NeedsEveryPartFromVersionOrExtension) {
  const char* all =
      "GL_ARB_texture_env_combine GL_ARB_texture_env_dot3 GL_ARB_texture_float GL_ARB_half_float_pixel "
      "GL_ARB_texture_non_power_of_two";
  // A part may come from the version or from the extension list, so 3.0 passes with a null list
  // while 1.5 needs the names in it. Two units and a size of exactly 8192 are enough.
  const struct {
    const char* version;
    const char* extensions;
    int units, size;
    bool available;
  } cases[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6", "", 8, 16384, true},
      {"3.0", nullptr, 2, 8192, true},
      {"1.5", all, 2, 8192, true},
      {"1.4", all, 2, 8192, false},                                                       // no buffer objects
      {"4.5", "", 1, 16384, false},                                                       // one texture unit
      {"2.1", "GL_ARB_texture_float", 4, 8192, false},                                    // no half floats
      {"1.5", "GL_ARB_texture_float GL_ARB_half_float_pixel", 4, 8192, false},            // powers of two only
      {"3.3", "", 4, 4096, false},                                                        // tiles too large
      {nullptr, all, 4, 8192, false},
      {"OpenGL ES 3.2", all, 4, 8192, false},
  };
  for (const auto& c : cases) {
    GlFacts facts{c.version, c.extensions, c.units, c.size};
    // An empty result means nothing is missing; otherwise the text is printed with a failed case.
    EXPECT_EQ(missingLodFeature(facts, 8192).empty(), c.available) << (c.version ? c.version : "null") << ": "
                                                                     << missingLodFeature(facts, 8192);
  }
}

TEST(LodFeatures, ExtensionNamesMatchWhole) {
  EXPECT_TRUE(hasExtension("GL_A GL_B GL_C", "GL_B"));
  EXPECT_TRUE(hasExtension("GL_A", "GL_A"));
  EXPECT_FALSE(hasExtension("GL_AB GL_C", "GL_A"));
  EXPECT_FALSE(hasExtension("GL_XGL_A", "GL_A"));
  // The search must go on after GL_AB, which merely begins with the name, to reach the whole word
  // behind it.
  EXPECT_TRUE(hasExtension("GL_AB GL_A", "GL_A"));
  EXPECT_FALSE(hasExtension(nullptr, "GL_A"));
  EXPECT_FALSE(hasExtension("GL_A", ""));
}

}  // namespace
