#pragma once

#include <optional>
#include <string>

#include "terrain/views/saved_view.h"

// What a saved view must be before it is trusted.

// Why the name cannot name a view, or "" when it can: 1 to kViewNameBytes
// bytes of UTF-8 with no control characters and no space at either end.
std::string viewNameProblem(const std::string& name);

// The name typed in the save dialog without the spaces at its ends.
std::string trimmedViewName(const std::string& typed);

// The view as it can be restored, or none with *problem saying why: eye and
// clipping distances finite and within bounds, dir and up non-zero and not
// parallel (made unit and perpendicular where they are not quite), the step
// a power of two within the keys' bounds, the vertical scale one of the
// menu's factors, a valid name.
std::optional<SavedView> checkedView(const SavedView& view, std::string* problem);
