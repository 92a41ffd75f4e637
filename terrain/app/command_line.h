#pragma once

#include <optional>
#include <string>

#include "math/vec3.h"
#include "shell/snapshot_size.h"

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
  std::optional<bool> drawTexture;           // --texture
  std::optional<std::string> view;           // --view NAME: a saved view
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
