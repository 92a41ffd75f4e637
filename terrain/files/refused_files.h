#pragma once

// The files a read never opens: a FIFO would block in open() until
// something writes to it, a device or a socket may never end, and the
// kernel's own files (/proc, /sys) are no terrain and some of them block
// too. Links count as what they point to. Missing names and folders are
// not special: the readers refuse them quickly, and a folder may be a
// raster GDAL reads.
bool isSpecialFile(const char* name);
