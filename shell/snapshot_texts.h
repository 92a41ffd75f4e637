#pragma once

#include <string>

// The texts of a snapshot's file dialog, from the format's names.
struct SnapshotTexts {
  std::string title;     // "Save TIFF Snapshot"
  std::string pattern;   // "*.tif"
  std::string fileName;  // "snap.tif"
};

// False, leaving texts alone, for a value that names no format.
bool snapshotTexts(int format, SnapshotTexts& texts);

// The message for a snapshot that could not be saved to path, for the
// reason given ("No space left on device"). A path too long to show whole
// keeps its start and its end.
std::string snapshotFailureText(const std::string& path, const std::string& reason);
