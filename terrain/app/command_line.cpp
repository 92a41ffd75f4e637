/*
 * Turns the words of the command line into viewer options or a mesh export request, and builds the
 * messages for what it refuses. commandWord sorts a word by its form; takeViewerOption looks it up
 * in kValueOptions and hands it with the next word to takeValue, which checks the value and stores
 * it. readExportCommand runs these over the whole line, offering words the viewer does not know to
 * the toolkit's callback. Results and messages go out through the reference arguments, and a
 * refused value leaves the options as they were.
 */
#include "terrain/app/command_line.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "imageio/image_format.h"
#include "shell/graphics_program.h"
#include "terrain/export/mesh_format.h"
#include "terrain/grid/vertical_scale.h"

namespace {

// A whole decimal number, finite; false for anything else (hexadecimal,
// "inf" and "nan" among them).
bool readNumber(const std::string& text, double& value) {
  // strtod would skip leading white space and take hexadecimal, "inf" and "nan"; the character set
  // keeps these out before it runs.
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  // The whole text must be used up: "1-2" passes the character set but stops after the 1. "1e999"
  // is used up but overflows to infinity, so it is refused too.
  if (end != text.c_str() + text.size() || !std::isfinite(read)) return false;
  value = read;
  return true;
}

bool readCamera(const std::string& text, StartCamera& camera, std::string& why) {
  std::vector<double> numbers;
  std::istringstream in(text);
  std::string item;
  double value = 0.0;
  while (std::getline(in, item, ',')) {
    if (!readNumber(item, value)) {
      why = "\"" + item + "\" is no finite number";
      return false;
    }
    numbers.push_back(value);
  }
  // getline gives no empty item after a last comma, so "1,2,3,4,5,6," also yields six numbers and
  // needs the second test. Empty text has no numbers, so back() is not reached for it.
  if (numbers.size() != 6 || text.back() == ',') {
    why = "six numbers are wanted";
    return false;
  }
  Vec3 dir(numbers[3], numbers[4], numbers[5]);
  const double length = dir.normalize();
  // Written as "not greater than zero" so that a NaN length is refused as well.
  if (!(length > 0.0) || !std::isfinite(length)) {
    why = length > 0.0 ? "the direction is too long" : "the direction is zero";
    return false;
  }
  // The world's up, less its part along the direction: no up is left for
  // a direction (nearly) straight up or down.
  Vec3 up = Vec3(0.0, 0.0, 1.0) - dir.z * dir;
  // The length left is the sine of the angle between the direction and the vertical. Direction
  // (0.6, 0, 0.8) leaves (-0.48, 0, 0.36), of length 0.6, which becomes the unit up (-0.8, 0,
  // 0.6).
  if (up.normalize() < 1e-6) {
    why = "the direction is vertical";
    return false;
  }
  camera = StartCamera{Vec3(numbers[0], numbers[1], numbers[2]), dir, up};
  return true;
}

bool readFactor(const std::string& text, double& factor) {
  double value = 0.0;
  if (!readNumber(text, value)) return false;
  // The parsed number is compared, not its text, so "2", "2.0" and "2e0" pick the same factor.
  for (const VerticalScaleChoice& choice : kVerticalScales)
    if (choice.factor == value) {
      factor = value;
      return true;
    }
  return false;
}

// As Terrain > Colours picks: the texture turns Draw Texture on, the plain
// and the height colours turn it off.
bool takeColours(const std::string& value, ViewerOptions& options, std::string& why) {
  why = "wants plain, height or texture";
  if (value != "plain" && value != "height" && value != "texture") return false;
  options.drawTexture = value == "texture";
  // "texture" leaves colours as an earlier option set it. drawTexture is shared with --texture, so
  // the later of the two options decides: "--texture on --colours plain" ends with the texture
  // off.
  if (value != "texture") options.colours = value == "plain" ? SurfaceColours::kPlain : SurfaceColours::kHeight;
  return true;
}

// Takes the value of option into options; false with what it wants in why.
bool takeValue(const std::string& option, const std::string& value, ViewerOptions& options, std::string& why) {
  if (option == "--view") {
    // Any name: an unknown one is told once the grid's saved views are known.
    options.view = value;
    return true;
  }
  if (option == "--snapshot") {
    why = "wants a file name ending in .png, .tif, .tiff, .ppm or .jpg";
    if (value.empty() || formatFromFileName(value.c_str()) < 0) return false;
    options.snapshotFile = value;
    return true;
  }
  if (option == "--snapshot-size") {
    SnapshotSize size;
    why = "wants 1x, 2x or 4x the view, or WIDTHxHEIGHT up to 16384x16384";
    if (!parseSnapshotSize(value, size)) return false;
    options.snapshotSize = size;
    return true;
  }
  if (option == "--size") {
    PixelSize size;
    why = "wants WIDTHxHEIGHT, from 160x120 to 16384x16384";
    // parsePixelSize only asks for sides of at least 1, so the view's own minimum is tested here:
    // 159x120 parses but is refused.
    if (!parsePixelSize(value, kLargestViewSide, size) || size.width < kSmallestViewWidth ||
        size.height < kSmallestViewHeight)
      return false;
    options.viewSize = size;
    return true;
  }
  if (option == "--camera") {
    StartCamera camera;
    if (!readCamera(value, camera, why)) {
      // readCamera has put the particular fault in why; it is kept in brackets after the general
      // rule, as in "(six numbers are wanted)".
      why = "wants EX,EY,EZ,DX,DY,DZ, six finite numbers with a direction neither zero nor vertical (" + why + ")";
      return false;
    }
    options.camera = camera;
    return true;
  }
  if (option == "--vertical-scale") {
    double factor = 0.0;
    why = "wants one of 0.5, 1, 2 and 4";
    if (!readFactor(value, factor)) return false;
    options.verticalScale = factor;
    return true;
  }
  if (option == "--export-mesh") {
    why = "wants a file name ending in .glb, .obj or .stl";
    if (meshFormatFromFileName(value) == MeshFormat::kUnknown) return false;
    options.exportMeshFile = value;
    return true;
  }
  if (option == "--export-error") {
    double error = 0.0;
    why = "wants a height error of 0 or more";
    if (!readHeightError(value.c_str(), error)) return false;
    options.exportError = error;
    return true;
  }
  if (option == "--shading") {
    why = "wants flat or smooth";
    if (value != "flat" && value != "smooth") return false;
    options.shading = value == "flat" ? Shading::kFlat : Shading::kSmooth;
    return true;
  }
  if (option == "--light") {
    why = "wants headlight or sun";
    if (value != "headlight" && value != "sun") return false;
    options.light = value == "headlight" ? Light::kHeadlight : Light::kSun;
    return true;
  }
  if (option == "--colours") return takeColours(value, options, why);
  // Only --wireframe and --texture get this far. A name added to kValueOptions needs its own
  // branch above, or it would be read as on or off and stored in drawTexture.
  why = "wants on or off";
  if (value != "on" && value != "off") return false;
  (option == "--wireframe" ? options.drawWireframe : options.drawTexture) = value == "on";
  return true;
}

// takeViewerOption takes a word only if it is listed here; a branch in takeValue without its name
// in this list is not reached.
const char* const kValueOptions[] = {"--snapshot",     "--snapshot-size", "--size",      "--camera",
                                     "--vertical-scale", "--texture",     "--wireframe",     "--shading",   "--light",
                                     "--colours",      "--view",          "--export-mesh", "--export-error"};

}  // namespace

// A null word counts as kOther, as do "-" and "--", and ends the options. Anything else starting
// with "-" is an option, even "-5".
CommandWord commandWord(const char* word) {
  if (!word || word[0] != '-' || word[1] == '\0' || std::strcmp(word, "--") == 0) return CommandWord::kOther;
  if (std::strcmp(word, "--help") == 0) return CommandWord::kHelp;
  if (std::strcmp(word, "--version") == 0) return CommandWord::kVersion;
  return CommandWord::kOption;
}

// Returning 0 leaves options and error untouched, so the caller can offer the word elsewhere.
int takeViewerOption(int argc, char** argv, int index, ViewerOptions& options, std::string& error) {
  if (index < 0 || index >= argc || !argv[index]) return 0;
  const std::string option = argv[index];
  bool known = false;
  for (const char* name : kValueOptions) known = known || option == name;
  if (!known) return 0;
  if (index + 1 >= argc || !argv[index + 1]) {
    error = "terrain: " + option + " wants a value\n";
    return -1;
  }
  // The next word is the value whatever it starts with. This lets --camera begin with a negative
  // number, and "--view --help" asks for a view named "--help".
  const std::string value = argv[index + 1];
  std::string why;
  if (!takeValue(option, value, options, why)) {
    // why starts with its verb so that the sentence joins up: terrain: --light wants headlight or
    // sun, not "moon".
    error = "terrain: " + option + " " + why + ", not \"" + value + "\"\n";
    return -1;
  }
  return 2;
}

std::string usageText() {
  return "usage: terrain [options] [--] [HEIGHT_FILE [TEXTURE_FILE]]\n"
         "  --help              show this and exit\n"
         "  --version           show the version and exit\n"
         "  --size WxH          the view's size, from 160x120 (640x480 unless given)\n"
         "  --camera EX,EY,EZ,DX,DY,DZ\n"
         "                      the start camera's eye and direction (x east, y north, z up)\n"
         "  --vertical-scale F  heights times F: 0.5, 1, 2 or 4 (Terrain > Vertical scale)\n"
         "  --texture on|off    drape the texture (Terrain > Draw Texture; off unless given)\n"
         "  --wireframe on|off  draw the grid's lines only (Terrain > Draw Wireframe; off unless given)\n"
         "  --shading flat|smooth\n"
         "                      one normal a cell or a grid point (Terrain > Shading; flat unless given)\n"
         "  --light headlight|sun\n"
         "                      the light fixed to the eye or in the world (Terrain > Light; headlight)\n"
         "  --colours plain|height|texture\n"
         "                      the sand, a ramp over the heights or the texture (Terrain > Colours; plain)\n"
         "  --snapshot FILE     draw the exact picture, write it to FILE in the format of\n"
         "                      its extension (.png, .tif, .ppm, .jpg) and exit; no dialogs\n"
         "  --snapshot-size S   the snapshots' size: 1x, 2x or 4x the view, or WxH up to\n"
         "                      16384x16384 (File > Snapshot size...)\n"
         "  --view NAME         start at the view saved under NAME for the height file\n"
         "  --export-mesh FILE  write the terrain as a mesh (.glb, .obj or .stl) and exit, with no window\n"
         "  --export-error METRES\n"
         "                      simplify that mesh to at most METRES of height error (grid units\n"
         "                      where the file gives no metres); without it every grid point is kept\n"
         "  --                  end of options: later words are files, even those starting with -\n"
         "toolkit options:\n"
         "  -display HOST:N.N   the X display\n"
         "  -geometry WxH+X+Y   the window's size and place\n"
         "  -iconic             start minimised\n"
         "  -name CLASS, -scheme NAME, -bg COLOUR, -bg2 COLOUR, -fg COLOUR,\n"
         "  -kbd, -nokbd, -dnd, -nodnd, -tooltips, -notooltips\n";
}

std::string versionText() { return std::string("terrain ") + TERRAIN_VERSION + "\n"; }

// word must not be null, since it is added to a string. readExportCommand passes only words
// commandWord called kOption, which are not null.
std::string unknownOptionText(const char* word) {
  return std::string("terrain: unknown option or missing value: ") + word + " (a file named so is reached as ./" + word +
         " or after --)\n";
}

bool readHeightError(const char* text, double& value) {
  double read = 0.0;
  // The null test comes first because readNumber takes a std::string, which cannot be made from
  // null. Negative errors are refused, as a negative maxError stands for the whole grid.
  if (!text || !readNumber(text, read) || read < 0.0) return false;
  value = read;
  return true;
}

ExportCommand readExportCommand(int argc, char** argv, const ToolkitOption& toolkitOption, MeshExportRequest& request,
                                std::string& message) {
  request = MeshExportRequest();
  ViewerOptions options;
  int k = 1;
  // The first word that decides wins: "--help --size 1x1" gives kHelp, while "--size 1x1 --help"
  // gives kBad. A --help after a good --export-mesh still gives kHelp.
  while (k < argc && commandWord(argv[k]) != CommandWord::kOther) {
    const CommandWord word = commandWord(argv[k]);
    if (word == CommandWord::kHelp) return ExportCommand::kHelp;
    if (word == CommandWord::kVersion) return ExportCommand::kVersion;
    const int taken = takeViewerOption(argc, argv, k, options, message);
    if (taken < 0) {
      // The refusal already ends its line, so the usage is added after it.
      message += usageText();
      return ExportCommand::kBad;
    }
    if (taken > 0) {
      k += taken;
      continue;
    }
    // The callback may move k, so the word's place is kept for the message. When it takes a word
    // it must move k itself, or the loop would meet the same word again.
    const int at = k;
    if (!toolkitOption || toolkitOption(argc, argv, k) <= 0) {
      message = unknownOptionText(argv[at]) + usageText();
      return ExportCommand::kBad;
    }
  }
  // Only one "--" is dropped; a second one is a file name, and so is "-".
  if (k < argc && std::strcmp(argv[k], "--") == 0) ++k;
  for (; k < argc; ++k) request.files.push_back(argv[k]);
  if (!options.exportMeshFile.empty()) {
    request.meshFile = options.exportMeshFile;
    // Without --export-error the value is -1, the whole grid; an explicit 0 stays 0 and asks for a
    // simplified mesh with no height error.
    request.maxError = options.exportError.value_or(-1.0);
    return ExportCommand::kExport;
  }
  // Tested after the whole line is read, so --export-error may stand before or after
  // --export-mesh.
  if (options.exportError) {
    message = exportErrorAloneText();
    return ExportCommand::kBad;
  }
  return ExportCommand::kNone;
}

std::string exportErrorAloneText() { return "terrain: --export-error is only taken with --export-mesh FILE\n"; }
