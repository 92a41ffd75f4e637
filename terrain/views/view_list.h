#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terrain/views/saved_view.h"

// The views of every height file, as the views file keeps them.

// The entries with the view saved for the file: it takes the place of the
// file's view of the same name, or comes after the others. *replaced tells
// which, when given.
std::vector<ViewEntry> withView(std::vector<ViewEntry> entries, const std::string& file, const SavedView& view,
                                bool* replaced = nullptr);

// The file's views, in the order they were first saved.
std::vector<SavedView> viewsOf(const std::vector<ViewEntry>& entries, const std::string& file);

// The file's view of that name.
std::optional<SavedView> findView(const std::vector<ViewEntry>& entries, const std::string& file,
                                  const std::string& name);
