#include <gtest/gtest.h>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>

#include <memory>
#include <string>
#include <vector>

#include "terrain/lod/moving_detail.h"
#include "terrain/render/lod_renderer.h"
#include "terrain_view_test.h"

namespace {

// Flies with level of detail through a renderer of the test's, whose
// triangle budget the test sets; the program's own comes back after.
class MovingDetailGL : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    ASSERT_TRUE(useGeneratedGrid(129, 129, 5));
    auto lod = std::make_unique<LodRenderer>(program->exactRenderer());
    this->lod = lod.get();
    own = program->useMovingRenderer(std::move(lod));
    program->setLevelOfDetail(true);
  }
  void TearDown() override {
    if (program) {
      program->menuBar->picked(item("Normal"));
      program->useMovingRenderer(std::move(own));
      program->setLevelOfDetail(false);
    }
    TerrainViewTest::TearDown();
  }
  const Fl_Menu_Item* item(const char* label) {
    return program->menuBar->find_item((std::string("&Terrain/Detail while moving/") + label).c_str());
  }
  std::vector<bool> ticks() {
    std::vector<bool> out;
    for (const MovingDetailChoice& choice : kMovingDetails) out.push_back(item(choice.label)->value() != 0);
    return out;
  }
  std::string status() const { return program->statusLine->value() ? program->statusLine->value() : ""; }

  LodRenderer* lod = nullptr;
  std::unique_ptr<TerrainRenderer> own;
};

// Radio items, Normal ticked at start; each picked sets the screen error of
// the moving frames that follow.
TEST_F(MovingDetailGL, ItemsSetTheToleranceOfTheMovingFrames) {
  for (const MovingDetailChoice& choice : kMovingDetails) {
    ASSERT_NE(item(choice.label), nullptr) << choice.label;
    EXPECT_TRUE(item(choice.label)->flags & FL_MENU_RADIO) << choice.label;
  }
  EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
  const struct {
    const char* label;
    double tolerance;
    std::vector<bool> ticked;
  } cases[] = {{"Fast", 2.0, {false, false, true}}, {"Fine", 0.5, {true, false, false}},
               {"Normal", 1.0, {false, true, false}}};
  for (const auto& c : cases) {
    program->menuBar->picked(item(c.label));
    EXPECT_EQ(ticks(), c.ticked) << c.label;
    EXPECT_EQ(program->settings().movingTolerance, c.tolerance) << c.label;
    drawFrame();
    EXPECT_EQ(lod->tolerance(), c.tolerance) << c.label;
    EXPECT_EQ(lod->lastChoice().tolerance, c.tolerance) << c.label;
  }
}

// The status line says so while the budget holds the detail back, and only
// then.
TEST_F(MovingDetailGL, StatusLineSaysWhenTheBudgetHoldsDetailBack) {
  drawFrame();
  EXPECT_FALSE(lod->detailReduced());
  EXPECT_NE(status(), "Detail reduced while moving");
  lod->setTriangleBudget(1);
  drawFrame();
  EXPECT_TRUE(lod->detailReduced());
  EXPECT_EQ(status(), "Detail reduced while moving");
  EXPECT_GT(lod->lastChoice().tolerance, 1.0);
}

}  // namespace
