#include "terrain/app/command_line.h"

#include <cstring>

CommandWord commandWord(const char* word) {
  if (!word || word[0] != '-' || word[1] == '\0' || std::strcmp(word, "--") == 0) return CommandWord::kOther;
  if (std::strcmp(word, "--help") == 0) return CommandWord::kHelp;
  if (std::strcmp(word, "--version") == 0) return CommandWord::kVersion;
  if (std::strcmp(word, "--view") == 0) return CommandWord::kView;
  return CommandWord::kOption;
}

std::string usageText() {
  return "usage: terrain [options] [--] [HEIGHT_FILE [TEXTURE_FILE]]\n"
         "  --help              show this and exit\n"
         "  --version           show the version and exit\n"
         "  --view NAME         start at the view saved under NAME for the height file\n"
         "  --                  end of options: later words are files, even those starting with -\n"
         "toolkit options:\n"
         "  -display HOST:N.N   the X display\n"
         "  -geometry WxH+X+Y   the window's size and place\n"
         "  -iconic             start minimised\n"
         "  -name CLASS, -scheme NAME, -bg COLOUR, -bg2 COLOUR, -fg COLOUR,\n"
         "  -kbd, -nokbd, -dnd, -nodnd, -tooltips, -notooltips\n";
}

std::string versionText() { return std::string("terrain ") + TERRAIN_VERSION + "\n"; }

std::string unknownOptionText(const char* word) {
  return std::string("terrain: unknown option or missing value: ") + word + " (a file named so is reached as ./" + word +
         " or after --)\n";
}
