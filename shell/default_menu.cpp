#include "shell/default_menu.h"

#include "imageio/image_format.h"

#include "shell/animation_clock.h"
#include "shell/menu_commands.h"
#include "shell/snapshot.h"

// The user data of a snapshot item is its image format, that of a display
// size its view width: small ints carried in the pointer, as the toolkit's
// tables do.
Fl_Menu_Item defaultMenu[kDefaultMenuEntries] = {
    {"&File", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&New", FL_CTRL + 'n', nullptr, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
    {"Sna&pshot to", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&PNG", FL_CTRL + 'p', snapshotCallback, reinterpret_cast<void*>(kFormatPNG), 0, 0, 0, 0, 0},
    {"&TIFF", FL_CTRL + 'P', snapshotCallback, reinterpret_cast<void*>(kFormatTIFF), 0, 0, 0, 0, 0},
    {"PP&M", 0, snapshotCallback, reinterpret_cast<void*>(kFormatPPM), 0, 0, 0, 0, 0},
    {"&JPEG", 0, snapshotCallback, reinterpret_cast<void*>(kFormatJPEG), 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Snapshot si&ze...", 0, snapshotSizeCallback, nullptr, 0, 0, 0, 0, 0},
    {"E&xit", FL_CTRL + 'q', exitCallback, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"&View", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"Animation speed ...", FL_CTRL + 'r', animationSpeedCallback, nullptr, 0, 0, 0, 0, 0},
    {"&Animate", FL_CTRL + 'a', animateCallback, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
    {"Display &size", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&320x240", 0, displaySizeCallback, reinterpret_cast<void*>(320), 0, 0, 0, 0, 0},
    {"&640x480", 0, displaySizeCallback, reinterpret_cast<void*>(640), 0, 0, 0, 0, 0},
    {"&800x600", 0, displaySizeCallback, reinterpret_cast<void*>(800), 0, 0, 0, 0, 0},
    {"&1024x768", 0, displaySizeCallback, reinterpret_cast<void*>(1024), 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};
