#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terrain/views/saved_view.h"
#include "terrain/views/view_checks.h"

// The views file's text. The first line that is neither blank nor a comment
// (starting with "#") reads "terrain views 2" (or "terrain views 1", the
// version before the picture's choices were kept); each later one holds one
// view as fields parted by tabs:
//
//   view PATH NAME eye X Y Z dir X Y Z up X Y Z near N far F step S
//   scale K true B wireframe B texture B detail B above B
//   shading flat|smooth light headlight|sun colours plain|height
//   ramp terrain|greyscale|viridis
//
// The last four fields are version 2's; there they may also be missing all
// together, for a view read from a version 1 file and written again.
// PATH is the height file's canonical path and NAME the view's name, each
// with "%", control characters and DEL written as %XX; numbers are written
// in the fewest digits that read back to the same double; B is 0 or 1.

// The text of these views in the latest version: the version line, a
// comment, one line a view.
std::string formatViews(const std::vector<ViewEntry>& entries);

struct ParsedViews {
  std::vector<ViewEntry> entries;
  // What was skipped or refused, one message each.
  std::vector<std::string> problems;
  // False when the text is no views file of a version known or breaks the
  // bounds of saved_view.h: nothing of it is taken, and it is not to be
  // written over.
  bool replaceable = true;
};

// The views of the text; a line that is no valid view is skipped with a
// message naming its number, and so is a second view of the same name for
// the same file.
ParsedViews parseViews(const std::string& text);
