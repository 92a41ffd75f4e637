/*
 * Picks menu items through the toolkit on a shown program, then compares the program's fields,
 * widget sizes and pending damage with the expected outcome. The MenuTest cases work in the test
 * process on a 640 x 480 view that has drawn its first frame. Commands that end the process run in
 * a death test's child, where the exit code and the exact stderr lines tell how it ended.
 */
#include <cstdio>
#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "shell/default_menu.h"
#include "shell/gl_view.h"
#include "shell/window_layout.h"
#include "shell_fixture.h"

namespace {

class MenuTest : public ShellTest {
 protected:
  void SetUp() override {
    program.init(0, nullptr, nullptr, 640, 480);
    showAndWaitForFrame(program);
  }
  const Fl_Menu_Item* item(const char* path) {
    const Fl_Menu_Item* found = program.menuBar->find_item(path);
    EXPECT_NE(found, nullptr) << path;
    return found;
  }
  void pick(const char* path) {
    const Fl_Menu_Item* found = item(path);
    if (found) program.menuBar->picked(found);
  }
};

// A program whose cleanup and end the exit tests can see on stderr.
class ExitProgram : public RecordingProgram {
 public:
  ~ExitProgram() { std::fprintf(stderr, "destroyed\n"); }
  void cleanup() override {
    ++cleanupCount;
    std::fprintf(stderr, "cleanup %d\n", cleanupCount);
  }
};

// Builds a shown window for a child process, then runs what is to end it.
template <typename Action>
void runUntilExit(Action action) {
  // Static, so that std::exit() destroys it and prints "destroyed"; exit() doesn't unwind the
  // stack, so an automatic object would be skipped.
  static ExitProgram program;
  program.init(0, nullptr, nullptr, 320, 240);
  program.window->show();
  pumpUntil([&] { return program.drawCount > 0; });
  action(program);
  std::fprintf(stderr, "still running\n");
  // Reached when the action returned. _Exit() skips static destructors, so the child ends with
  // code 3 and no "destroyed" line.
  std::_Exit(3);
}

}  // namespace

TEST_F(MenuTest, DisplaySizesGiveExactViews) {
  const struct {
    const char* path;
    int width, height;
  } sizes[] = {
      {"&View/Display &size/&320x240", 320, 240},
      {"&View/Display &size/&640x480", 640, 480},
      {"&View/Display &size/&800x600", 800, 600},
      {"&View/Display &size/&1024x768", 1024, 768},
  };
  for (const auto& size : sizes) {
    const int initGLBefore = program.initGLCount;
    pick(size.path);
    EXPECT_EQ(program.view->w(), size.width) << size.path;
    EXPECT_EQ(program.view->h(), size.height) << size.path;
    EXPECT_EQ(program.window->w(), size.width + kWindowExtraWidth) << size.path;
    EXPECT_EQ(program.window->h(), size.height + kWindowExtraHeight) << size.path;
    // The viewport is what the last draw found, so it lags behind the widget's size until another
    // frame is drawn. After a time-out the expectations below report the numbers.
    pumpUntil([&] { return program.viewport[2] == size.width && program.viewport[3] == size.height; });
    EXPECT_EQ(program.viewport[2], size.width) << size.path;
    EXPECT_EQ(program.viewport[3], size.height) << size.path;
    if (size.width != 640) {
      EXPECT_GT(program.initGLCount, initGLBefore) << size.path;
    }
  }
}

TEST_F(MenuTest, DisplaySizeAlreadyShownStillRedrawsTheWindow) {
  // Clears the damage left over from showing the window, so that damage found after the pick comes
  // from the pick, although no size changed.
  Fl::flush();
  ASSERT_EQ(program.window->damage(), 0);
  pick("&View/Display &size/&640x480");
  EXPECT_EQ(program.view->w(), 640);
  EXPECT_EQ(program.window->w(), 640 + kWindowExtraWidth);
  EXPECT_NE(program.window->damage(), 0);
}

TEST_F(MenuTest, DisplaySizeWithoutResizableWidgetDoesNothing) {
  program.window->resizable(nullptr);
  pick("&View/Display &size/&1024x768");
  EXPECT_EQ(program.window->w(), 640 + kWindowExtraWidth);
  EXPECT_EQ(program.window->h(), 480 + kWindowExtraHeight);
}

TEST_F(MenuTest, ToggleStartsTickedExactlyWhenTheBoolIsTrue) {
  bool on = true;
  bool off = false;
  const int onIndex = program.addToggle("&Extra/On", 0, &on);
  const int offIndex = program.addToggle("&Extra/Off", FL_CTRL + 'o', &off, FL_MENU_DIVIDER);
  // Looked up after both calls: adding an item can reallocate the menu array and leave a pointer
  // taken earlier dangling.
  const Fl_Menu_Item* onItem = program.menuBar->menu() + onIndex;
  const Fl_Menu_Item* offItem = program.menuBar->menu() + offIndex;
  EXPECT_STREQ(onItem->label(), "On");
  EXPECT_STREQ(offItem->label(), "Off");
  EXPECT_NE(onItem->value(), 0);
  EXPECT_EQ(offItem->value(), 0);
  EXPECT_TRUE(onItem->checkbox());
  EXPECT_EQ(offItem->shortcut(), FL_CTRL + 'o');
  EXPECT_NE(offItem->flags & FL_MENU_DIVIDER, 0);
  EXPECT_EQ(onItem->user_data(), &on);
  // Added after View; the static table is not touched.
  std::vector<std::string> top;
  for (const Fl_Menu_Item* m = program.menuBar->menu(); m && m->label(); m = m->next()) top.push_back(m->label());
  EXPECT_EQ(top, (std::vector<std::string>{"&File", "&View", "&Extra"}));
  EXPECT_EQ(defaultMenu[kDefaultMenuEntries - 2].text, nullptr);
  EXPECT_EQ(defaultMenu[kDefaultMenuEntries - 1].text, nullptr);
}

TEST_F(MenuTest, PickingAToggleFlipsBoolAndTickTogetherAndRedraws) {
  bool flag = true;
  program.addToggle("&Extra/Flag", 0, &flag);
  for (bool expected : {false, true, false}) {
    // Starting from true, three picks give false, true, false. Flushing in each round keeps one
    // pick's redraw from hiding a missing one in the next.
    Fl::flush();
    ASSERT_EQ(program.view->damage(), 0);
    // The toolkit flips the tick of a toggle it picks, then calls back.
    const Fl_Menu_Item* item = program.menuBar->find_item("&Extra/Flag");
    ASSERT_NE(item, nullptr);
    program.menuBar->picked(item);
    EXPECT_EQ(flag, expected);
    EXPECT_EQ(item->value() != 0, expected);
    EXPECT_NE(program.view->damage(), 0);
  }
}

TEST_F(MenuTest, NewDoesNothing) {
  const int w = program.window->w();
  pick("&File/&New");
  EXPECT_EQ(program.cleanupCount, 0);
  EXPECT_EQ(program.window->w(), w);
  EXPECT_EQ(program.animationRate, 0.0f);
}

using MenuExitDeathTest = ::testing::Test;

TEST(MenuExitDeathTest, ExitCallsCleanupThenEndsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchors make the pattern cover all of stderr: one cleanup, then the static destructor,
  // with no second cleanup and no "still running".
  EXPECT_EXIT(runUntilExit([](ExitProgram& p) { p.menuBar->picked(p.menuBar->find_item("&File/E&xit")); }),
              ::testing::ExitedWithCode(0), "^cleanup 1\ndestroyed\n$");
}

TEST(MenuExitDeathTest, ControlQNotTakenByKeyPressExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runUntilExit([](ExitProgram& p) {
                // Keys go to the focused widget first. keyResult keeps its default false, so the
                // key is declined there and goes on to the menu's shortcuts.
                Fl::handle(FL_FOCUS, p.window);
                sendKey(p.window, 'q', FL_CTRL);
              }),
              ::testing::ExitedWithCode(0), "^cleanup 1\ndestroyed\n$");
}

// Hiding the last window makes the event loop return. The child turns a status of 0 into exit code
// 5, so an exit through the menu command, which gives 0, can't pass for a normal return.
TEST(MenuExitDeathTest, ClosingTheWindowEndsRunWithoutCleanup) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static ExitProgram program;
        program.init(0, nullptr, nullptr, 320, 240);
        Fl::add_timeout(0.2, [](void*) { theProgram->window->hide(); });
        const int status = program.run();
        std::fprintf(stderr, "run gave %d\n", status);
        std::exit(status == 0 ? 5 : 6);
      },
      ::testing::ExitedWithCode(5), "^run gave 0\ndestroyed\n$");
}
