/*
 * Checks how the viewer's command line is read: which words each option takes, what it refuses and
 * with what message, and what the accepted values become. Words go through takeViewerOption into
 * ViewerOptions, and applyViewerSettings then lays these over the default TerrainSettings. The
 * last test runs whole command lines through readExportCommand, which also has to step over the
 * toolkit's options and gather the file names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include "terrain/app/command_line.h"
#include "terrain/app/terrain_frame.h"

namespace {

// Runs takeViewerOption on the words, as the toolkit's parse hands them.
struct Taken {
  // What takeViewerOption returned: 2 for an option with its value, 0 for a word that is not the
  // viewer's, -1 for a refusal.
  int words;
  ViewerOptions options;
  std::string error;
};

// Takes the words by value because argv needs writable characters. The pointers lead into this
// copy, which lives until the function returns. There is no null entry at the end, so the count
// alone bounds the reading.
Taken take(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  Taken taken;
  taken.words = takeViewerOption(static_cast<int>(argv.size()), argv.data(), 0, taken.options, taken.error);
  return taken;
}

// The table walks the edges of each option. A view size starts at 160x120, so 159x120 is refused,
// and both kinds of size stop at 16384. Names are matched by their ending in either case, but
// words such as smooth must match exactly. An option at the end of the line has no value to take,
// and a word after the value is left for the next call.
TEST(ViewerOptions, ValuesTakenAndRefused) {
  // The camera rows refuse a zero or vertical direction, and one within 1e-9 of vertical, because
  // no usable up vector can be derived from it. 1e400 overflows to infinity, while 1e308,1e308 is
  // finite in each part but overflows once squared for the length. The remaining refusals are a
  // wrong count of numbers, an empty field, a blank and hexadecimal.
  const struct {
    std::vector<std::string> words;
    int taken;
    const char* error;  // the start of the message for a refusal
  } cases[] = {
      {{"--snapshot", "view.png"}, 2, ""},
      {{"--snapshot", "VIEW.TIFF", "z.tif"}, 2, ""},
      {{"--snapshot", "view.gif"}, -1, "terrain: --snapshot wants a file name ending in .png"},
      {{"--snapshot", "noextension"}, -1, "terrain: --snapshot wants"},
      {{"--snapshot"}, -1, "terrain: --snapshot wants a value"},
      {{"--snapshot-size", "2x"}, 2, ""},
      {{"--snapshot-size", "16384x200"}, 2, ""},
      {{"--snapshot-size", "16385x200"}, -1, "terrain: --snapshot-size wants 1x, 2x or 4x the view"},
      {{"--size", "800x600"}, 2, ""},
      {{"--size", "160x120"}, 2, ""},
      {{"--size", "159x120"}, -1, "terrain: --size wants WIDTHxHEIGHT, from 160x120 to 16384x16384, not \"159x120\""},
      {{"--size", "800x119"}, -1, "terrain: --size wants"},
      {{"--size", "2x"}, -1, "terrain: --size wants"},
      {{"--camera", "0,0,1000,1,-1,0"}, 2, ""},
      {{"--camera", "1e3,-2.5,300,0,1,-0.5"}, 2, ""},
      {{"--camera", "0,0,1000,0,0,0"}, -1, "terrain: --camera wants EX,EY,EZ,DX,DY,DZ"},
      {{"--camera", "0,0,1000,0,0,-1"}, -1, "terrain: --camera wants"},
      {{"--camera", "0,0,1000,1e-9,0,1"}, -1, "terrain: --camera wants"},
      {{"--camera", "0,0,inf,1,0,0"}, -1, "terrain: --camera wants"},
      {{"--camera", "nan,0,0,1,0,0"}, -1, "terrain: --camera wants"},
      {{"--camera", "0,0,1e400,1,0,0"}, -1, "terrain: --camera wants"},
      {{"--camera", "0,0,0,1e308,1e308,0"}, -1, "terrain: --camera wants"},
      {{"--camera", "0,0,1000,1,0"}, -1, "terrain: --camera wants"},
      {{"--camera", "0,0,1000,1,0,0,"}, -1, "terrain: --camera wants"},
      {{"--camera", "0,0,1000,1,0,0,5"}, -1, "terrain: --camera wants"},
      {{"--camera", "0,0,1000,1,,0"}, -1, "terrain: --camera wants"},
      {{"--camera", "0,0, 1000,1,0,0"}, -1, "terrain: --camera wants"},
      {{"--camera", "0x10,0,1000,1,0,0"}, -1, "terrain: --camera wants"},
      {{"--vertical-scale", "0.5"}, 2, ""},
      {{"--vertical-scale", "4"}, 2, ""},
      {{"--vertical-scale", "3"}, -1, "terrain: --vertical-scale wants one of 0.5, 1, 2 and 4, not \"3\""},
      {{"--vertical-scale", "2x"}, -1, "terrain: --vertical-scale wants"},
      {{"--vertical-scale", "true"}, -1, "terrain: --vertical-scale wants"},
      {{"--texture", "on"}, 2, ""},
      {{"--texture", "off"}, 2, ""},
      {{"--texture", "yes"}, -1, "terrain: --texture wants on or off, not \"yes\""},
      {{"--texture"}, -1, "terrain: --texture wants a value"},
      {{"--wireframe", "on"}, 2, ""},
      {{"--wireframe", "1"}, -1, "terrain: --wireframe wants on or off, not \"1\""},
      {{"--shading", "smooth"}, 2, ""},
      {{"--shading", "Smooth"}, -1, "terrain: --shading wants flat or smooth, not \"Smooth\""},
      {{"--light", "sun"}, 2, ""},
      {{"--light", ""}, -1, "terrain: --light wants headlight or sun, not \"\""},
      {{"--colours", "texture"}, 2, ""},
      {{"--colours", "ramp"}, -1, "terrain: --colours wants plain, height or texture, not \"ramp\""},
      {{"--colors", "height"}, 0, ""},
      {{"--export-mesh", "terrain.glb"}, 2, ""},
      {{"--export-mesh", "out/T.OBJ"}, 2, ""},
      {{"--export-mesh", "t.stl", "z.tif"}, 2, ""},
      {{"--export-mesh", "t.ply"}, -1, "terrain: --export-mesh wants a file name ending in .glb, .obj or .stl, not \"t.ply\""},
      {{"--export-mesh", "glb"}, -1, "terrain: --export-mesh wants"},
      {{"--export-mesh"}, -1, "terrain: --export-mesh wants a value"},
      {{"--export-error", "0"}, 2, ""},
      {{"--export-error", "12.5"}, 2, ""},
      {{"--export-error", "1e2"}, 2, ""},
      {{"--export-error", "-1"}, -1, "terrain: --export-error wants a height error of 0 or more, not \"-1\""},
      {{"--export-error", "0x10"}, -1, "terrain: --export-error wants"},
      {{"--export-error", "inf"}, -1, "terrain: --export-error wants"},
      {{"--export-error", "nan"}, -1, "terrain: --export-error wants"},
      {{"--export-error", "1e400"}, -1, "terrain: --export-error wants"},
      {{"--export-error", ""}, -1, "terrain: --export-error wants"},
      // Not the viewer's: the toolkit's, unknown, or a file.
      {{"-geometry", "10x10"}, 0, ""},
      {{"--sizes", "800x600"}, 0, ""},
      {{"height.tif"}, 0, ""},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += w + " ";
    SCOPED_TRACE(words);
    const Taken taken = take(c.words);
    EXPECT_EQ(taken.words, c.taken);
    // A search limited to position 0 succeeds just when the message starts with the expected text.
    // An empty expectation matches any message, so accepted values get the exact check below.
    EXPECT_EQ(taken.error.rfind(c.error, 0), 0u) << taken.error;
    if (c.taken == 2) {
      EXPECT_EQ(taken.error, "");
    }
    if (c.taken < 0) {
      // A refusal ends its own line, so it can be printed as it is.
      EXPECT_EQ(taken.error.back(), '\n');
    }
  }
}

// Each call of take starts from fresh options, so one value cannot leak into the next check. The
// ASSERT lines stop the test before an empty optional is read.
TEST(ViewerOptions, WhatTheValuesSet) {
  Taken taken = take({"--snapshot", "out/view.jpg"});
  EXPECT_EQ(taken.options.snapshotFile, "out/view.jpg");
  taken = take({"--snapshot-size", "4x"});
  ASSERT_TRUE(taken.options.snapshotSize);
  EXPECT_EQ(taken.options.snapshotSize->times, 4);
  taken = take({"--size", "1024x300"});
  ASSERT_TRUE(taken.options.viewSize);
  EXPECT_EQ(taken.options.viewSize->width, 1024);
  EXPECT_EQ(taken.options.viewSize->height, 300);
  taken = take({"--vertical-scale", "0.5"});
  ASSERT_TRUE(taken.options.verticalScale);
  // Compared exactly, since 0.5 has an exact binary form.
  EXPECT_EQ(*taken.options.verticalScale, 0.5);
  taken = take({"--texture", "off"});
  ASSERT_TRUE(taken.options.drawTexture);
  EXPECT_FALSE(*taken.options.drawTexture);
  // A refused value leaves the options as they were.
  taken = take({"--size", "10x10"});
  EXPECT_FALSE(taken.options.viewSize);
}

// The Terrain menu's choices after the words, taken in order, over the
// defaults.
TerrainSettings settingsAfter(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  ViewerOptions options;
  std::string error;
  for (int k = 0; k < static_cast<int>(argv.size()); k += 2)
    EXPECT_EQ(takeViewerOption(static_cast<int>(argv.size()), argv.data(), k, options, error), 2) << error;
  TerrainSettings settings;
  applyViewerSettings(options, settings);
  return settings;
}

TEST(ViewerOptions, TheMenusChoicesTheyGive) {
  // With no words the loop does not run, and applying empty options must leave the defaults as
  // they are.
  const TerrainSettings defaults = settingsAfter({});
  EXPECT_FALSE(defaults.drawTexture);
  EXPECT_FALSE(defaults.drawWireframe);
  EXPECT_EQ(defaults.shading, Shading::kFlat);
  EXPECT_EQ(defaults.colours, SurfaceColours::kPlain);
  const TerrainSettings chosen =
      settingsAfter({"--shading", "smooth", "--light", "sun", "--wireframe", "on", "--colours", "height"});
  EXPECT_EQ(chosen.shading, Shading::kSmooth);
  EXPECT_EQ(chosen.light, Light::kSun);
  EXPECT_TRUE(chosen.drawWireframe);
  EXPECT_EQ(chosen.colours, SurfaceColours::kHeight);
  EXPECT_FALSE(chosen.drawTexture);
  // Colours > Texture is Draw Texture: the later of the two words stands,
  // and the plain or height colours stay for when the texture goes off.
  EXPECT_TRUE(settingsAfter({"--texture", "off", "--colours", "texture"}).drawTexture);
  // The same two options in the opposite order give the opposite result, so the order of the words
  // has to survive until the settings are applied.
  EXPECT_FALSE(settingsAfter({"--colours", "texture", "--texture", "off"}).drawTexture);
  // Turning the texture on must not overwrite the height colours, which are kept beside it as a
  // separate setting.
  const TerrainSettings heightThenTexture = settingsAfter({"--colours", "height", "--texture", "on"});
  EXPECT_TRUE(heightThenTexture.drawTexture);
  EXPECT_EQ(heightThenTexture.colours, SurfaceColours::kHeight);
  // Choosing plain colours switches the texture off again, although no --texture off was given.
  EXPECT_FALSE(settingsAfter({"--texture", "on", "--colours", "plain"}).drawTexture);
}

TEST(ViewerOptions, TheCameraLooksAlongItsDirectionWithUpPerpendicular) {
  // Directions need not have length 1: 0,2,0 becomes 0,1,0. In the last row 3,0,-3 scales to
  // 0.7071,0,-0.7071. Taking the part along it out of +z leaves 0.5,0,0.5, which scales to the up
  // vector 0.7071,0,0.7071.
  const struct {
    const char* value;
    double eye[3];
    double dir[3];
    double up[3];
  } cases[] = {
      {"0,0,1000,0.7071,-0.7071,0", {0, 0, 1000}, {0.70710678, -0.70710678, 0}, {0, 0, 1}},
      {"10,20,30,0,2,0", {10, 20, 30}, {0, 1, 0}, {0, 0, 1}},
      // Looking down at 45 degrees: up leans back along the direction.
      {"0,0,500,3,0,-3", {0, 0, 500}, {0.70710678, 0, -0.70710678}, {0.70710678, 0, 0.70710678}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Taken taken = take({"--camera", c.value});
    ASSERT_TRUE(taken.options.camera) << taken.error;
    const StartCamera& camera = *taken.options.camera;
    // Pairs the three vectors with the table's columns so that one loop compares them; the index
    // printed on failure is 0 for eye, 1 for dir and 2 for up.
    const Vec3* got[3] = {&camera.eye, &camera.dir, &camera.up};
    const double* want[3] = {c.eye, c.dir, c.up};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(got[k]->x, want[k][0], 1e-6) << k;
      EXPECT_NEAR(got[k]->y, want[k][1], 1e-6) << k;
      EXPECT_NEAR(got[k]->z, want[k][2], 1e-6) << k;
    }
    // Much tighter than the checks above, which are limited by the eight digits written in the
    // table.
    EXPECT_NEAR(dot(camera.dir, camera.up), 0.0, 1e-12);
  }
}

// The words of a mesh export in the order the viewer takes them: options
// first, toolkit options taken and ignored, every word after the first
// file or after "--" a file.
TEST(CommandLine, ExportWordsAreReadAsTheViewerReadsThem) {
  // A maxError of -1 means that no --export-error was given, which keeps it apart from a real 0.
  // When --export-mesh is repeated the last file stands. An --export-error without a mesh to
  // export is bad, and so is an option that neither the viewer nor the toolkit knows. --version
  // wins over an export named after it, so its mesh file stays empty.
  const struct {
    std::vector<std::string> words;
    ExportCommand said;
    std::string meshFile;
    double maxError;
    std::vector<std::string> files;
  } cases[] = {
      {{"h.tif", "t.tif"}, ExportCommand::kNone, "", -1.0, {"h.tif", "t.tif"}},
      {{"--export-mesh", "m.stl", "h.tif", "t.tif", "u.tif"}, ExportCommand::kExport, "m.stl", -1.0,
       {"h.tif", "t.tif", "u.tif"}},
      {{"-iconic", "--export-error", "2.5", "-geometry", "10x10", "--export-mesh", "m.glb", "h.tif"},
       ExportCommand::kExport, "m.glb", 2.5, {"h.tif"}},
      {{"--export-mesh", "m.obj", "--export-error", "0", "--", "-h.tif"}, ExportCommand::kExport, "m.obj", 0.0,
       {"-h.tif"}},
      // After the first file, an option's word is a file's name.
      {{"h.tif", "--export-mesh", "m.obj"}, ExportCommand::kNone, "", -1.0, {"h.tif", "--export-mesh", "m.obj"}},
      {{"--export-mesh", "a.glb", "--export-mesh", "b.glb"}, ExportCommand::kExport, "b.glb", -1.0, {}},
      {{"--version", "--export-mesh", "m.glb"}, ExportCommand::kVersion, "", -1.0, {}},
      {{"--export-mesh", "m.glb", "--export-error", "1e400"}, ExportCommand::kBad, "", -1.0, {}},
      {{"--export-error", "3", "h.tif"}, ExportCommand::kBad, "", -1.0, {}},
      {{"--export-mesh", "m.glb", "-bogus"}, ExportCommand::kBad, "", -1.0, {}},
      // The viewer's other options are taken and leave the mesh alone.
      {{"--size", "800x600", "--export-mesh", "m.glb", "--vertical-scale", "2", "h.tif"}, ExportCommand::kExport,
       "m.glb", -1.0, {"h.tif"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    // The first word is the program's name, as in main. It goes in before the pointers are taken,
    // because inserting moves the strings and would leave earlier pointers stale.
    words.insert(words.begin(), "terrain");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    // Closes argv with a null as main's is; the count passed below leaves it out.
    argv.push_back(nullptr);
    MeshExportRequest request;
    std::string message;
    // Fl::arg is passed in to recognise the toolkit's own options, such as -iconic with no value
    // and -geometry with one, so that they can be stepped over.
    const ExportCommand said = readExportCommand(static_cast<int>(words.size()), argv.data(), Fl::arg, request, message);
    EXPECT_EQ(said, c.said) << c.words.front();
    // For a bad command line the verdict is the whole result; the other columns in those rows are
    // fillers and are not compared.
    if (said == ExportCommand::kBad) continue;
    EXPECT_EQ(request.meshFile, c.meshFile);
    EXPECT_EQ(request.maxError, c.maxError);
    // The files are not compared for --version, where no export follows that would need them.
    if (said != ExportCommand::kVersion) {
      EXPECT_EQ(request.files, c.files);
    }
  }
}

}  // namespace
