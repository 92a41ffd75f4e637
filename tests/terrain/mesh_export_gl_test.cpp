#include <gtest/gtest.h>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "shell/dialogs.h"
#include "temp_folder.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain_view_test.h"

namespace {

// File > Export mesh... through the shell's dialogs, answered here.
class MeshExportItem : public TerrainViewTest {
 protected:
  void TearDown() override {
    setFileChooser(nullptr);
    setTextInput(nullptr);
    setAlert(nullptr);
    TerrainViewTest::TearDown();
  }

  // Picks the item with the chooser answering `answer` (null: Cancel) and
  // the height error's dialog `error`; the alerts shown.
  std::vector<std::string> pick(const char* answer, const char* error = "") {
    setFileChooser([answer](const char*, const char*, const char*) { return answer; });
    setTextInput([this, error](const char* label, const char*) {
      asked = label;
      return error;
    });
    std::vector<std::string> alerts;
    setAlert([&alerts](const char* message) { alerts.push_back(message); });
    const Fl_Menu_Item* item = program->menuBar->find_item("&File/Export mesh...");
    EXPECT_NE(item, nullptr);
    if (item) program->menuBar->picked(item);
    if (wait) waitForExport();
    return alerts;
  }
  // Runs the event loop until the export's outcome is told.
  void waitForExport() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (program->exportingMesh() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.01);
    EXPECT_FALSE(program->exportingMesh());
  }
  std::string asked;
  bool wait = true;
};

// The item sits in the File menu before Exit.
TEST_F(MeshExportItem, StandsBeforeExit) {
  const int item = program->menuBar->find_index("&File/Export mesh...");
  EXPECT_GT(item, program->menuBar->find_index("&File/Sna&pshot to"));
  EXPECT_EQ(item + 1, program->menuBar->find_index("&File/E&xit"));
}

// The file chosen is written, whole or simplified to the error given, and
// the status line says so; a folder that is missing or an error that is no
// number is told in an alert and nothing is written; Cancel in either
// dialog writes nothing.
TEST_F(MeshExportItem, WritesTheChosenFileOrSaysWhyNot) {
  useGrid(generateHeights(33, 17, 4), nullptr);
  TempFolder folder;
  const std::string good = folder.path("view.glb"), bad = folder.path("missing/view.glb");
  const std::string simple = folder.path("simple.stl");
  EXPECT_TRUE(pick(simple.c_str(), "400").empty());
  EXPECT_EQ(asked, "Largest height error in grid units (empty: every grid point):");
  const std::string said = program->statusLine->value();
  EXPECT_EQ(said.rfind("Wrote " + simple + ": ", 0), 0u) << said;
  EXPECT_LT(std::stoi(said.substr(said.rfind(": ") + 2)), 561) << said;
  EXPECT_EQ(pick(good.c_str(), "ten"), std::vector<std::string>{"The height error must be a number of 0 or more."});
  EXPECT_TRUE(pick(good.c_str(), nullptr).empty());
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"simple.stl"});
  EXPECT_TRUE(pick(good.c_str()).empty());
  std::ifstream in(good, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "glTF");
  EXPECT_EQ(std::string(program->statusLine->value()), "Wrote " + good + ": 561 vertices, 1024 triangles");

  EXPECT_EQ(pick(bad.c_str()),
            std::vector<std::string>{"Could not export the mesh to \"" + bad + "\": No such file or directory."});
  EXPECT_TRUE(pick(nullptr).empty());
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"simple.stl", "view.glb"}));
}

// The export runs on a worker: while it does, the progress bar shows it,
// keys still move the camera, a second export and a change of the scale
// are refused, and the file comes once it is written.
TEST_F(MeshExportItem, TheWindowAnswersWhileTheMeshIsWritten) {
  useGrid(generateHeights(257, 257, 4), nullptr);
  TempFolder folder;
  const std::string path = folder.path("big.obj");
  wait = false;
  EXPECT_TRUE(pick(path.c_str()).empty());
  ASSERT_TRUE(program->exportingMesh());
  ASSERT_NE(program->progressBar(), nullptr);
  EXPECT_TRUE(program->progressBar()->visible());
  EXPECT_EQ(std::string(program->progressBar()->label()).rfind("Exporting the mesh", 0), 0u);

  const TerrainCamera before = program->camera();
  EXPECT_TRUE(program->keyPress(FL_Up));
  const Vec3 moved = program->camera().eye - before.eye;
  EXPECT_GT(dot(moved, moved), 0.0);
  const std::string refusal = "The mesh is still being exported to \"" + path + "\"; wait until it is written.";
  EXPECT_EQ(pick(folder.path("second.glb").c_str()), std::vector<std::string>{refusal});
  program->menuBar->picked(program->menuBar->find_item("&Terrain/Vertical scale/2\u00d7"));
  EXPECT_EQ(program->settings().verticalScale, 1.0);
  EXPECT_TRUE(program->menuBar->find_item("&Terrain/Vertical scale/1\u00d7")->value());
  EXPECT_FALSE(program->menuBar->find_item("&Terrain/Vertical scale/2\u00d7")->value());

  waitForExport();
  EXPECT_EQ(std::string(program->statusLine->value()), "Wrote " + path + ": 66049 vertices, 131072 triangles");
  EXPECT_FALSE(program->progressBar()->visible());
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"big.mtl", "big.obj"}));
  program->menuBar->picked(program->menuBar->find_item("&Terrain/Vertical scale/2\u00d7"));
  EXPECT_EQ(program->settings().verticalScale, 2.0);
  program->setVerticalScaleFactor(1.0);
}

// Ending the program (File > Exit's cleanup) while a mesh is written stops
// the export and leaves no file of it, not even a temporary one.
TEST_F(MeshExportItem, EndingTheProgramCancelsTheExport) {
  useGrid(generateHeights(513, 513, 4), nullptr);
  TempFolder folder;
  wait = false;
  EXPECT_TRUE(pick(folder.path("big.obj").c_str()).empty());
  ASSERT_TRUE(program->exportingMesh());
  program->cleanup();
  EXPECT_FALSE(program->exportingMesh());
  EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
