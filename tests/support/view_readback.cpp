/*
 * Reads the GL back buffer of a view into a Frame with its top row first, and gives the toolkit
 * time to carry out pending window work. drawAndReadBack draws and then reads without a swap
 * between, so the pixels are those just drawn.
 */
#include "view_readback.h"

#include <FL/Fl.H>
#include <FL/gl.h>

#include <algorithm>
#include <cstddef>

#include "shell/gl_view.h"

void settleToolkit() {
  // Twenty waits of up to 0.01 s each, so idle waiting adds up to about 0.2 s.
  for (int k = 0; k < 20; ++k) Fl::wait(0.01);
  Fl::flush();
}

Frame drawAndReadBack(GlView& view) {
  view.make_current();
  view.draw();
  return readBackBuffer(view);
}

Frame readBackBuffer(GlView& view) {
  view.make_current();
  Frame frame;
  frame.width = view.w();
  frame.height = view.h();
  frame.rgb.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
  glFinish();
  // Saves the read buffer choice, and the next line the pack alignment, so that the view's later
  // drawing finds its own settings.
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glReadBuffer(GL_BACK);
  // Rows are packed without padding: a width of 5 gives 15 bytes, which the default alignment of 4
  // would stretch to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
  glPopClientAttrib();
  glPopAttrib();
  // GL gives the bottom row first.
  const std::size_t row = static_cast<std::size_t>(frame.width) * 3;
  // Swaps rows from both ends towards the middle; with an odd height the middle row stays where it
  // is.
  for (int y = 0; y < frame.height / 2; ++y)
    std::swap_ranges(frame.rgb.begin() + y * row, frame.rgb.begin() + (y + 1) * row,
                     frame.rgb.begin() + (frame.height - 1 - y) * row);
  return frame;
}
