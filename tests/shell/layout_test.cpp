/*
 * Checks where the shell places its window, menu bar, view and status line, first as init computes
 * them and then as they stand once X has shown or resized the window. The first test pins the
 * layout constants, and later ones build their expected boxes from them. Tests that read size
 * hints or the GL viewport show the window and run the event loop first, because neither exists
 * before that. A program subclass with strips of known height covers the two control hooks.
 */
#include <cstdio>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>

#include "shell/gl_view.h"
#include "shell/window_layout.h"
#include "shell_fixture.h"

// After the test framework: the X headers define names it uses.
#include <FL/x.H>
#include <X11/Xutil.h>

namespace {

// Has the order of FLTK's own geometry calls. A child's x and y count from the window's corner,
// the window's own from the screen's.
struct Box {
  int x, y, w, h;
};

Box boxOf(const Fl_Widget* widget) { return {widget->x(), widget->y(), widget->w(), widget->h()}; }

// The four checks are non-fatal, so one wrong box reports each side that is off, with the widget's
// name.
void expectBox(const Fl_Widget* widget, Box expected, const char* what) {
  const Box actual = boxOf(widget);
  EXPECT_EQ(actual.x, expected.x) << what;
  EXPECT_EQ(actual.y, expected.y) << what;
  EXPECT_EQ(actual.w, expected.w) << what;
  EXPECT_EQ(actual.h, expected.h) << what;
}

// Puts a strip of the given height from y down and moves y below it.
class ControlsProgram : public RecordingProgram {
 public:
  ControlsProgram(int above, int below) : above_(above), below_(below) {}
  void addControlsAbove(int& y, int margin) override {
    // Keeps the view pointer as it stood during the hook, which tells whether the view had been
    // built by then.
    viewWhileAbove = view;
    // Nothing adds the box by hand: FLTK puts a new widget into the current group, so the hook has
    // to run while the window is still open for children.
    aboveBox = new Fl_Box(margin, y, 100, above_);
    y += above_;
  }
  void addControlsBelow(int& y, int margin) override {
    belowBox = new Fl_Box(margin, y, 100, below_);
    y += below_;
  }
  // Starts as a non-null marker, never followed, so a hook that did not run cannot pass for one
  // that saw a null view.
  GlView* viewWhileAbove = reinterpret_cast<GlView*>(1);
  Fl_Box* aboveBox = nullptr;
  Fl_Box* belowBox = nullptr;

 private:
  int above_;
  int below_;
};

}  // namespace

TEST(ShellLayout, MarginsAndStripsHaveTheirSizes) {
  EXPECT_EQ(kWindowMargin, 5);
  EXPECT_EQ(kMenuBarHeight, 30);
  EXPECT_EQ(kStatusLineHeight, 25);
  EXPECT_EQ(kWindowExtraWidth, 10);
  // 70 is the menu bar's 30, the status line's 25 and three margins of 5: above the view, below it
  // and under the status line.
  EXPECT_EQ(kWindowExtraHeight, 70);
}

TEST_F(ShellTest, DefaultHooksLayOutWindowAroundView) {
  program.init(0, nullptr, nullptr, 640, 480);
  const int width = 640 + kWindowExtraWidth;
  // The window's own x and y are handed back as expected values, so only its size is checked here.
  expectBox(program.window, {program.window->x(), program.window->y(), width, 480 + kWindowExtraHeight}, "window");
  expectBox(program.menuBar, {0, 0, width, kMenuBarHeight}, "menu bar");
  expectBox(program.view, {kWindowMargin, kMenuBarHeight + kWindowMargin, 640, 480}, "view");
  // For 480 rows the line starts at 30 + 10 + 480 = 520 and ends at 545, one margin above the
  // window's bottom at 550.
  expectBox(program.statusLine, {kWindowMargin, kMenuBarHeight + 2 * kWindowMargin + 480, 640, kStatusLineHeight},
            "status line");
  EXPECT_EQ(program.extraWidth, kWindowExtraWidth);
  EXPECT_EQ(program.extraHeight, kWindowExtraHeight);
  // FLTK gives a window's size change to its resizable widget, so this is what keeps the bars at
  // their heights.
  EXPECT_EQ(program.window->resizable(), program.view);
  EXPECT_EQ(program.window->box(), FL_UP_BOX);
  EXPECT_EQ(program.view->box(), FL_DOWN_FRAME);
  EXPECT_EQ(program.statusLine->color(), 48u);
  EXPECT_EQ(program.statusLine->labeltype(), FL_NO_LABEL);
  EXPECT_STREQ(program.statusLine->value(), "");
  EXPECT_EQ(program.view->program, &program);
  EXPECT_STREQ(program.window->label(), "Graphics Program");
  EXPECT_FALSE(program.window->shown());
  // The three widgets are the window's children, in this order.
  ASSERT_EQ(program.window->children(), 3);
  // The count is asserted first because child() does not check its index.
  EXPECT_EQ(program.window->child(0), program.menuBar);
  EXPECT_EQ(program.window->child(1), program.view);
  EXPECT_EQ(program.window->child(2), program.statusLine);
}

TEST_F(ShellTest, OtherViewSizesKeepTheMargins) {
  program.init(0, nullptr, nullptr, 321, 240);
  expectBox(program.window,
            {program.window->x(), program.window->y(), 321 + kWindowExtraWidth, 240 + kWindowExtraHeight}, "window");
  expectBox(program.statusLine, {kWindowMargin, kMenuBarHeight + 2 * kWindowMargin + 240, 321, kStatusLineHeight},
            "status line");
}

TEST(ShellLayout, ControlHooksMoveWhatFollows) {
  ControlsProgram program(40, 15);
  program.init(0, nullptr, nullptr, 640, 480);
  EXPECT_EQ(program.viewWhileAbove, nullptr) << "the view exists only after the controls above";
  // With strips of 40 and 15 the view starts at 75 and ends at 555. The lower strip follows
  // without a margin up to 570, the status line runs from 575 to 600, and the window is 605 high.
  const int viewTop = kMenuBarHeight + 40 + kWindowMargin;
  expectBox(program.aboveBox, {kWindowMargin, kMenuBarHeight, 100, 40}, "controls above");
  expectBox(program.view, {kWindowMargin, viewTop, 640, 480}, "view");
  expectBox(program.belowBox, {kWindowMargin, viewTop + 480, 100, 15}, "controls below");
  expectBox(program.statusLine, {kWindowMargin, viewTop + 480 + 15 + kWindowMargin, 640, kStatusLineHeight},
            "status line");
  EXPECT_EQ(program.aboveBox->parent(), program.window);
  EXPECT_EQ(program.belowBox->parent(), program.window);
  EXPECT_EQ(program.window->h(), 480 + kWindowExtraHeight + 40 + 15);
  EXPECT_EQ(program.extraWidth, kWindowExtraWidth);
  EXPECT_EQ(program.extraHeight, kWindowExtraHeight + 40 + 15);
  // There is no fixture to clean up here. Deleting the window deletes its children too, both
  // strips included.
  delete program.window;
}

TEST_F(ShellTest, ShownWindowKeepsComputedSizeAndTitle) {
  program.init(0, nullptr, nullptr, 640, 480);
  showAndWaitForFrame(program);
  EXPECT_EQ(program.window->w(), 640 + kWindowExtraWidth);
  EXPECT_EQ(program.window->h(), 480 + kWindowExtraHeight);
  EXPECT_STREQ(program.window->label(), "Graphics Program");
}

// What the window tells a window manager about the sizes it may take: at
// least the smallest view, no largest, before and after a display size.
TEST_F(ShellTest, WindowMaySizeFreelyDownToTheSmallestView) {
  program.init(0, nullptr, nullptr, 640, 480);
  showAndWaitForFrame(program);
  // The first pass reads the hints for the initial size, the second those left by resizeView at
  // the end of the first.
  for (int pass = 0; pass < 2; ++pass) {
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(fl_display, fl_xid(program.window), &hints, &supplied), 0);
    ASSERT_NE(hints.flags & PMinSize, 0) << "pass " << pass;
    EXPECT_EQ(hints.min_width, kSmallestViewWidth + kWindowExtraWidth) << "pass " << pass;
    EXPECT_EQ(hints.min_height, kSmallestViewHeight + kWindowExtraHeight) << "pass " << pass;
    // A field of the hints counts only when its flag is set, so a missing PMaxSize means no upper
    // limit whatever max_width holds.
    EXPECT_EQ(hints.flags & PMaxSize, 0) << "pass " << pass << ": largest " << hints.max_width << " x "
                                         << hints.max_height;
    program.resizeView(1024, 768);
    Fl::flush();
  }
}

// The window system grows the window, as a user dragging its corner does.
TEST_F(ShellTest, GrowingTheWindowGrowsOnlyTheView) {
  program.init(0, nullptr, nullptr, 640, 480);
  showAndWaitForFrame(program);
  const int initGLBefore = program.initGLCount;
  // Needs xdotool on the path. 750 x 600 less the extra 10 x 70 leaves a view of 740 x 530.
  const std::string command = "xdotool windowsize " + std::to_string(fl_xid(program.window)) + " 750 600";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(pumpUntil([&] { return program.window->w() == 750 && program.window->h() == 600; }));
  // The toolkit's sizes change before the view is redrawn; a further initGL call shows that
  // drawing has caught up.
  ASSERT_TRUE(pumpUntil([&] { return program.initGLCount > initGLBefore; }));
  expectBox(program.menuBar, {0, 0, 750, 30}, "menu bar");
  expectBox(program.view, {5, 35, 740, 530}, "view");
  expectBox(program.statusLine, {5, 570, 740, 25}, "status line");
  EXPECT_EQ(program.window->w() - program.view->w(), program.extraWidth);
  EXPECT_EQ(program.window->h() - program.view->h(), program.extraHeight);
  EXPECT_EQ(program.viewport[2], 740);
  EXPECT_EQ(program.viewport[3], 530);
}
