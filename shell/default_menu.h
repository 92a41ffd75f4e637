#pragma once

#include <FL/Fl_Menu_Item.H>

// Entries in defaultMenu, the end markers included.
constexpr int kDefaultMenuEntries = 22;

// The File and View menus every program gets unless it passes its own table
// to init. The shell never writes it; the toolkit keeps the "&Animate" tick
// in it until the first item added makes the menu bar copy the table.
extern Fl_Menu_Item defaultMenu[kDefaultMenuEntries];
