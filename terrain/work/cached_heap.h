#pragma once

// Mesa's software rasteriser allocates and frees large scratch buffers on
// every draw call. Under glibc's adaptive malloc thresholds each free hands
// the pages back to the system and the next draw faults them in again,
// which for a whole grid in view costs nearly as much as the drawing. This
// fixes the thresholds once per process so that up to 128 MB of freed heap
// is kept for reuse. Does nothing on other C libraries.
void keepDrawScratchMemory();

// Gives the free memory of every malloc arena back to the system, on a
// thread of its own (it takes tens of milliseconds on a large heap). The
// preparation's worker threads each allocate from an arena of their own,
// and each arena keeps up to the trim threshold above free, so every new
// preparation of a large grid (each change of the vertical scale makes one)
// would leave more held. Called once a preparation is over; a call while
// one runs does nothing. Does nothing on other C libraries.
void releaseFreeMemory();
