#pragma once

#include <vector>

class GlView;

// True when the tests have a display to open.
bool haveDisplay();

// Lets the toolkit map, expose and draw whatever is pending.
void settleToolkit();

// Runs the view's own draw (initGL first when it is not valid) into the back
// buffer and reads it before any swap: RGB, bottom row first as GL gives it.
// The front buffer of a window reads back black on this display.
std::vector<unsigned char> drawAndReadBack(GlView& view);
// Reads the back buffer as it stands, without drawing.
std::vector<unsigned char> readBackBuffer(GlView& view);
