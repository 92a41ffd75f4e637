#pragma once

#include <string>

#include "terrain/offscreen/still_picture.h"

// terrain-render's command line: the viewer's options (command_line.h) and
// files, with --snapshot required and no toolkit options.

enum class RenderCommand {
  kRender,   // the request is filled
  kHelp,     // --help came first: the usage, exit status 0
  kVersion,  // --version came first
  kBad,      // the message, exit status 2
};

RenderCommand readRenderCommand(int argc, char** argv, StillRequest& request, std::string& message);

// "usage: terrain-render ..." and "terrain-render VERSION".
std::string renderUsageText();
std::string renderVersionText();
