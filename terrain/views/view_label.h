#pragma once

#include <string>

// A view's name as the last part of a menu path for the toolkit's menu
// bar's add: its "/", "\" and a leading "_" escaped with "\" so that they
// neither nest nor divide, and "&" and "@" doubled so that the item shows
// them rather than underlining a letter or drawing a symbol.
std::string viewMenuLabel(const std::string& name);
