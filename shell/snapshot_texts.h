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
