// terrain-render: the viewer's --snapshot picture, drawn with no display.
#include <iostream>
#include <string>

#include "terrain/offscreen/osmesa_context.h"
#include "terrain/offscreen/render_command.h"

// The depth of the viewer's window buffer, so that depth resolves alike.
constexpr int kDepthBits = 24;

int main(int argc, char** argv) {
  StillRequest request;
  std::string message;
  switch (readRenderCommand(argc, argv, request, message)) {
    case RenderCommand::kHelp:
      std::cout << renderUsageText();
      return 0;
    case RenderCommand::kVersion:
      std::cout << renderVersionText();
      return 0;
    case RenderCommand::kBad:
      std::cerr << message;
      return 2;
    case RenderCommand::kRender:
      break;
  }
  OffscreenContext context;
  if (!context.open(kDepthBits, message) || renderStill(request, message) != 0) {
    std::cerr << "terrain-render: " << message << std::endl;
    return 1;
  }
  return 0;
}
