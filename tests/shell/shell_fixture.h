#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/graphics_program.h"
#include "temp_folder.h"

// A program that records every hook call the shell makes.
class RecordingProgram : public GraphicsProgram {
 public:
  struct MouseCall {
    std::string kind;  // "press", "release", "drag"
    ScreenPoint position;
    ScreenPoint last;  // drags only
    int button;
  };

  void initGL() override;
  void draw() override;
  void animate() override { ++animateCount; }
  bool mousePress(const ScreenPoint& position, int button) override;
  bool mouseRelease(const ScreenPoint& position, int button) override;
  bool mouseDrag(const ScreenPoint& position, const ScreenPoint& last, int button) override;
  bool keyPress(int key) override;
  bool mouseMove(const ScreenPoint& position) override;
  bool mouseLeave() override;
  bool mouseWheel(const ScreenPoint& position, int dx, int dy) override;
  int handleOption(int argc, char** argv, int& index) override;
  void openFile(const char* name) override;
  void cleanup() override { ++cleanupCount; }

  int initGLCount = 0;
  int drawCount = 0;
  int animateCount = 0;
  int cleanupCount = 0;
  int viewport[4] = {0, 0, 0, 0};  // as the last draw found it
  std::vector<std::string> events;   // "initGL" and "draw", in order
  std::vector<MouseCall> mouseCalls;
  bool mouseResult = false;
  // Moves, leaving and the wheel, apart from the button calls.
  struct PointerCall {
    std::string kind;  // "move", "leave", "wheel"
    ScreenPoint position;  // not for "leave"
    int dx, dy;            // "wheel" only
  };
  std::vector<PointerCall> pointerCalls;
  bool pointerResult = false;
  std::vector<int> keys;
  bool keyResult = false;
  // handleOption takes this word and the one after it.
  std::string optionToTake;
  std::vector<std::string> optionValues;
  std::vector<std::string> openedFiles;  // "(null)" for a null name
  std::vector<bool> shownAtOpen;
};

// Runs the event loop until done() or the time runs out; returns done().
bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0);
// Runs the event loop for about the given time.
void pumpFor(double seconds);

// Shows the window and waits for the view's first frame.
void showAndWaitForFrame(RecordingProgram& program);

// Sends a mouse event through the toolkit's dispatch, at (x, y) relative to
// the top-level window. button is what Fl::event_button() reports.
void sendMouse(Fl_Window* window, int event, int x, int y, int state, int button);
// Sends a key press through the toolkit's dispatch (focus, then shortcuts).
int sendKey(Fl_Window* window, int key, int state);

// Releases the windows a test built, and the dialog answers it set.
class ShellTest : public ::testing::Test {
 protected:
  void TearDown() override;
  RecordingProgram program;
};
