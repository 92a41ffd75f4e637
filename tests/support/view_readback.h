#pragma once

#include "frame.h"

class GlView;

// Lets the toolkit map, expose and draw whatever is pending.
void settleToolkit();

// Runs the view's own draw (initGL first when it is not valid) into the back
// buffer and reads it before any swap, as the snapshot does: the front
// buffer of a window reads back black on this display.
Frame drawAndReadBack(GlView& view);
// Reads the back buffer as it stands, without drawing.
Frame readBackBuffer(GlView& view);
