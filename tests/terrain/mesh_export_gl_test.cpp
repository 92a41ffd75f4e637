#include <gtest/gtest.h>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>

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
    return alerts;
  }
  std::string asked;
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

}  // namespace
