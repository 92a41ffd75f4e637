#include <gtest/gtest.h>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imageio/image_format.h"
#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "temp_folder.h"
#include "terrain/files/terrain_files.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain_view_test.h"

namespace {

// The program on a height file of its own, with the views file in a private
// config folder and the name dialog answered with name.
class SavedViews : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    setenv("XDG_CONFIG_HOME", folder.path("cfg").c_str(), 1);
    heightFile = folder.path("z.tif");
    std::unique_ptr<Image> heights = generateHeights(97, 81, 11);
    ASSERT_TRUE(writeImage(heightFile.c_str(), *heights));
    program->replaceGrid(readHeights(heightFile.c_str()), shadeTerrain(*heights), heightFile);
    program->setKeepAboveGround(false);
    setTextInput([this](const char*, const char*) { return name.c_str(); });
    setAlert([this](const char* message) { alerts.push_back(message); });
  }
  void TearDown() override {
    setTextInput(nullptr);
    setAlert(nullptr);
    unsetenv("XDG_CONFIG_HOME");
    // The next test starts from the start-up settings, every frame exact.
    SavedView start;
    start.eye = program->camera().eye;
    start.dir = program->camera().dir;
    start.up = program->camera().up;
    start.zNear = program->camera().zNear;
    start.zFar = program->camera().zFar;
    start.levelOfDetail = false;
    start.picture = PictureChoices();
    program->restoreView(start);
    TerrainViewTest::TearDown();
  }

  void pick(const char* path) {
    const Fl_Menu_Item* item = program->menuBar->find_item(path);
    ASSERT_NE(item, nullptr) << path;
    program->menuBar->picked(item);
  }
  bool ticked(const char* path) {
    const Fl_Menu_Item* item = program->menuBar->find_item(path);
    return item && item->value();
  }
  bool press(int key, const char* text = "") {
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::strlen(text));
    return program->keyPress(key);
  }
  // The picture a snapshot saves.
  Frame snapshot() {
    program->view->make_current();
    program->view->drawForSnapshot();
    return readBackBuffer(*program->view);
  }
  std::string status() { return program->statusLine->value() ? program->statusLine->value() : ""; }

  TempFolder folder;
  std::string heightFile;
  std::string name = "ridge";
  std::vector<std::string> alerts;
};

// A view saved through View > Save view... and picked again in View > Views
// after the camera, the step and every Terrain choice changed gives the
// same snapshot, byte for byte, and the same ticks.
TEST_F(SavedViews, AViewPickedInTheMenuDrawsThePictureSaved) {
  pick("&Terrain/Draw Texture");
  pick("&Terrain/Vertical scale/2\u00d7");
  press('=', "+");
  for (int key : {FL_Up, FL_Left, FL_Page_Up, FL_Up}) press(key);
  const TerrainCamera camera = program->camera();
  const Frame saved = snapshot();
  pick("&View/Save view...");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_EQ(status(), "View saved: ridge");
  ASSERT_EQ(program->listedViews().size(), 1u);
  EXPECT_FALSE(program->menuBar->find_item("&View/Views/No saved views")->visible());

  press(FL_Home);
  press('-', "-");
  press('-', "-");
  pick("&Terrain/Draw Texture");
  pick("&Terrain/Draw Wireframe");
  pick("&Terrain/Vertical scale/0.5\u00d7");
  ASSERT_GT(differingPixels(saved, snapshot()), 0);

  pick("&View/Views/ridge");
  EXPECT_EQ(differingPixels(saved, snapshot()), 0);
  for (const auto& [a, b] : {std::pair{program->camera().eye, camera.eye}, std::pair{program->camera().dir, camera.dir},
                             std::pair{program->camera().up, camera.up}}) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
  }
  EXPECT_EQ(program->camera().step, camera.step);
  EXPECT_EQ(program->settings().stepSpacings, 2.0);
  EXPECT_TRUE(ticked("&Terrain/Draw Texture"));
  EXPECT_FALSE(ticked("&Terrain/Draw Wireframe"));
  EXPECT_TRUE(ticked("&Terrain/Vertical scale/2\u00d7"));
  EXPECT_FALSE(ticked("&Terrain/Vertical scale/0.5\u00d7"));
}

// The Terrain menu's Shading, Light, Colours and Height ramp are kept with
// the view: picked back after each changed, the snapshot is the same byte
// for byte and each item is ticked as it was.
TEST_F(SavedViews, AViewKeepsThePicturesChoices) {
  const char* const chosen[] = {"&Terrain/Shading/Smooth", "&Terrain/Light/Sun", "&Terrain/Colours/Height",
                                "&Terrain/Colours/Height ramp/Viridis"};
  const char* const others[] = {"&Terrain/Shading/Flat", "&Terrain/Light/Headlight", "&Terrain/Colours/Plain",
                                "&Terrain/Colours/Height ramp/Greyscale"};
  for (const char* item : chosen) pick(item);
  press(FL_Up);
  const Frame saved = snapshot();
  pick("&View/Save view...");
  ASSERT_EQ(program->listedViews().size(), 1u);
  for (const char* item : others) pick(item);
  press(FL_Down);
  ASSERT_GT(differingPixels(saved, snapshot()), 0);

  pick("&View/Views/ridge");
  EXPECT_EQ(differingPixels(saved, snapshot()), 0);
  for (const char* item : chosen) EXPECT_TRUE(ticked(item)) << item;
  for (const char* item : others) EXPECT_FALSE(ticked(item)) << item;
  EXPECT_FALSE(ticked("&Terrain/Colours/Texture"));
}

// A view read from a file of the first version, which kept no choices of
// the picture, puts back the camera and leaves the choices as they are.
TEST_F(SavedViews, AViewOfTheFirstVersionLeavesThePicturesChoices) {
  press(FL_Up);
  const TerrainCamera camera = program->camera();
  pick("&View/Save view...");
  const std::string path = folder.path("cfg/terrain/views");
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t version = text.find("terrain views 2\n"), picture = text.find("\tshading ");
  ASSERT_NE(version, std::string::npos);
  ASSERT_NE(picture, std::string::npos);
  text.replace(version, std::strlen("terrain views 2"), "terrain views 1");
  text.erase(picture, text.find('\n', picture) - picture);
  std::ofstream(path, std::ios::trunc) << text;
  program->replaceGrid(readHeights(heightFile.c_str()), nullptr, heightFile);
  ASSERT_EQ(program->listedViews().size(), 1u);
  EXPECT_FALSE(program->listedViews()[0].picture.has_value());

  pick("&Terrain/Shading/Smooth");
  pick("&Terrain/Colours/Height");
  press(FL_Home);
  pick("&View/Views/ridge");
  EXPECT_EQ(program->camera().eye.x, camera.eye.x);
  EXPECT_EQ(program->camera().eye.y, camera.eye.y);
  EXPECT_EQ(program->camera().eye.z, camera.eye.z);
  EXPECT_EQ(program->settings().shading, Shading::kSmooth);
  EXPECT_EQ(program->settings().colours, SurfaceColours::kHeight);
  EXPECT_TRUE(ticked("&Terrain/Shading/Smooth"));
  EXPECT_TRUE(ticked("&Terrain/Colours/Height"));
  EXPECT_TRUE(alerts.empty());
}

// Saving under a name taken replaces that view; the views of another height
// file are neither listed nor lost.
TEST_F(SavedViews, ANameTakenIsReplacedAndOtherFilesKeepTheirViews) {
  pick("&View/Save view...");
  const std::string other = folder.path("other.tif");
  std::unique_ptr<Image> heights = generateHeights(50, 40, 3);
  ASSERT_TRUE(writeImage(other.c_str(), *heights));
  program->replaceGrid(readHeights(other.c_str()), nullptr, other);
  EXPECT_TRUE(program->listedViews().empty());
  const Fl_Menu_Item* ridge = program->menuBar->find_item("&View/Views/ridge");
  EXPECT_TRUE(!ridge || !ridge->visible());
  name = "  dusk  ";
  pick("&View/Save view...");
  ASSERT_EQ(program->listedViews().size(), 1u);
  EXPECT_EQ(program->listedViews()[0].name, "dusk");

  program->replaceGrid(readHeights(heightFile.c_str()), nullptr, heightFile);
  ASSERT_EQ(program->listedViews().size(), 1u);
  press(FL_Up);
  name = "ridge";
  pick("&View/Save view...");
  EXPECT_EQ(status(), "View replaced: ridge");
  ASSERT_EQ(program->listedViews().size(), 1u);
  EXPECT_EQ(program->listedViews()[0].eye.x, program->camera().eye.x);
  EXPECT_TRUE(alerts.empty());
}

// Names that cannot name a view, and a grid from no file, save nothing and
// say why in a message; Cancel saves nothing and says nothing.
TEST_F(SavedViews, WhatCannotBeSavedIsSaid) {
  for (const char* bad : {"", "   ", "tab\there", "\xff"}) {
    name = bad;
    alerts.clear();
    pick("&View/Save view...");
    ASSERT_EQ(alerts.size(), 1u) << bad;
    EXPECT_EQ(alerts[0].rfind("Could not save the view: the name ", 0), 0u) << alerts[0];
  }
  EXPECT_TRUE(program->listedViews().empty());
  EXPECT_FALSE(std::ifstream(folder.path("cfg/terrain/views")).good());
  alerts.clear();
  setTextInput([](const char*, const char*) -> const char* { return nullptr; });
  pick("&View/Save view...");
  EXPECT_TRUE(alerts.empty());
  useGeneratedGrid(40, 30, 2);
  name = "ridge";
  setTextInput([this](const char*, const char*) { return name.c_str(); });
  pick("&View/Save view...");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("no path"), std::string::npos) << alerts[0];
  const Fl_Menu_Item* none = program->menuBar->find_item("&View/Views/No saved views");
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->active());
  EXPECT_TRUE(none->visible());
}

}  // namespace
