#include <gtest/gtest.h>

#include <FL/x.H>
#include <X11/Xutil.h>

#include "refinement_fixture.h"

// Reads the window from the X server, so it runs alone on its display:
// another test's window over it would hide what it shows.
namespace {

// What the X server shows in the view's window, top row first.
Frame windowContents() {
  TerrainProgram& p = shownProgram();
  Frame frame;
  frame.width = p.view->w();
  frame.height = p.view->h();
  XSync(fl_display, False);
  XImage* image = XGetImage(fl_display, fl_xid(p.view), 0, 0, frame.width, frame.height, AllPlanes, ZPixmap);
  if (!image) return frame;
  frame.rgb.resize(static_cast<std::size_t>(frame.width) * frame.height * 3);
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<unsigned char>((pixel >> shift) & mask);
  };
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      unsigned char* out = &frame.rgb[(static_cast<std::size_t>(y) * frame.width + x) * 3];
      out[0] = channel(pixel, image->red_mask);
      out[1] = channel(pixel, image->green_mask);
      out[2] = channel(pixel, image->blue_mask);
    }
  XDestroyImage(image);
  return frame;
}

// The whole pass swapped in: what the window shows afterwards.
TEST_F(RefinementTest, TheWholePassIsSwappedIntoTheWindow) {
  setMode(Mode::kTextured);
  const Frame expected = onePassPicture();
  drawThrough(&pieces);
  drawMovingFrame();
  program->view->swap_buffers();
  EXPECT_EQ(windowContents().painted(), 0) << "the window shows the blank moving frame";
  int steps = 0;
  while (program->refineNow(kLater)) ++steps;
  EXPECT_GT(steps, 3);
  EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kExact);
  const Frame shown = windowContents();
  ASSERT_EQ(shown.rgb.size(), expected.rgb.size());
  EXPECT_EQ(differingPixels(expected, shown), 0);
}

}  // namespace
