// The GL hooks' defaults: a black cross on light grey.
#include <FL/gl.h>
#include <GL/glu.h>

#include "shell/clear_colour.h"
#include "shell/graphics_program.h"

void GraphicsProgram::initGL() {
  glClearColor(kClearGrey, kClearGrey, kClearGrey, 0.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(-1, 1, -1, 1);
}

void GraphicsProgram::draw() {
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor3f(0, 0, 0);
  glBegin(GL_LINES);
  glVertex2f(-1, 0);
  glVertex2f(1, 0);
  glVertex2f(0, -1);
  glVertex2f(0, 1);
  glEnd();
  glPopMatrix();
}

void GraphicsProgram::drawSnapshotTile(const SnapshotTile& tile) {
  GLdouble projection[16];
  glMatrixMode(GL_PROJECTION);
  // Read before the load below replaces it: the frame is then projected by tile.cut times this
  // matrix, so the cut acts last, on the already projected picture.
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glPushMatrix();
  glLoadMatrixd(tile.cut.data());
  glMultMatrixd(projection);
  drawForSnapshot();
  // drawForSnapshot may leave another matrix mode, as draw here leaves GL_MODELVIEW; the pop must
  // hit the projection stack.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
}
