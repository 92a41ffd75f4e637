#pragma once

class Fl_Widget;

// Menu callbacks: widget is the menu bar (its mvalue() the picked item);
// they reach the program through theProgram.

// cleanup, then exit(0).
void exitCallback(Fl_Widget* widget, void* data);
// data is the view width; the height is 3/4 of it.
void displaySizeCallback(Fl_Widget* widget, void* data);
// data is the bool* bound by addToggle: takes the item's tick, redraws.
void toggleCallback(Fl_Widget* widget, void* data);
