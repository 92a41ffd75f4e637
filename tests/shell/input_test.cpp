/*
 * Sends mouse, wheel, focus and key events to the view and checks which hooks run, with what
 * positions and button numbers, and who gets an event the program refuses. Most tests go through
 * the toolkit's dispatch with a shown window; some call the view's handle directly to reach states
 * that dispatch would not produce, and one drives a real X pointer and keyboard. The recording
 * program logs its calls, and its result fields decide what the hooks answer. FLTK keeps event
 * data and focus in globals, so tests set what they depend on.
 */
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <iterator>
#include <string>

#include "shell/gl_view.h"
#include "shell_fixture.h"

// After the test framework: the X headers define names it uses.
#include <FL/x.H>

namespace {

// Positions are given in view pixels; the view stands at (5, 35).
constexpr int kViewX = 5;
constexpr int kViewY = 35;

class InputTest : public ShellTest {
 protected:
  // Showing the window and waiting for a frame comes first, because focus and event dispatch work
  // on shown windows.
  void SetUp() override {
    program.init(0, nullptr, nullptr, 640, 480);
    showAndWaitForFrame(program);
  }
  // Turns view pixels into window pixels: (10, 20) in the view is sent as (15, 55).
  void mouse(int event, int x, int y, int state, int button) {
    sendMouse(program.window, event, x + kViewX, y + kViewY, state, button);
  }
  // Whether the view has asked for a redraw since the last flush.
  bool redrawAsked() const { return program.view->damage() != 0; }
};

}  // namespace

// A press stores its position, and a drag reports the stored position before replacing it. So the
// drag to (15, 22) gets (10, 20) as its last position, and the drag to (30, 40) gets (15, 22).
TEST_F(InputTest, PressThenDragsReportPositionsLastAndButton) {
  EXPECT_EQ(program.view->lastPosition.x, -1);
  EXPECT_EQ(program.view->lastPosition.y, -1);
  mouse(FL_PUSH, 10, 20, FL_BUTTON1, FL_LEFT_MOUSE);
  mouse(FL_DRAG, 15, 22, FL_BUTTON1, FL_LEFT_MOUSE);
  mouse(FL_DRAG, 30, 40, FL_BUTTON1, FL_LEFT_MOUSE);
  mouse(FL_RELEASE, 31, 41, 0, FL_LEFT_MOUSE);
  ASSERT_EQ(program.mouseCalls.size(), 4u);
  const auto& press = program.mouseCalls[0];
  EXPECT_EQ(press.kind, "press");
  EXPECT_EQ(press.position.x, 10);
  EXPECT_EQ(press.position.y, 20);
  EXPECT_EQ(press.button, 1);
  const auto& first = program.mouseCalls[1];
  EXPECT_EQ(first.kind, "drag");
  EXPECT_EQ(first.position.x, 15);
  EXPECT_EQ(first.position.y, 22);
  EXPECT_EQ(first.last.x, 10);
  EXPECT_EQ(first.last.y, 20);
  EXPECT_EQ(first.button, 1);
  const auto& second = program.mouseCalls[2];
  EXPECT_EQ(second.position.x, 30);
  EXPECT_EQ(second.position.y, 40);
  EXPECT_EQ(second.last.x, 15);
  EXPECT_EQ(second.last.y, 22);
  EXPECT_EQ(second.button, 1);
  const auto& release = program.mouseCalls[3];
  EXPECT_EQ(release.kind, "release");
  EXPECT_EQ(release.position.x, 31);
  EXPECT_EQ(release.position.y, 41);
  // The state holds no button on release; the toolkit names the one let go.
  EXPECT_EQ(release.button, 1);
  // A release leaves the last position where the last drag put it.
  EXPECT_EQ(program.view->lastPosition.x, 30);
  EXPECT_EQ(program.view->lastPosition.y, 40);
}

// Presses and drags are numbered by the buttons held, not by the one just pressed. Left and right
// together count as 2; otherwise the lowest held number wins, so pressing middle while left is
// down gives 1.
TEST_F(InputTest, ButtonNumbersFollowTheHeldButtons) {
  struct Case {
    int state;
    int pressed;
    int expected;
    const char* what;
  };
  const Case cases[] = {
      {FL_BUTTON1, FL_LEFT_MOUSE, 1, "left"},
      {FL_BUTTON2, FL_MIDDLE_MOUSE, 2, "middle"},
      {FL_BUTTON3, FL_RIGHT_MOUSE, 3, "right"},
      {FL_BUTTON1 | FL_BUTTON3, FL_RIGHT_MOUSE, 2, "left and right"},
      {FL_BUTTON1 | FL_BUTTON2, FL_MIDDLE_MOUSE, 1, "left and middle"},
      {FL_BUTTON2 | FL_BUTTON3, FL_RIGHT_MOUSE, 2, "middle and right"},
  };
  for (const Case& c : cases) {
    program.mouseCalls.clear();
    mouse(FL_PUSH, 50, 60, c.state, c.pressed);
    mouse(FL_DRAG, 51, 61, c.state, c.pressed);
    // The release only completes the sequence here; its number follows another rule and is checked
    // separately.
    mouse(FL_RELEASE, 51, 61, 0, c.pressed);
    ASSERT_EQ(program.mouseCalls.size(), 3u) << c.what;
    EXPECT_EQ(program.mouseCalls[0].button, c.expected) << c.what;
    EXPECT_EQ(program.mouseCalls[1].button, c.expected) << c.what;
  }
}

TEST_F(InputTest, ReleaseGivesTheButtonLetGo) {
  const struct {
    int button;
    int expected;
  } cases[] = {{FL_LEFT_MOUSE, 1}, {FL_MIDDLE_MOUSE, 2}, {FL_RIGHT_MOUSE, 3}};
  for (const auto& c : cases) {
    program.mouseCalls.clear();
    // FL_BUTTON turns a button number into its bit in the state. The release passes a state of 0,
    // so the number can only come from the event's own button.
    mouse(FL_PUSH, 5, 5, FL_BUTTON(c.button), c.button);
    mouse(FL_RELEASE, 5, 5, 0, c.button);
    ASSERT_EQ(program.mouseCalls.size(), 2u);
    EXPECT_EQ(program.mouseCalls[1].button, c.expected);
  }
}

TEST_F(InputTest, DragBeforeAnyPressGetsMinusOneLast) {
  GlView* view = program.view;
  Fl::e_x = 7;
  Fl::e_y = 8;
  Fl::e_state = FL_BUTTON1;
  // Dispatch gives drags to the widget that took the press, so a drag without one has to be handed
  // to the view directly. The coordinates are already the view's own and need no offset.
  EXPECT_EQ(view->handle(FL_DRAG), 1);
  ASSERT_EQ(program.mouseCalls.size(), 1u);
  EXPECT_EQ(program.mouseCalls[0].last.x, -1);
  EXPECT_EQ(program.mouseCalls[0].last.y, -1);
  EXPECT_EQ(view->lastPosition.x, 7);
  EXPECT_EQ(view->lastPosition.y, 8);
}

TEST_F(InputTest, RedrawOnlyWhenAHookSaysSo) {
  for (bool result : {false, true}) {
    program.mouseResult = result;
    for (int event : {FL_PUSH, FL_DRAG, FL_RELEASE}) {
      // Flushing clears the damage left by the previous event, and the assertion below confirms
      // it. Otherwise an old request could pass for one made by this hook. Press, drag and release
      // stay in this order so that the drag has a press before it.
      Fl::flush();
      ASSERT_FALSE(redrawAsked());
      mouse(event, 12, 12, event == FL_RELEASE ? 0 : FL_BUTTON1, FL_LEFT_MOUSE);
      EXPECT_EQ(redrawAsked(), result) << "event " << event << " hook result " << result;
    }
  }
}

TEST_F(InputTest, ViewTakesTheKeyboardFocus) {
  Fl::handle(FL_FOCUS, program.window);
  EXPECT_EQ(Fl::focus(), program.view);
}

TEST_F(InputTest, KeyTakenByKeyPressIsConsumedWithoutRedraw) {
  Fl::handle(FL_FOCUS, program.window);
  program.keyResult = true;
  // Clears pending damage, so that the check after the key sees only what the key caused. Unlike a
  // true result from a mouse hook, a taken key asks for no redraw by itself.
  Fl::flush();
  EXPECT_EQ(sendKey(program.window, FL_Up, 0), 1);
  EXPECT_EQ(program.keys, std::vector<int>{FL_Up});
  EXPECT_FALSE(redrawAsked());
}

TEST_F(InputTest, KeyTakenByKeyPressStopsTheMenuShortcut) {
  Fl::handle(FL_FOCUS, program.window);
  program.keyResult = true;
  // Ctrl+Q is Exit: a taken key must not reach it.
  EXPECT_EQ(sendKey(program.window, 'q', FL_CTRL), 1);
  EXPECT_EQ(program.keys, std::vector<int>{'q'});
  EXPECT_EQ(program.cleanupCount, 0);
}

// The key is offered to keyPress first and appears in its log. Once refused there, it goes on to
// the menu, whose item flips the flag, and the result is 1 because the shortcut used it.
TEST_F(InputTest, KeyRefusedGoesOnToTheMenuShortcuts) {
  Fl::handle(FL_FOCUS, program.window);
  bool ticked = false;
  program.addToggle("&Test/Flag", FL_CTRL + 'k', &ticked);
  EXPECT_EQ(sendKey(program.window, 'k', FL_CTRL), 1);
  EXPECT_EQ(program.keys, std::vector<int>{'k'});
  EXPECT_TRUE(ticked);
}

TEST_F(InputTest, ViewHoldsTheFocusOnceTheWindowShows) { EXPECT_EQ(Fl::focus(), program.view); }

TEST_F(InputTest, StatusLineNeverTakesTheFocus) {
  Fl::handle(FL_FOCUS, program.window);
  ASSERT_EQ(Fl::focus(), program.view);
  // Asking the widget to take the focus and naming it to the toolkit are separate routes, and both
  // must leave the focus on the view.
  EXPECT_EQ(program.statusLine->take_focus(), 0);
  Fl::focus(program.statusLine);
  EXPECT_EQ(Fl::focus(), program.view);
  // A click into the strip leaves the focus where it was.
  const int x = program.statusLine->x() + 10;
  const int y = program.statusLine->y() + 10;
  sendMouse(program.window, FL_PUSH, x, y, FL_BUTTON1, FL_LEFT_MOUSE);
  sendMouse(program.window, FL_RELEASE, x, y, 0, FL_LEFT_MOUSE);
  EXPECT_EQ(Fl::focus(), program.view);
  // Nor does the window hand it there when it gets the focus again.
  Fl::focus(nullptr);
  Fl::handle(FL_FOCUS, program.window);
  EXPECT_EQ(Fl::focus(), program.view);
}

// FLTK uses Tab and the arrows to move the focus when no widget takes them. The view has to
// prevent that even though keyPress refuses them, or later keys would go elsewhere.
TEST_F(InputTest, TabAndUnusedArrowsLeaveTheFocusOnTheView) {
  Fl::handle(FL_FOCUS, program.window);
  const struct {
    int key, state;
  } keys[] = {{FL_Tab, 0},          {FL_Tab, FL_SHIFT}, {FL_Left, 0}, {FL_Right, 0},
              {FL_Up, 0},           {FL_Down, 0},       {FL_Down, FL_SHIFT}, {FL_Tab, FL_CTRL}};
  for (const auto& k : keys) {
    sendKey(program.window, k.key, k.state);
    EXPECT_EQ(Fl::focus(), program.view) << "key " << k.key << " state " << k.state;
  }
  // Equal counts mean that none of the eight keys was dropped or offered twice.
  EXPECT_EQ(program.keys.size(), std::size(keys)) << "every key was offered to keyPress";
  // The next key still reaches keyPress.
  program.keys.clear();
  sendKey(program.window, FL_Up, 0);
  EXPECT_EQ(program.keys, std::vector<int>{FL_Up});
}

TEST_F(InputTest, RefusedArrowStillReachesTheMenuShortcuts) {
  Fl::handle(FL_FOCUS, program.window);
  bool ticked = false;
  program.addToggle("&Test/Flag", FL_CTRL + FL_Up, &ticked);
  // Keeping the focus from moving must not swallow the arrow: it still has to get past the view to
  // the menu, which answers with 1.
  EXPECT_EQ(sendKey(program.window, FL_Up, FL_CTRL), 1);
  EXPECT_EQ(program.keys, std::vector<int>{FL_Up});
  EXPECT_TRUE(ticked);
  EXPECT_EQ(Fl::focus(), program.view);
}

// The same presses, drags and keys as real X events from the server. Each
// step is served before the next: the toolkit folds the motion of one batch
// of events into a single move sent after it.
TEST_F(InputTest, RealPointerAndKeyEventsReachTheHooks) {
  program.keyResult = true;
  // The view has an X window of its own, so pointer positions given relative to it are already
  // view pixels.
  const std::string view = std::to_string(fl_xid(program.view));
  const std::string move = "mousemove --sync --window " + view + " ";
  // No window manager hands out the X focus: give it as one would.
  const std::string focus = "windowfocus --sync " + std::to_string(fl_xid(program.window));
  // The last positions are compared for drags only and stay 0 elsewhere. Rows without a move
  // happen where the pointer already is, at (30, 40). Pressing 1 while 3 is held reports 2, the
  // number for left with right, while the two releases report 3 and 1, the buttons let go.
  const struct {
    std::string command;
    const char* kind;
    int x, y, lastX, lastY, button;
  } steps[] = {
      {move + "10 20 mousedown 1", "press", 10, 20, 0, 0, 1},
      {move + "15 22", "drag", 15, 22, 10, 20, 1},
      {move + "30 40", "drag", 30, 40, 15, 22, 1},
      {"mouseup 1", "release", 30, 40, 0, 0, 1},
      {"mousedown 3", "press", 30, 40, 0, 0, 3},
      {"mousedown 1", "press", 30, 40, 0, 0, 2},
      {"mouseup 3", "release", 30, 40, 0, 0, 3},
      {"mouseup 1", "release", 30, 40, 0, 0, 1},
  };
  for (const auto& step : steps) {
    // Each command must add exactly one call. Waiting for the log to grow and then comparing the
    // count also catches an event that is reported twice.
    const size_t before = program.mouseCalls.size();
    ASSERT_EQ(std::system(("xdotool " + step.command).c_str()), 0) << step.command;
    ASSERT_TRUE(pumpUntil([&] { return program.mouseCalls.size() > before; })) << step.command;
    ASSERT_EQ(program.mouseCalls.size(), before + 1) << step.command;
    const auto& call = program.mouseCalls.back();
    EXPECT_EQ(call.kind, step.kind) << step.command;
    EXPECT_EQ(call.position.x, step.x) << step.command;
    EXPECT_EQ(call.position.y, step.y) << step.command;
    if (call.kind == "drag") {
      EXPECT_EQ(call.last.x, step.lastX) << step.command;
      EXPECT_EQ(call.last.y, step.lastY) << step.command;
    }
    EXPECT_EQ(call.button, step.button) << step.command;
  }
  // Focus and key go in one command, so the X focus is set before the key is sent.
  ASSERT_EQ(std::system(("xdotool " + focus + " key Up").c_str()), 0);
  ASSERT_TRUE(pumpUntil([&] { return !program.keys.empty(); }));
  EXPECT_EQ(program.keys, std::vector<int>{FL_Up});
  EXPECT_EQ(Fl::focus(), program.view);
}

namespace {

// Puts a button that takes the keyboard focus below the view.
class ButtonBelowProgram : public RecordingProgram {
 public:
  // The new button joins the group that is open at the time, which then owns it. y is passed on to
  // whatever is laid out next, so it has to grow by the button's height of 25.
  void addControlsBelow(int& y, int margin) override {
    button = new Fl_Button(margin, y, 100, 25, "Button");
    y += 25;
  }
  Fl_Button* button = nullptr;
};

// Stands apart from the shared fixture because the program itself has to be of another type, one
// with a second widget that can hold the focus.
class ControlsFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program.init(0, nullptr, nullptr, 320, 240);
    showAndWaitForFrame(program);
    Fl::handle(FL_FOCUS, program.window);
  }
  // The window takes the view and the button with it, while the program they refer to still
  // exists.
  void TearDown() override { delete program.window; }
  ButtonBelowProgram program;
};

}  // namespace

// Tab would move on to the button, and keys would then go there.
TEST_F(ControlsFocusTest, TabDoesNotMoveTheFocusToOtherControls) {
  ASSERT_EQ(Fl::focus(), program.view);
  for (int key : {FL_Tab, FL_Right, FL_Down, FL_Left, FL_Up}) {
    sendKey(program.window, key, 0);
    EXPECT_EQ(Fl::focus(), program.view) << "key " << key;
  }
}

TEST_F(ControlsFocusTest, ClickInTheViewTakesTheFocusBack) {
  // The focus has to be elsewhere first, or the click would have nothing to take back.
  ASSERT_TRUE(program.button->take_focus());
  ASSERT_EQ(Fl::focus(), program.button);
  sendMouse(program.window, FL_PUSH, program.view->x() + 20, program.view->y() + 20, FL_BUTTON1, FL_LEFT_MOUSE);
  sendMouse(program.window, FL_RELEASE, program.view->x() + 20, program.view->y() + 20, 0, FL_LEFT_MOUSE);
  EXPECT_EQ(Fl::focus(), program.view);
  // The key arriving in keyPress shows that the focus works, not only that the toolkit names the
  // view.
  sendKey(program.window, FL_Left, 0);
  EXPECT_EQ(program.keys, std::vector<int>{FL_Left});
}

TEST_F(InputTest, MovesLeavingAndTheWheelReachTheirHooks) {
  // The real pointer may have been over the window as it appeared.
  program.pointerCalls.clear();
  // The wheel amounts are globals that outlive an event, so they start from zero here and are
  // reset at the end for later tests.
  Fl::e_dx = 0;
  Fl::e_dy = 0;
  // Entering is reported as a move, which is why the first expected row is a move to (3, 4).
  mouse(FL_ENTER, 3, 4, 0, 0);
  mouse(FL_MOVE, 10, 20, 0, 0);
  mouse(FL_MOVE, 639, 479, 0, 0);
  Fl::e_dy = -1;
  // The horizontal amount is still 0, so this turn arrives as (0, -1) and the next one as (2, 3).
  mouse(FL_MOUSEWHEEL, 100, 50, 0, 0);
  Fl::e_dx = 2;
  Fl::e_dy = 3;
  mouse(FL_MOUSEWHEEL, 101, 51, 0, 0);
  mouse(FL_LEAVE, 700, 20, 0, 0);
  const struct {
    const char* kind;
    int x, y, dx, dy;
  } want[] = {{"move", 3, 4, 0, 0},       {"move", 10, 20, 0, 0},  {"move", 639, 479, 0, 0},
              {"wheel", 100, 50, 0, -1}, {"wheel", 101, 51, 2, 3}};
  // The toolkit tells the widget under the pointer of the leaving, and may
  // pass the window's own leaving on to it as well.
  ASSERT_GT(program.pointerCalls.size(), std::size(want));
  // What follows the five expected calls may only be leaving, however often it is reported.
  for (size_t k = std::size(want); k < program.pointerCalls.size(); ++k)
    EXPECT_EQ(program.pointerCalls[k].kind, "leave") << k;
  for (size_t k = 0; k < std::size(want); ++k) {
    const auto& call = program.pointerCalls[k];
    EXPECT_EQ(call.kind, want[k].kind) << k;
    EXPECT_EQ(call.position.x, want[k].x) << k;
    EXPECT_EQ(call.position.y, want[k].y) << k;
    EXPECT_EQ(call.dx, want[k].dx) << k;
    EXPECT_EQ(call.dy, want[k].dy) << k;
  }
  // None of them is a press, drag or release.
  EXPECT_TRUE(program.mouseCalls.empty());
  Fl::e_dx = 0;
  Fl::e_dy = 0;
}

TEST_F(InputTest, TheViewTakesEntryMovesAndTheWheel) {
  GlView* view = program.view;
  Fl::e_x = 5;
  Fl::e_y = 5;
  // Taking the entry is what makes the toolkit send the moves.
  EXPECT_EQ(view->handle(FL_ENTER), 1);
  EXPECT_EQ(view->handle(FL_MOVE), 1);
  EXPECT_EQ(view->handle(FL_MOUSEWHEEL), 1);
  EXPECT_EQ(Fl::belowmouse(), view);
}

TEST_F(InputTest, MovesLeavingAndTheWheelRedrawOnlyWhenTheHookSaysSo) {
  for (bool result : {false, true}) {
    program.pointerResult = result;
    // Entering comes first and leaving last, so the toolkit has the view under the pointer in
    // between. The state is 0 throughout, which keeps a move from counting as a drag.
    for (int event : {FL_ENTER, FL_MOVE, FL_MOUSEWHEEL, FL_LEAVE}) {
      Fl::flush();
      ASSERT_FALSE(redrawAsked());
      mouse(event, 12, 12, 0, 0);
      EXPECT_EQ(redrawAsked(), result) << "event " << event << " hook result " << result;
    }
  }
}

// With no program set there are no hooks to ask. Mouse events are still taken and presses and
// drags still update the last position, from (3, 4) to an x of 6.
TEST(ShellGlViewInput, WithoutProgramMouseIsTakenAndKeysAreNot) {
  Fl_Window window(100, 100);
  GlView view(0, 0, 100, 100);
  window.end();
  Fl::e_x = 3;
  Fl::e_y = 4;
  Fl::e_state = FL_BUTTON1;
  EXPECT_EQ(view.handle(FL_PUSH), 1);
  EXPECT_EQ(view.lastPosition.x, 3);
  EXPECT_EQ(view.lastPosition.y, 4);
  Fl::e_x = 6;
  EXPECT_EQ(view.handle(FL_DRAG), 1);
  EXPECT_EQ(view.lastPosition.x, 6);
  EXPECT_EQ(view.handle(FL_RELEASE), 1);
  Fl::e_state = 0;
  // Returning 0 leaves the keys to other widgets. That includes the arrow and Tab, which get no
  // special treatment without a program.
  for (int key : {static_cast<int>('a'), FL_Left, FL_Tab}) {
    Fl::e_keysym = key;
    EXPECT_EQ(view.handle(FL_KEYBOARD), 0) << key;
  }
  EXPECT_EQ(view.handle(FL_FOCUS), 1);
  EXPECT_EQ(view.handle(FL_UNFOCUS), 1);
  EXPECT_EQ(view.handle(FL_ENTER), 1);
  EXPECT_EQ(view.handle(FL_MOVE), 1);
  EXPECT_EQ(view.handle(FL_MOUSEWHEEL), 1);
  window.remove(view);
}
