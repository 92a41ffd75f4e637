#include "view_readback.h"

#include <FL/Fl.H>
#include <FL/gl.h>

#include <cstddef>
#include <cstdlib>

#include "shell/gl_view.h"

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

void settleToolkit() {
  for (int k = 0; k < 20; ++k) Fl::wait(0.01);
  Fl::flush();
}

std::vector<unsigned char> drawAndReadBack(GlView& view) {
  view.make_current();
  view.draw();
  return readBackBuffer(view);
}

std::vector<unsigned char> readBackBuffer(GlView& view) {
  view.make_current();
  std::vector<unsigned char> rgb(static_cast<std::size_t>(view.w()) * view.h() * 3);
  glFinish();
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, view.w(), view.h(), GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPopClientAttrib();
  glPopAttrib();
  return rgb;
}
