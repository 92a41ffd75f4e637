#pragma once

#include <FL/filename.H>

// The toolkit's file chooser, modal, as fl_file_chooser shows it, with its
// file name field guarded against text the chooser cannot take: it keeps
// its paths in buffers of FL_PATH_MAX bytes, and with a longer name in the
// field its own completion rewrites the field without end (the callback
// calls itself until the stack runs out). Text that long, pasted or typed,
// is refused with a beep and the field keeps what it held.
//
// Returns the chosen path, or null on Cancel; the text lives until the next
// call.
const char* showFileChooser(const char* message, const char* pattern, const char* fileName);

// The longest text the file name field takes, in bytes.
constexpr int kLongestChooserText = FL_PATH_MAX - 1;
