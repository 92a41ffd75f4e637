#include "render_fixture.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <cstdlib>
#include <cstring>

#include "shell/gl_view.h"
#include "terrain/terrain_camera.h"
#include "terrain/terrain_gl_state.h"

namespace {

TerrainProgram program;

void settle() {
  // Lets the toolkit map, expose and draw whatever is pending.
  for (int k = 0; k < 20; ++k) Fl::wait(0.01);
  Fl::flush();
}

}  // namespace

int differingPixels(const Frame& a, const Frame& b) {
  int n = 0;
  for (std::size_t k = 0; k + 2 < a.rgb.size() && k + 2 < b.rgb.size(); k += 3)
    n += std::memcmp(&a.rgb[k], &b.rgb[k], 3) != 0;
  return n;
}

int paintedPixels(const Frame& frame) {
  constexpr unsigned char kClear = 166;  // 0.65 as a byte
  int n = 0;
  for (std::size_t k = 0; k + 2 < frame.rgb.size(); k += 3)
    n += frame.rgb[k] != kClear || frame.rgb[k + 1] != kClear || frame.rgb[k + 2] != kClear;
  return n;
}

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

TerrainProgram& shownProgram() {
  static bool shown = false;
  if (!shown) {
    shown = true;
    static char name[] = "render_tests";
    static char* argv[] = {name, nullptr};
    program.init(1, argv, nullptr, 640, 480);
    program.grid.heightImage = Image::create(2, 2, 1);
    std::memset(program.grid.heightImage->pixels, 0, 4);
    program.prepareView();
    program.renderer = std::make_unique<SwitchRenderer>();
    program.window->show();
    for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
    settle();
  }
  return program;
}

SwitchRenderer& switchRenderer() { return static_cast<SwitchRenderer&>(*shownProgram().renderer); }

void useGrid(std::unique_ptr<Image> heights, std::unique_ptr<Image> texture) {
  TerrainProgram& p = shownProgram();
  p.grid.heightImage = std::move(heights);
  p.grid.textureImage = std::move(texture);
  setGridScale(p.grid);
  p.camera = TerrainCamera();
  placeCamera(p.grid, p.camera);
  p.drawTexture = false;
  p.drawWireframe = false;
  p.view->invalidate();
  // The texture lives in the context, which stays the same across grids.
  p.view->make_current();
  if (isUsableTexture(p.grid.textureImage.get())) uploadTexture(*p.grid.textureImage);
}

Frame drawFrame() {
  TerrainProgram& p = shownProgram();
  // The view's own draw, into the back buffer, read before any swap.
  p.view->make_current();
  p.view->draw();
  Frame frame;
  frame.width = p.view->w();
  frame.height = p.view->h();
  frame.rgb.resize(static_cast<std::size_t>(frame.width) * frame.height * 3);
  glFinish();
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
  glPopClientAttrib();
  glPopAttrib();
  return frame;
}

void resizeTestView(int width, int height) {
  TerrainProgram& p = shownProgram();
  p.resizeView(width, height);
  settle();
}
