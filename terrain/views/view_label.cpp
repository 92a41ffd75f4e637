/*
 * Builds the label in one pass, putting each escape before the character it guards.
 */
#include "terrain/views/view_label.h"

std::string viewMenuLabel(const std::string& name) {
  std::string label;
  for (const char c : name) {
    if (c == '/' || c == '\\' || (c == '_' && label.empty())) label += '\\';
    if (c == '&' || c == '@') label += c;
    label += c;
  }
  return label;
}
