#pragma once

#include <string>
#include <vector>

#include "terrain/app/command_line.h"

// The viewer's --snapshot picture without a display: the same files, grid
// scale, camera, GL state, renderer, texture and shading, drawn in the
// current GL context through the shell's off-screen tiles and written in the
// format the file's extension names.

struct StillRequest {
  ViewerOptions options;
  // The height file, then the texture; later ones are ignored.
  std::vector<std::string> files;
};

// Draws and writes the picture: 0, or 1 with the reason in message.
int renderStill(const StillRequest& request, std::string& message);
