/*
 * Turns the arguments into a still request, or into the text to print instead. Options are read
 * first, through the viewer's own option reader, and every word after them is a file name. The
 * usage and version texts are the viewer's, edited by searching for fixed pieces of them.
 */
#include "terrain/offscreen/render_command.h"

#include <cstring>

namespace {

// The viewer's messages name the viewer; these name this program.
std::string renamed(std::string text) {
  // Only a leading "terrain" is replaced: "terrain: x" becomes "terrain-render: x".
  const std::string from = "terrain";
  if (text.compare(0, from.size(), from) == 0) text.replace(0, from.size(), "terrain-render");
  return text;
}

}  // namespace

RenderCommand readRenderCommand(int argc, char** argv, StillRequest& request, std::string& message) {
  request = StillRequest();
  int k = 1;
  while (k < argc && commandWord(argv[k]) != CommandWord::kOther) {
    const CommandWord word = commandWord(argv[k]);
    if (word == CommandWord::kHelp) return RenderCommand::kHelp;
    if (word == CommandWord::kVersion) return RenderCommand::kVersion;
    const int taken = takeViewerOption(argc, argv, k, request.options, message);
    // The mesh export options are ones the viewer's reader accepts, so they are caught by what
    // they set and reported as unknown. A negative count keeps the reader's own message.
    if (taken <= 0 || !request.options.exportMeshFile.empty() || request.options.exportError) {
      message = taken < 0 ? renamed(message) : "terrain-render: unknown option: " + std::string(argv[k]) + "\n";
      message += renderUsageText();
      return RenderCommand::kBad;
    }
    k += taken;
  }
  if (k < argc && std::strcmp(argv[k], "--") == 0) ++k;
  for (; k < argc; ++k) request.files.push_back(argv[k]);
  if (request.options.snapshotFile.empty() || request.files.empty()) {
    message = "terrain-render: --snapshot FILE and a HEIGHT_FILE are wanted\n" + renderUsageText();
    return RenderCommand::kBad;
  }
  return RenderCommand::kRender;
}

std::string renderUsageText() {
  std::string usage = usageText();
  // The viewer's options without its window's: the mesh export and the
  // toolkit's options are the viewer's alone.
  const std::size_t exportAt = usage.find("  --export-mesh");
  // The cut stops before the "--" entry, which stays in the usage.
  const std::size_t endAt = usage.find("  --  ");
  if (exportAt != std::string::npos && endAt != std::string::npos) usage.erase(exportAt, endAt - exportAt);
  const std::size_t toolkitAt = usage.find("toolkit options:");
  if (toolkitAt != std::string::npos) usage.erase(toolkitAt);
  // Replaces the first line up to its newline, which is kept.
  usage.replace(0, usage.find('\n'), "usage: terrain-render [options] --snapshot FILE [--] HEIGHT_FILE [TEXTURE_FILE]");
  return usage + "Draws the viewer's --snapshot picture without a display.\n";
}

std::string renderVersionText() { return renamed(versionText()); }
