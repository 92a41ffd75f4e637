/*
 * Reads GL's current matrices and viewport into a LodView, so the frame's camera must be loaded
 * before the call.
 */
#include "terrain/render/lod_view_gl.h"

#include <GL/gl.h>

LodView currentLodView(double tolerance, std::size_t triangleBudget) {
  LodView view;
  glGetDoublev(GL_PROJECTION_MATRIX, view.projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, view.modelview);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  view.viewHeight = viewport[3];
  view.tolerance = tolerance;
  view.triangleBudget = triangleBudget;
  return view;
}
