/*
 * Carries out menu picks on theProgram, and keeps a toggle item's tick and its bool in step.
 * addToggle ties the two through toggleCallback and the bool's address, the pair setToggle later
 * searches for.
 */
#include "shell/menu_commands.h"

#include <cstdlib>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "shell/gl_view.h"
#include "shell/graphics_program.h"

void exitCallback(Fl_Widget*, void*) {
  theProgram->cleanup();
  std::exit(0);
}

void displaySizeCallback(Fl_Widget*, void* data) {
  const int width = static_cast<int>(reinterpret_cast<long>(data));
  const int height = (3 * width) / 4;
  if (theProgram->window->resizable()) theProgram->resizeView(width, height);
}

void toggleCallback(Fl_Widget* widget, void* data) {
  const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(widget)->mvalue();
  *static_cast<bool*>(data) = item && item->value() != 0;
  theProgram->view->redraw();
}

void GraphicsProgram::setToggle(bool* value, bool on) {
  *value = on;
  // Finds the first toggle item whatever its bool; the loop goes on from there to the one bound to
  // value. With no toggle the index is -1 and the loop is skipped.
  const int index = menuBar ? menuBar->find_index(toggleCallback) : -1;
  for (int k = index; k >= 0 && k < menuBar->size(); ++k) {
    Fl_Menu_Item& item = const_cast<Fl_Menu_Item&>(menuBar->menu()[k]);
    if (item.callback() != toggleCallback || item.user_data() != value) continue;
    if (on)
      item.set();
    else
      item.clear();
    break;
  }
  if (view) view->redraw();
}

int GraphicsProgram::addToggle(const char* label, int shortcut, bool* value, int flags) {
  return menuBar->add(label, shortcut, toggleCallback, value,
                      flags | FL_MENU_TOGGLE | (*value ? FL_MENU_VALUE : 0));
}
