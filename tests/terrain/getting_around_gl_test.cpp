#include <gtest/gtest.h>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Output.H>

#include <string>

#include "terrain/gen/procedural_terrain.h"
#include "terrain/view/navigation.h"
#include "terrain_view_test.h"

namespace {

class GettingAround : public TerrainViewTest {
 protected:
  // A key as the view hands it on: its code and, for printable keys, its
  // text.
  bool press(int key, const char* text = "") {
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::string(text).size());
    return program->keyPress(key);
  }
};

// + (typed or on the keypad) doubles every move, - halves it, Home goes
// back to the start camera with the step in force, and a new grid keeps
// it as a share of its own spacing.
TEST_F(GettingAround, PlusMinusAndHomeChangeTheStepAndGoBackToTheStart) {
  useGrid(generateHeights(97, 81, 5), nullptr);
  program->setKeepAboveGround(false);
  const TerrainCamera start = program->camera();
  const double s = program->grid().spacing();
  EXPECT_TRUE(press('=', "+"));
  EXPECT_TRUE(press(FL_KP + '+'));
  EXPECT_EQ(program->camera().step, 4 * s);
  EXPECT_EQ(std::string(program->statusLine->value()), "Step: 4 grid spacings");
  EXPECT_TRUE(press('-', "-"));
  EXPECT_EQ(program->camera().step, 2 * s);
  TerrainCamera want = program->camera();
  press(FL_Up);
  navigate(want, kKeyUp, false);
  EXPECT_EQ(program->camera().eye.x, want.eye.x);
  EXPECT_EQ(program->camera().eye.x - start.eye.x, 2 * s * start.dir.x);
  press(FL_Left);
  EXPECT_TRUE(press(FL_Home));
  for (const auto& [a, b] : {std::pair{program->camera().eye, start.eye}, std::pair{program->camera().dir, start.dir},
                             std::pair{program->camera().up, start.up}}) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
  }
  EXPECT_EQ(program->camera().step, 2 * s);
  useGrid(generateHeights(193, 81, 5), nullptr);
  EXPECT_EQ(program->camera().step, 2 * program->grid().spacing());
  press(FL_KP + '-');
  program->setKeepAboveGround(true);
}

}  // namespace
