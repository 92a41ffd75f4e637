// shell-numbers: prints the numbers of the shell's headers that the
// end-to-end driver reads the screen by, one "name value" a line, so that
// they are written in one place.
#include <cstdio>

#include "shell/clear_colour.h"
#include "shell/window_layout.h"

int main() {
  // The view stands below the menu bar, a margin in from the window's edge.
  std::printf("view_offset_x %d\n", kWindowMargin);
  std::printf("view_offset_y %d\n", kMenuBarHeight + kWindowMargin);
  std::printf("window_extra_width %d\n", kWindowExtraWidth);
  std::printf("window_extra_height %d\n", kWindowExtraHeight);
  std::printf("clear_grey_byte %d\n", kClearGreyByte);
  return 0;
}
