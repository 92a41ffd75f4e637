#pragma once

#include <string>

// The viewer's own words on its command line, beside the toolkit's options.

// What a command-line word is to the viewer.
enum class CommandWord {
  kHelp,     // --help: the usage on the standard output, exit status 0
  kVersion,  // --version: the version, exit status 0
  kView,     // --view NAME: start at the saved view of that name
  kOption,   // any other word starting with "-" (not "-" or "--"): a
             // toolkit option, or else unknown
  kOther,    // a file name, "-" or "--"
};
CommandWord commandWord(const char* word);

// "usage: terrain ..." with the options, one a line.
std::string usageText();
// "terrain VERSION".
std::string versionText();
// What is said of an option that neither the viewer nor the toolkit knows
// (or one missing its value), before the usage: "terrain: unknown option or
// missing value: WORD (a file named so is reached as ./WORD or after --)".
std::string unknownOptionText(const char* word);
