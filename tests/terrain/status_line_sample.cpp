// status-line-sample TEXT OUT: shows a shell window whose status line holds
// TEXT, reads that strip back from the screen and writes it to OUT as a
// binary PPM. The end-to-end tests compare it with the viewer's strip: the
// same widget on the same display draws the same text to the same pixels.
// Exit status 0 when written, 1 when not, 2 for a wrong command line.
#include <FL/Fl.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <memory>

#include "shell/graphics_program.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: status-line-sample TEXT OUT.ppm\n");
    return 2;
  }
  GraphicsProgram program;
  program.init(0, nullptr, nullptr, 640, 480);
  program.window->label("Status line sample");
  program.statusLine->value(argv[1]);
  program.window->show();
  for (int k = 0; k < 500 && !program.window->shown(); ++k) Fl::wait(0.01);
  for (int k = 0; k < 30; ++k) Fl::wait(0.01);
  Fl::flush();

  Fl_Output& strip = *program.statusLine;
  program.window->make_current();
  std::unique_ptr<unsigned char[]> rgb(fl_read_image(nullptr, strip.x(), strip.y(), strip.w(), strip.h()));
  if (!rgb) return 1;
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(argv[2], "wb"));
  if (!out) return 1;
  std::fprintf(out.get(), "P6\n%d %d\n255\n", strip.w(), strip.h());
  const std::size_t size = static_cast<std::size_t>(strip.w()) * strip.h() * 3;
  return std::fwrite(rgb.get(), 1, size, out.get()) == size ? 0 : 1;
}
