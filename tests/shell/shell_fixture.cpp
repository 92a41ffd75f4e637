/*
 * Records the shell's hook calls and gives tests the means to drive it: a bounded event loop,
 * made-up mouse and key events, and a teardown. The input hooks note their arguments and return a
 * result the test has set, so the test decides whether the shell sees an event as taken. The
 * teardown resets what outlives one test in the process, namely the dialog answers, the animation
 * timer and the tick in the shared menu table.
 */
#include "shell_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include "shell/animation_clock.h"
#include "shell/dialogs.h"
#include "shell/gl_view.h"

void RecordingProgram::initGL() {
  ++initGLCount;
  events.push_back("initGL");
  GraphicsProgram::initGL();
}

void RecordingProgram::draw() {
  ++drawCount;
  events.push_back("draw");
  // Read before the base class draws, so it holds the viewport the shell set up.
  glGetIntegerv(GL_VIEWPORT, viewport);
  GraphicsProgram::draw();
}

bool RecordingProgram::mousePress(const ScreenPoint& position, int button) {
  mouseCalls.push_back({"press", position, {0, 0}, button});
  return mouseResult;
}

bool RecordingProgram::mouseRelease(const ScreenPoint& position, int button) {
  mouseCalls.push_back({"release", position, {0, 0}, button});
  return mouseResult;
}

bool RecordingProgram::mouseDrag(const ScreenPoint& position, const ScreenPoint& last, int button) {
  mouseCalls.push_back({"drag", position, last, button});
  return mouseResult;
}

bool RecordingProgram::mouseMove(const ScreenPoint& position) {
  pointerCalls.push_back({"move", position, 0, 0});
  return pointerResult;
}

bool RecordingProgram::mouseLeave() {
  pointerCalls.push_back({"leave", {0, 0}, 0, 0});
  return pointerResult;
}

bool RecordingProgram::mouseWheel(const ScreenPoint& position, int dx, int dy) {
  pointerCalls.push_back({"wheel", position, dx, dy});
  return pointerResult;
}

bool RecordingProgram::keyPress(int key) {
  keys.push_back(key);
  return keyResult;
}

int RecordingProgram::handleOption(int argc, char** argv, int& index) {
  // With argv[1] the wanted word and argv[2] its value, index goes from 1 to 3 and 2 is returned.
  // A wanted word at the end of argv has no value and is left alone.
  if (optionToTake.empty() || optionToTake != argv[index] || index + 1 >= argc) return 0;
  optionValues.push_back(argv[index + 1]);
  index += 2;
  return 2;
}

void RecordingProgram::openFile(const char* name) {
  openedFiles.push_back(name ? name : "(null)");
  // Notes false when the file is opened before the window exists or is shown.
  shownAtOpen.push_back(window && window->shown());
}

bool pumpUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the clock, so one that already holds succeeds without handling
  // events.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.01);
  }
  return true;
}

void pumpFor(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.01);
}

void showAndWaitForFrame(RecordingProgram& program) {
  program.window->show();
  // A failed ASSERT leaves only this function; the caller goes on unless it checks for the
  // failure.
  ASSERT_TRUE(pumpUntil([&] { return program.view->shown() && program.drawCount > 0; }))
      << "the view never drew its first frame: window shown " << program.window->shown()
      << " view shown " << program.view->shown() << " draws " << program.drawCount;
  Fl::flush();
}

void sendMouse(Fl_Window* window, int event, int x, int y, int state, int button) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = window->x_root() + x;
  Fl::e_y_root = window->y_root() + y;
  Fl::e_state = state;
  // Fl::event_button() is worked out from the key symbol, so the button has to be stored this way.
  Fl::e_keysym = FL_Button + button;
  Fl::e_clicks = 0;
  Fl::e_is_click = 0;
  Fl::handle(event, window);
}

int sendKey(Fl_Window* window, int key, int state) {
  // Static, because the toolkit's pointer to it remains after the call returns.
  static char noText[] = "";
  Fl::e_keysym = key;
  Fl::e_state = state;
  Fl::e_text = noText;
  Fl::e_length = 0;
  return Fl::handle(FL_KEYBOARD, window);
}

void ShellTest::TearDown() {
  setFileChooser(nullptr);
  setTextInput(nullptr);
  setAlert(nullptr);
  // A tick still pending would otherwise fire during a later test.
  Fl::remove_timeout(animationTick, nullptr);
  // Without an added item the toolkit keeps the tick in the shared default
  // table: leave it unticked for the next test in this process.
  if (program.menuBar) {
    if (const Fl_Menu_Item* animate = program.menuBar->find_item("&View/&Animate"))
      const_cast<Fl_Menu_Item*>(animate)->clear();
  }
  delete program.window;
  // The program lives on until the fixture is destroyed, so these must not point at deleted
  // widgets.
  program.window = nullptr;
  program.view = nullptr;
}
