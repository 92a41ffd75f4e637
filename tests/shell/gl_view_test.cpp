/*
 * Checks when the view calls initGL and draw, what viewport it sets, and which pixels the default
 * drawing leaves. Most of the fixture tests call init, show the window and pump events until a
 * frame has been drawn, then read the order of calls from the recorded events. The last two tests
 * build a bare view in a window that is never shown, to look at its state without any drawing.
 */
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include "shell/clear_colour.h"
#include "shell/gl_view.h"
#include "shell_fixture.h"
#include "view_readback.h"

namespace {

using Events = std::vector<std::string>;

}  // namespace

TEST_F(ShellTest, FirstAppearanceRunsInitGLOnceThenDraw) {
  program.init(0, nullptr, nullptr, 640, 480);
  EXPECT_EQ(program.initGLCount, 0) << "nothing is drawn before the window is shown";
  showAndWaitForFrame(program);
  // At least two, because further frames may already have been drawn by now.
  ASSERT_GE(program.events.size(), 2u);
  EXPECT_EQ(program.events[0], "initGL");
  EXPECT_EQ(program.events[1], "draw");
  EXPECT_EQ(program.initGLCount, 1);

  const int drawsBefore = program.drawCount;
  program.view->redraw();
  // redraw() only marks the view, and drawing happens while events are pumped. Waiting after each
  // request keeps the two from merging into one draw.
  ASSERT_TRUE(pumpUntil([&] { return program.drawCount > drawsBefore; }));
  program.view->redraw();
  ASSERT_TRUE(pumpUntil([&] { return program.drawCount > drawsBefore + 1; }));
  EXPECT_EQ(program.initGLCount, 1) << "later redraws call only draw";
}

TEST_F(ShellTest, FirstFrameViewportCoversTheView) {
  program.init(0, nullptr, nullptr, 640, 480);
  showAndWaitForFrame(program);
  EXPECT_EQ(program.viewport[0], 0);
  EXPECT_EQ(program.viewport[1], 0);
  EXPECT_EQ(program.viewport[2], 640);
  EXPECT_EQ(program.viewport[3], 480);
}

TEST_F(ShellTest, ResizeWhileShownSetsViewportAndRunsInitGLAgain) {
  program.init(0, nullptr, nullptr, 640, 480);
  showAndWaitForFrame(program);
  // Remembers where the log stood, so that only calls made after the resize are compared.
  const size_t before = program.events.size();
  program.resizeView(400, 300);
  EXPECT_EQ(program.view->w(), 400);
  EXPECT_EQ(program.view->h(), 300);
  EXPECT_FALSE(program.view->valid());
  ASSERT_TRUE(pumpUntil([&] { return program.events.size() >= before + 2; }));
  EXPECT_EQ(Events(program.events.begin() + before, program.events.begin() + before + 2),
            (Events{"initGL", "draw"}));
  EXPECT_EQ(program.viewport[2], 400);
  EXPECT_EQ(program.viewport[3], 300);
  EXPECT_EQ(program.initGLCount, 2);
}

TEST_F(ShellTest, ResizeBeforeShownLeavesGLAlone) {
  program.init(0, nullptr, nullptr, 640, 480);
  // The view has no GL context yet, so the new size may only be stored; the first frame then picks
  // it up as its viewport.
  program.resizeView(320, 240);
  EXPECT_EQ(program.view->w(), 320);
  EXPECT_EQ(program.initGLCount, 0);
  showAndWaitForFrame(program);
  EXPECT_EQ(program.initGLCount, 1);
  EXPECT_EQ(program.viewport[2], 320);
  EXPECT_EQ(program.viewport[3], 240);
}

// Light grey (0.65) everywhere but a one-pixel black cross through the centre.
TEST_F(ShellTest, DefaultPictureIsBlackCrossOnGrey) {
  GraphicsProgram plain;  // no hook overridden
  plain.init(0, nullptr, nullptr, 640, 480);
  plain.window->show();
  ASSERT_TRUE(pumpUntil([&] { return plain.view->shown() && plain.view->valid(); }));
  const int w = 640, h = 480;
  const Frame frame = drawAndReadBack(*plain.view);
  const int grey = kClearGreyByte;
  auto at = [&](int x, int y, int k) { return static_cast<int>(frame.at(x, y)[k]); };
  auto isBlack = [&](int x, int y) { return at(x, y, 0) == 0 && at(x, y, 1) == 0 && at(x, y, 2) == 0; };
  // 0.65 of 255 is 165.75, which may be stored as 165 or 166, so each channel may differ by one.
  auto isGrey = [&](int x, int y) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(at(x, y, k) - grey) > 1) return false;
    return true;
  };
  // One row next to the middle is black across, one column next to it is black down.
  int blackRow = -1, blackColumn = -1;
  // With 480 rows the centre lies on the edge between rows 239 and 240, and the line may fall on
  // either. The same holds for columns 319 and 320.
  for (int y : {h / 2 - 1, h / 2}) {
    bool all = true;
    for (int x = 0; x < w; ++x) all = all && isBlack(x, y);
    if (all) blackRow = y;
  }
  for (int x : {w / 2 - 1, w / 2}) {
    bool all = true;
    for (int y = 0; y < h; ++y) all = all && isBlack(x, y);
    if (all) blackColumn = x;
  }
  ASSERT_NE(blackRow, -1);
  ASSERT_NE(blackColumn, -1);
  // Counts bad pixels and reports once, instead of one failure for each of up to 307200 pixels.
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (y != blackRow && x != blackColumn && !isGrey(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0) << "pixels off the cross that are not grey " << grey;
  // Deleting the window also deletes the view, since an FLTK group owns its children.
  delete plain.window;
}

TEST(ShellGlView, SecondSetProgramIsIgnored) {
  Fl_Window window(100, 100);
  GlView view(0, 0, 100, 100);
  // Closes the group, so that widgets made later do not become children of this window.
  window.end();
  EXPECT_EQ(view.program, nullptr);
  EXPECT_EQ(view.lastPosition.x, -1);
  EXPECT_EQ(view.lastPosition.y, -1);
  RecordingProgram first;
  RecordingProgram second;
  view.setProgram(&first);
  view.setProgram(&second);
  EXPECT_EQ(view.program, &first);
  // A group deletes the children it still holds, and this view lives on the stack, so it is taken
  // out first.
  window.remove(view);
}

TEST(ShellGlView, KeepsTheToolkitsDefaultMode) {
  Fl_Window window(100, 100);
  GlView view(0, 0, 100, 100);
  window.end();
  EXPECT_EQ(view.mode(), static_cast<Fl_Mode>(FL_RGB | FL_DOUBLE | FL_DEPTH));
  window.remove(view);
}
