#pragma once

class Fl_Widget;

// The "Snapshot to" items: data is the ImageFormat, as an int.
void snapshotCallback(Fl_Widget* widget, void* data);
// "Snapshot size...": asks for the size of the snapshots that follow.
void snapshotSizeCallback(Fl_Widget* widget, void* data);
