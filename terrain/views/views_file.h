#pragma once

#include <string>
#include <vector>

#include "terrain/views/saved_view.h"
#include "terrain/views/views_format.h"

// The views file of the user: where it lives, reading it within its bounds
// and saving a view into it.

// $XDG_CONFIG_HOME/terrain/views when that is an absolute path, else
// $HOME/.config/terrain/views; "" when HOME is no absolute path either.
// Null stands for a variable that is not set.
std::string viewsFilePath(const char* configHome, const char* home);
// The same from the process's environment.
std::string viewsFilePath();

// The key a height file's views are kept under: its canonical path; "" when
// the name cannot be resolved.
std::string viewsKey(const std::string& heightFile);

// The views in the file at path. A missing file holds none. A symbolic link
// or anything but a regular file is refused unread, and so is a file larger
// than kViewsFileBytes; both are then not to be written over.
ParsedViews readViewsFile(const std::string& path);

// What saving a view did.
struct SavedViewOutcome {
  bool saved = false;
  // A view of the same name for the file was replaced.
  bool replaced = false;
  // Why nothing was saved, when it was not.
  std::string failure;
  // What was skipped in the views file read first.
  std::vector<std::string> problems;
};

// Saves the view for the height file (its key, see viewsKey) into the views
// file at path, the other views kept: the file is read, the view put in (in
// place of one of the same name) and the whole written to a temporary file
// renamed over it. The config folders are made (owner only) when missing. A
// views file that may not be written over (see readViewsFile) is left as
// it is and nothing is saved.
SavedViewOutcome saveView(const std::string& path, const std::string& file, const SavedView& view);
