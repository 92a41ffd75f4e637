#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "math/vec3.h"
#include "shell/snapshot_size.h"
#include "terrain/shading/shading_choices.h"

// The viewer's own words on its command line, beside the toolkit's options.

// What a command-line word is to the viewer.
enum class CommandWord {
  kHelp,     // --help: the usage on the standard output, exit status 0
  kVersion,  // --version: the version, exit status 0
  kOption,   // any other word starting with "-" (not "-" or "--"): one of
             // the viewer's options with a value, a toolkit option, or else
             // unknown
  kOther,    // a file name, "-" or "--"
};
CommandWord commandWord(const char* word);

// Where the camera starts, in the world (x east, y north, z up): the eye,
// the unit direction it looks in and the unit up, the world's up made
// perpendicular to the direction.
struct StartCamera {
  Vec3 eye;
  Vec3 dir;
  Vec3 up;
};

// What the viewer's options with a value asked for; unset, the viewer's
// own choice stands.
struct ViewerOptions {
  // --snapshot FILE: draw the exact picture once the grid is ready, write it
  // to FILE in the format its extension names, exit. Empty: none.
  std::string snapshotFile;
  std::optional<SnapshotSize> snapshotSize;  // --snapshot-size
  std::optional<PixelSize> viewSize;         // --size
  std::optional<StartCamera> camera;         // --camera
  std::optional<double> verticalScale;       // --vertical-scale
  // --texture, and --colours texture (on) or plain and height (off).
  std::optional<bool> drawTexture;
  std::optional<bool> drawWireframe;         // --wireframe
  std::optional<Shading> shading;            // --shading
  std::optional<Light> light;                // --light
  std::optional<SurfaceColours> colours;     // --colours plain|height
  std::optional<std::string> view;           // --view NAME: a saved view
  // --export-mesh FILE: write the terrain as a mesh to FILE, in the format
  // its extension names, and exit, with no window. Empty: none.
  std::string exportMeshFile;
  std::optional<double> exportError;  // --export-error: a simplified mesh
};

// The view's size on the command line: from 160 x 120 up to this a side.
constexpr int kLargestViewSide = 16384;

// Takes the viewer's option at argv[index] and the value after it into
// options: 2, the words taken. 0 when the word is none of the viewer's
// options. -1 when the value is missing or cannot be taken, with what is
// wrong in error ("terrain: --size wants ...").
int takeViewerOption(int argc, char** argv, int index, ViewerOptions& options, std::string& error);

// "usage: terrain ..." with the options, one a line.
std::string usageText();
// "terrain VERSION".
std::string versionText();
// What is said of an option that neither the viewer nor the toolkit knows
// (or one missing its value), before the usage: "terrain: unknown option or
// missing value: WORD (a file named so is reached as ./WORD or after --)".
std::string unknownOptionText(const char* word);

// A height error as --export-error and the export's dialog take it: a
// decimal number of 0 or more and nothing else (no hexadecimal, infinity or
// NaN); false, leaving value alone, for anything else.
bool readHeightError(const char* text, double& value);

// What --export-mesh asks for: the mesh file, the largest height error of a
// simplified mesh (negative for the whole grid) and the files to read.
struct MeshExportRequest {
  std::string meshFile;
  double maxError = -1.0;
  std::vector<std::string> files;
};

// What a command line says of a mesh export.
enum class ExportCommand {
  kNone,     // no --export-mesh among the options: the viewer starts
  kExport,   // the request is filled
  kHelp,     // --help came first: the usage, exit status 0
  kVersion,  // --version came first
  kBad,      // the message, exit status 2
};

// Takes a toolkit option at argv[index], moving index past it; the words
// taken, 0 when it is none.
using ToolkitOption = std::function<int(int argc, char** argv, int& index)>;

// Reads the command line for a mesh export, its words in order as the
// viewer reads them (options first, the first other word or the one after
// "--" the first file); the viewer's other options and the toolkit's are
// taken and have no effect on the mesh. message gets the text for kBad: a
// refused value or an unknown option (with the usage), or --export-error
// without --export-mesh.
ExportCommand readExportCommand(int argc, char** argv, const ToolkitOption& toolkitOption, MeshExportRequest& request,
                                std::string& message);

// What is said of --export-error without --export-mesh.
std::string exportErrorAloneText();
