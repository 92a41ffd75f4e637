#include "shell/gl_view.h"

#include <FL/Fl.H>
#include <FL/gl.h>

namespace {

// Left and right together count as the middle button.
int heldButton(int state) {
  if (state & FL_BUTTON1) return (state & FL_BUTTON3) ? 2 : 1;
  if (state & FL_BUTTON2) return 2;
  if (state & FL_BUTTON3) return 3;
  return 0;
}

// Keys with which the toolkit's groups move the keyboard focus on to the
// next widget.
bool movesFocus(int key) {
  return key == FL_Tab || key == FL_Left || key == FL_Right || key == FL_Up || key == FL_Down;
}

}  // namespace

GlView::GlView(int x, int y, int w, int h, const char* label) : Fl_Gl_Window(x, y, w, h, label) {}

GlView::~GlView() = default;

void GlView::setProgram(GraphicsProgram* p) {
  if (!program) program = p;
}

void GlView::draw() {
  if (!valid()) {
    valid(1);
    if (program) program->initGL();
  }
  if (program) program->draw();
}

void GlView::drawForSnapshot() {
  if (!valid()) {
    valid(1);
    if (program) program->initGL();
  }
  if (program) program->drawForSnapshot();
}

void GlView::drawSnapshotTile(const SnapshotTile& tile) {
  if (!valid()) {
    valid(1);
    if (program) program->initGL();
  }
  if (program) program->drawSnapshotTile(tile);
}

int GlView::handle(int event) {
  const ScreenPoint position{Fl::event_x(), Fl::event_y()};
  const int button = heldButton(Fl::event_state());
  switch (event) {
    case FL_PUSH: {
      take_focus();
      const bool changed = program && program->mousePress(position, button);
      lastPosition = position;
      if (changed) redraw();
      return 1;
    }
    case FL_DRAG: {
      const bool changed = program && program->mouseDrag(position, lastPosition, button);
      lastPosition = position;
      if (changed) redraw();
      return 1;
    }
    case FL_RELEASE:
      // The state no longer holds the button just let go; the toolkit names it.
      if (program && program->mouseRelease(position, Fl::event_button())) redraw();
      return 1;
    case FL_ENTER:
      // Answering the entry is what makes the toolkit send the moves.
      Fl_Gl_Window::handle(event);
      if (program && program->mouseMove(position)) redraw();
      return 1;
    case FL_MOVE:
      if (program && program->mouseMove(position)) redraw();
      return 1;
    case FL_LEAVE:
      if (program && program->mouseLeave()) redraw();
      return Fl_Gl_Window::handle(event);
    case FL_MOUSEWHEEL:
      if (program && program->mouseWheel(position, Fl::event_dx(), Fl::event_dy())) redraw();
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYBOARD:
      if (!program) return 0;
      if (program->keyPress(Fl::event_key())) return 1;
      if (!movesFocus(Fl::event_key())) return 0;
      // The window would move the focus away from the view with this key,
      // and later keys would never come here: offer it to the shortcuts
      // only, as the toolkit does with a key no widget takes.
      Fl::handle(FL_SHORTCUT, top_window());
      return 1;
    case FL_SHOW: {
      const int shown = Fl_Gl_Window::handle(event);
      // Keys go to the view from the start, unless its window has already
      // given the focus elsewhere.
      if (!window() || !window()->contains(Fl::focus())) take_focus();
      return shown;
    }
    default:
      return Fl_Gl_Window::handle(event);
  }
}

void GlView::resize(int x, int y, int w, int h) {
  Fl_Gl_Window::resize(x, y, w, h);
  if (shown()) {
    make_current();
    glViewport(0, 0, w, h);
    invalidate();
  }
}
