#pragma once

#include <FL/Fl_Menu_Item.H>

// Entries in defaultMenu, the end markers included.
constexpr int kDefaultMenuEntries = 21;

// The File and View menus every program gets unless it passes its own table
// to init. Never written: the menu bar copies it before anything is added.
extern const Fl_Menu_Item defaultMenu[kDefaultMenuEntries];
