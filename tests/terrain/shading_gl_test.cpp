/*
 * Runs the terrain program with its menus and GL drawing, and checks that shading choices reach
 * the menu ticks, the settings and the pixels. The menu test picks entries by path and compares
 * ticks after each pick; the drawing tests set the shading in code, hand the program a renderer
 * with drawThrough and examine the frame that drawFrame returns. They all change the fixture's
 * program, whose shading and vertical scale TearDown puts back. The moving renderer is built on
 * the cached one, so the cached one is declared first and outlives it.
 */
#include <gtest/gtest.h>

#include <FL/Fl_Menu_Bar.H>

#include <cmath>
#include <memory>
#include <string>

#include "camera_views.h"
#include "imageio/image_format.h"
#include "terrain/app/shading_menu.h"
#include "terrain/files/terrain_files.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/immediate_renderer.h"
#include "terrain/render/lod_renderer.h"
#include "terrain_view_test.h"
#include "test_data.h"

namespace {

class ShadingGL : public TerrainViewTest {
 protected:
  void TearDown() override {
    chooseDefaultShading(*program);
    program->setVerticalScaleFactor(1.0);
    TerrainViewTest::TearDown();
  }

  const Fl_Menu_Item* item(const std::string& label) { return program->menuBar->find_item(label.c_str()); }
  // A missing entry reads as not ticked, so the null pointer is never followed.
  bool ticked(const std::string& label) { return item(label) && item(label)->value() != 0; }
  // FLTK's picked() moves a radio entry's tick and runs its callback, as a click does, so ticks
  // and settings change together.
  void pick(const std::string& label) {
    ASSERT_NE(item(label), nullptr) << label;
    program->menuBar->picked(item(label));
  }
};

TEST_F(ShadingGL, MenuItemsAreRadioItemsTickedAsTheSettingsAre) {
  for (const ShadingMenuItem& entry : kShadingMenu) {
    ASSERT_NE(item(entry.label), nullptr) << entry.label;
    EXPECT_TRUE(item(entry.label)->flags & FL_MENU_RADIO) << entry.label;
  }
  // Rows run in order on one program, each starting from what the row before left, so a row can't
  // be moved alone. Unused array slots are null and the loops pass over them; a null pick checks
  // the state before any choice.
  const struct {
    const char* picked;
    const char* tickedAfter[4];
    const char* clearAfter[3];
  } steps[] = {
      {nullptr, {"Shading/Flat", "Light/Headlight", "Colours/Plain", "Colours/Height ramp/Terrain"},
       {"Shading/Smooth", "Light/Sun", "Colours/Texture"}},
      {"Shading/Smooth", {"Shading/Smooth"}, {"Shading/Flat"}},
      {"Light/Sun", {"Light/Sun", "Shading/Smooth"}, {"Light/Headlight"}},
      {"Colours/Height", {"Colours/Height"}, {"Colours/Plain", "Colours/Texture", "Draw Texture"}},
      {"Colours/Texture", {"Colours/Texture", "Draw Texture"}, {"Colours/Height", "Colours/Plain"}},
      // Draw Texture off: the colours picked before come back.
      {"Draw Texture", {"Colours/Height"}, {"Colours/Texture", "Draw Texture"}},
      {"Draw Texture", {"Colours/Texture", "Draw Texture"}, {"Colours/Height"}},
      {"Colours/Plain", {"Colours/Plain"}, {"Colours/Texture", "Draw Texture"}},
      {"Colours/Height ramp/Viridis", {"Colours/Height ramp/Viridis", "Colours/Plain"}, {"Colours/Height ramp/Terrain"}},
  };
  for (const auto& step : steps) {
    if (step.picked) pick(std::string("&Terrain/") + step.picked);
    const std::string what = step.picked ? step.picked : "at start";
    for (const char* label : step.tickedAfter) {
      if (label) {
        EXPECT_TRUE(ticked(std::string("&Terrain/") + label)) << what << ": " << label;
      }
    }
    for (const char* label : step.clearAfter) {
      if (label) {
        EXPECT_FALSE(ticked(std::string("&Terrain/") + label)) << what << ": " << label;
      }
    }
  }
  const TerrainSettings& s = program->settings();
  EXPECT_EQ(s.shading, Shading::kSmooth);
  EXPECT_EQ(s.light, Light::kSun);
  EXPECT_EQ(s.colours, SurfaceColours::kPlain);
  EXPECT_EQ(s.heightRamp, HeightRamp::kViridis);
  EXPECT_FALSE(s.drawTexture);
}

// The three real models at their start views, at 1x and 4x: under the sun
// no terrain pixel is pure black through the exact and the moving path, in
// plain and height colours; under the headlight at 4x back slopes are.
TEST_F(ShadingGL, SunLeavesNoTerrainPixelBlackOnTheRealModels) {
  const char* models[] = {"terrain/source/mt_rainier_90m.tif", "terrain/source/mt_fuji_90m.tif",
                          "terrain/source/mt_everest_90m.tif"};
  int headlightBlack = 0;
  for (const char* model : models) {
    const bool carried = std::string(model).find("rainier") != std::string::npos;
    std::string path = carried ? testData(model) : std::string();
    if (!carried) {
      ASSERT_TRUE(largerTestData(model, path)) << model;
    }
    GridHeights heights = readHeights(path.c_str());
    ASSERT_FALSE(heights.empty()) << model;
    program->replaceGrid(std::move(heights), nullptr);
    for (double factor : {1.0, 4.0}) {
      program->setVerticalScaleFactor(factor);
      CachedRenderer exact;
      LodRenderer lod(&exact);
      // A headlight frame comes first as the measure: the black pixels it holds are summed over
      // the models and both factors for the check at the end.
      chooseShading(*program, Shading::kFlat, Light::kHeadlight, SurfaceColours::kPlain);
      drawThrough(&exact);
      headlightBlack += drawFrame().count(0, 480, 0, 0, 0);
      for (SurfaceColours colours : {SurfaceColours::kPlain, SurfaceColours::kHeight})
        for (TerrainRenderer* renderer : {static_cast<TerrainRenderer*>(&exact), static_cast<TerrainRenderer*>(&lod)}) {
          chooseShading(*program, Shading::kFlat, Light::kSun, colours);
          drawThrough(renderer);
          const Frame frame = drawFrame();
          const std::string what = std::string(model) + " at " + std::to_string(factor) +
                                   (colours == SurfaceColours::kHeight ? ", height" : ", plain") +
                                   (renderer == &lod ? ", moving" : ", exact");
          // More than a tenth of the frame must be painted, 30,720 pixels of a 640 by 480 one, or
          // a view with hardly any terrain would pass the black count below.
          EXPECT_GT(frame.painted(), frame.width * frame.height / 10) << what;
          // The whole frame is counted, so the background must not be pure black either.
          EXPECT_EQ(frame.count(0, frame.height, 0, 0, 0), 0) << what;
        }
      // Both renderers are destroyed at the end of this pass, so the program is given null in
      // their place first.
      drawThrough(nullptr);
    }
  }
  EXPECT_GT(headlightBlack, 1000);
}

// A dome, high in the middle and low at the corners.
std::unique_ptr<Image> domeHeights(int side) {
  auto image = Image::create(side, side, 1);
  const double c = 0.5 * (side - 1);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // With side 129, c is 64: the centre has d = 0 and level 240, a point 32 columns away d =
      // 0.5 and level 183, and the corners d over 1, where max holds them at 10. A side of 1 would
      // make c zero, the divisor.
      const double d = std::hypot(x - c, y - c) / c;
      image->pixels[y * side + x] = static_cast<unsigned char>(std::lround(10 + 230 * std::max(0.0, 1.0 - d * d)));
    }
  return image;
}

// Seen from straight above, the middle of the dome against a point inside
// its corner: the viridis ramp gives the top yellow and the low ground
// blue-violet; the plain colours give both the sand's hue. Through every
// path.
TEST_F(ShadingGL, HeightColoursShowTheReliefWithoutATexture) {
  useGrid(domeHeights(129), nullptr);
  ASSERT_TRUE(viewFrom(*program, CameraView::kOverview));
  ImmediateRenderer reference;
  CachedRenderer exact;
  LodRenderer lod(&exact);
  for (TerrainRenderer* renderer : {static_cast<TerrainRenderer*>(&reference), static_cast<TerrainRenderer*>(&exact),
                                    static_cast<TerrainRenderer*>(&lod)}) {
    drawThrough(renderer);
    for (SurfaceColours colours : {SurfaceColours::kPlain, SurfaceColours::kHeight}) {
      chooseShading(*program, Shading::kFlat, Light::kSun, colours, HeightRamp::kViridis);
      const Frame frame = drawFrame();
      // The terrain's bounding box starts inside out, so the first pixel unlike the background
      // sets all four sides. The background is the top left pixel, which the terrain must leave
      // uncovered; with no terrain found, right - left is negative and the assertion after the
      // loop stops the test.
      int left = frame.width, right = -1, top = frame.height, bottom = -1;
      for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
          if (frame.at(x, y)[0] != frame.at(0, 0)[0] || frame.at(x, y)[2] != frame.at(0, 0)[2]) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
      ASSERT_GT(right - left, 100);
      const unsigned char* high = frame.at((left + right) / 2, (top + bottom) / 2);
      const unsigned char* low = frame.at(left + (right - left) / 20, top + (bottom - top) / 20);
      const std::string what = std::string(renderer == &lod ? "moving" : renderer == &exact ? "cached" : "reference") +
                               (colours == SurfaceColours::kHeight ? ", height" : ", plain");
      if (colours == SurfaceColours::kHeight) {
        EXPECT_GT(high[0], high[2] + 60) << what;
        EXPECT_GT(high[1], high[2] + 60) << what;
        EXPECT_GT(low[2], low[1] + 20) << what;
        EXPECT_GT(low[2], low[0]) << what;
      } else {
        // Brightness may differ between the two points, so only the order red over green over blue
        // is checked.
        for (const unsigned char* p : {high, low}) {
          EXPECT_GT(p[0], p[1]) << what;
          EXPECT_GT(p[1], p[2]) << what;
        }
      }
    }
  }
}

}  // namespace
