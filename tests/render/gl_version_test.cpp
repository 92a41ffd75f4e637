/*
 * Runs versionHasBufferObjects over a table of version strings: 1.5 and later pass, while older
 * versions, an empty string, an OpenGL ES string and null all fail.
 */
#include <gtest/gtest.h>

#include "terrain/render/gl_buffers.h"

namespace {

TEST(GlVersion, BufferObjectsNeedOnePointFive) {
  const struct {
    const char* version;
    bool has;
  } cases[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
      {"2.1 Mesa 10.0", true},
      {"1.5", true},
      {"1.4 Mesa", false},
      {"1.1.0", false},
      {"", false},
      {"OpenGL ES 2.0", false},
      {nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(versionHasBufferObjects(c.version), c.has) << (c.version ? c.version : "null");
}

}  // namespace
