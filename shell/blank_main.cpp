// The shell with nothing overridden: a black cross on grey, the default
// File and View menus. Where a program built on the shell starts from.
#include "shell/graphics_program.h"

static GraphicsProgram program;

int main(int argc, char** argv) {
  program.init(argc, argv, nullptr, 640, 480);
  return program.run();
}
