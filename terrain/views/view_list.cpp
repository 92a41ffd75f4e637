/*
 * Searches one flat list in which the height file and the view's name together identify a view.
 * Lookups by name stop at the first match, so the list should hold each pair once, which withView
 * preserves by replacing in place instead of adding.
 */
#include "terrain/views/view_list.h"

#include <utility>

std::vector<ViewEntry> withView(std::vector<ViewEntry> entries, const std::string& file, const SavedView& view,
                                bool* replaced) {
  for (ViewEntry& entry : entries) {
    if (entry.file == file && entry.view.name == view.name) {
      // Overwriting in place keeps the view's position in viewsOf.
      entry.view = view;
      if (replaced) *replaced = true;
      return entries;
    }
  }
  entries.push_back(ViewEntry{file, view});
  if (replaced) *replaced = false;
  return entries;
}

std::vector<SavedView> viewsOf(const std::vector<ViewEntry>& entries, const std::string& file) {
  std::vector<SavedView> views;
  for (const ViewEntry& entry : entries)
    if (entry.file == file) views.push_back(entry.view);
  return views;
}

std::optional<SavedView> findView(const std::vector<ViewEntry>& entries, const std::string& file,
                                  const std::string& name) {
  for (const ViewEntry& entry : entries)
    if (entry.file == file && entry.view.name == name) return entry.view;
  return std::nullopt;
}
