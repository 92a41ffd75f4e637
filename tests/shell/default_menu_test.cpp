/*
 * Pins the default menu table against a copy written out by hand, then checks the shortcuts as key
 * combinations and the nesting as the toolkit walks it. The later tests use fixed indices into the
 * table, so adding or moving an entry means changing those as well as the copy.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "shell/animation_clock.h"
#include "imageio/image_format.h"
#include "shell/default_menu.h"
#include "shell/menu_commands.h"
#include "shell/snapshot.h"

namespace {

struct Entry {
  const char* label;  // null ends a submenu or the menu
  int shortcut;
  int flags;
  Fl_Callback* callback;
  // Handed to the callback as user data: the image format for a snapshot, the width for a display
  // size, otherwise 0.
  long data;
};

// Shortcuts are the Ctrl bit 0x40000 plus a character code, so 0x40070 is Ctrl and 'p'. The three
// nulls at the end close Display size, View and the menu itself.
const Entry kExpected[kDefaultMenuEntries] = {
    {"&File", 0, FL_SUBMENU, nullptr, 0},
    {"&New", 0x4006e, FL_MENU_DIVIDER, nullptr, 0},
    {"Sna&pshot to", 0, FL_SUBMENU, nullptr, 0},
    {"&PNG", 0x40070, 0, snapshotCallback, kFormatPNG},
    {"&TIFF", 0x40050, 0, snapshotCallback, kFormatTIFF},
    {"PP&M", 0, 0, snapshotCallback, kFormatPPM},
    {"&JPEG", 0, 0, snapshotCallback, kFormatJPEG},
    {nullptr, 0, 0, nullptr, 0},
    {"Snapshot si&ze...", 0, 0, snapshotSizeCallback, 0},
    {"E&xit", 0x40071, 0, exitCallback, 0},
    {nullptr, 0, 0, nullptr, 0},
    {"&View", 0, FL_SUBMENU, nullptr, 0},
    {"Animation speed ...", 0x40072, 0, animationSpeedCallback, 0},
    {"&Animate", 0x40061, FL_MENU_TOGGLE, animateCallback, 0},
    {"Display &size", 0, FL_SUBMENU, nullptr, 0},
    {"&320x240", 0, 0, displaySizeCallback, 320},
    {"&640x480", 0, 0, displaySizeCallback, 640},
    {"&800x600", 0, 0, displaySizeCallback, 800},
    {"&1024x768", 0, 0, displaySizeCallback, 1024},
    {nullptr, 0, 0, nullptr, 0},
    {nullptr, 0, 0, nullptr, 0},
    {nullptr, 0, 0, nullptr, 0},
};

}  // namespace

TEST(DefaultMenu, HoldsTheTwentyTwoEntriesInOrder) {
  for (int i = 0; i < kDefaultMenuEntries; ++i) {
    const Fl_Menu_Item& item = defaultMenu[i];
    const Entry& expected = kExpected[i];
    // Counted from 1, so a failure in entry 4 is defaultMenu[3], PNG.
    SCOPED_TRACE(i + 1);
    if (expected.label) {
      ASSERT_NE(item.text, nullptr);
      EXPECT_STREQ(item.text, expected.label);
    } else {
      EXPECT_EQ(item.text, nullptr);
    }
    EXPECT_EQ(item.shortcut_, expected.shortcut);
    EXPECT_EQ(item.flags, expected.flags);
    EXPECT_EQ(item.callback_, expected.callback);
    EXPECT_EQ(reinterpret_cast<long>(item.user_data_), expected.data);
    EXPECT_EQ(item.labeltype_, 0);
    // With font and size both zero, the toolkit falls back on the menu bar's own text font and
    // size.
    EXPECT_EQ(item.labelfont_, 0);
    EXPECT_EQ(item.labelsize_, 0);
    EXPECT_EQ(item.labelcolor_, 0u);
  }
}

TEST(DefaultMenu, ShortcutsAreControlPlusTheLetter) {
  EXPECT_EQ(defaultMenu[1].shortcut_, FL_CTRL + 'n');
  EXPECT_EQ(defaultMenu[3].shortcut_, FL_CTRL + 'p');
  // Only the case differs from PNG's shortcut; the toolkit takes a capital letter to mean Shift as
  // well.
  EXPECT_EQ(defaultMenu[4].shortcut_, FL_CTRL + 'P');
  EXPECT_EQ(defaultMenu[9].shortcut_, FL_CTRL + 'q');
  EXPECT_EQ(defaultMenu[12].shortcut_, FL_CTRL + 'r');
  EXPECT_EQ(defaultMenu[13].shortcut_, FL_CTRL + 'a');
}

TEST(DefaultMenu, ToolkitReadsTheTableAsTwoMenus) {
  EXPECT_EQ(defaultMenu[0].size(), kDefaultMenuEntries) << "the whole menu with its end mark";
  // size() counts from the given item through the end mark of its own level, nested entries
  // included: indices 1 to 10 here, 12 to 20 for View.
  EXPECT_EQ(defaultMenu[1].size(), 10) << "File's items with their end mark";
  EXPECT_EQ(defaultMenu[12].size(), 9) << "View's items with their end mark";
  EXPECT_STREQ(defaultMenu[0].next()->label(), "&View");
  // Two steps from File pass over View and land on the last entry, index 21.
  EXPECT_EQ(defaultMenu[0].next(2)->label(), nullptr);
  EXPECT_EQ(defaultMenu[13].value(), 0) << "Animate starts unticked";
}
