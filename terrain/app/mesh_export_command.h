#pragma once

#include "terrain/app/command_line.h"

class Fl_Widget;

// --export-mesh: reads the files named as the viewer would (the first
// readable one the heights, the next the texture), writes the mesh at true
// scale where the grid knows it, and says what it wrote on the standard
// output, or why it could not on the standard error stream. Opens no window
// and no dialog. Returns the exit status: 0 when written, else 1.
int exportMeshFromCommandLine(const MeshExportRequest& request);

// The File > Export mesh... item.
void exportMeshCallback(Fl_Widget* widget, void* data);
