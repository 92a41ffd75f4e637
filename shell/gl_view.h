#pragma once

#include <FL/Fl_Gl_Window.H>

#include "shell/graphics_program.h"

// The OpenGL view: turns the toolkit's draw, resize and input events into
// calls of the program's hooks. Keeps the toolkit's default GL mode
// (RGB, double buffered, depth).
class GlView : public Fl_Gl_Window {
 public:
  GlView(int x, int y, int w, int h, const char* label = nullptr);
  ~GlView() override;

  // Stores p only while no program is set; later calls are ignored.
  void setProgram(GraphicsProgram* p);

  // initGL when not valid, then the draw hook.
  void draw() override;
  // The same with the drawForSnapshot hook: the frame a snapshot saves.
  void drawForSnapshot();
  // The same with the drawSnapshotTile hook.
  void drawSnapshotTile(const SnapshotTile& tile);
  // Mouse events (presses, drags, releases, moves, leaving, the wheel) to
  // the mouse hooks, keys to keyPress. Takes the keyboard focus when shown
  // and when clicked, and keeps it from Tab and the arrow keys, which
  // keyPress gets first and the menu shortcuts after it.
  int handle(int event) override;
  // While shown, also sets the viewport and invalidates the view.
  void resize(int x, int y, int w, int h) override;

  ScreenPoint lastPosition{-1, -1};  // last press or drag; (-1, -1) until one
  GraphicsProgram* program = nullptr;  // not owned
};
