#include "shell/graphics_program.h"

#include <cstring>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>

#include "shell/default_menu.h"
#include "shell/gl_view.h"
#include "shell/loop_lateness.h"
#include "shell/window_layout.h"

GraphicsProgram* theProgram = nullptr;

GraphicsProgram::GraphicsProgram() { theProgram = this; }

int optionCallback(int argc, char** argv, int& index) {
  if (!theProgram) return 0;
  return theProgram->handleOption(argc, argv, index);
}

void GraphicsProgram::init(int argc, char** argv, const Fl_Menu_Item* table, int width, int height) {
  // Options first: -display must be known before the display is opened,
  // and an option that ends the program (--help) needs none.
  int index = 0;
  if (argv) Fl::args(argc, argv, index, optionCallback);
  // "--" ends the options: every word after it is a file, even one that
  // starts with "-".
  if (argv && index < argc && std::strcmp(argv[index], "--") == 0) ++index;
  Fl::visual(FL_RGB8);
  menu = table ? table : defaultMenu;

  createWindow(width, height, kWindowMargin);
  window->label("Graphics Program");

  if (!argv) return;
  if (index == argc) {
    openFile(nullptr);
    return;
  }
  for (int k = index; k < argc; ++k) openFile(argv[k]);
}

int GraphicsProgram::run() {
  window->show();
  startLoopLatenessReport();
  return Fl::run();
}

Fl_Window* GraphicsProgram::createWindow(int width, int height, int margin) {
  int y = 0;
  window = new Fl_Window(width + 2 * margin, 0);
  window->box(FL_UP_BOX);

  menuBar = new Fl_Menu_Bar(0, y, window->w(), kMenuBarHeight);
  menuBar->menu(menu);
  y += menuBar->h();

  addControlsAbove(y, margin);
  y += margin;

  view = new GlView(margin, y, width, height);
  view->box(FL_DOWN_FRAME);
  view->setProgram(this);
  y += view->h();

  addControlsBelow(y, margin);
  y += margin;

  statusLine = new Fl_Output(margin, y, width, kStatusLineHeight);
  statusLine->color(48);
  statusLine->labeltype(FL_NO_LABEL);
  // Keys belong to the view: the strip is never a place for the focus.
  statusLine->clear_visible_focus();
  y += statusLine->h();

  window->end();
  // No resizable widget yet, so the children keep their places.
  window->resize(window->x(), window->y(), window->w(), y + margin);
  // The group took its reference sizes at that first resize, while the
  // window was 0 high; later resizes must scale from the finished layout.
  window->init_sizes();
  window->resizable(view);

  extraWidth = window->w() - width;
  extraHeight = window->h() - height;
  // That resize, made while nothing was resizable, also locked the window
  // to its size for the window manager; let the user size it down to a
  // small view.
  window->size_range(kSmallestViewWidth + extraWidth, kSmallestViewHeight + extraHeight);
  return window;
}

void GraphicsProgram::resizeView(int width, int height) {
  window->resize(window->x(), window->y(), width + extraWidth, height + extraHeight);
  window->redraw();
}

void GraphicsProgram::animate() {}

bool GraphicsProgram::mousePress(const ScreenPoint&, int) { return false; }

bool GraphicsProgram::mouseRelease(const ScreenPoint&, int) { return false; }

bool GraphicsProgram::mouseDrag(const ScreenPoint&, const ScreenPoint&, int) { return false; }

bool GraphicsProgram::keyPress(int) { return false; }

int GraphicsProgram::handleOption(int, char**, int&) { return 0; }

void GraphicsProgram::openFile(const char*) {}

void GraphicsProgram::addControlsAbove(int&, int) {}

void GraphicsProgram::addControlsBelow(int&, int) {}

void GraphicsProgram::cleanup() {}

void GraphicsProgram::drawForSnapshot() { draw(); }

bool GraphicsProgram::mouseMove(const ScreenPoint&) { return false; }

bool GraphicsProgram::mouseLeave() { return false; }

bool GraphicsProgram::mouseWheel(const ScreenPoint&, int, int) { return false; }
