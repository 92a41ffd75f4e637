#pragma once

// Mesa's software rasteriser allocates and frees large scratch buffers on
// every draw call. Under glibc's adaptive malloc thresholds each free hands
// the pages back to the system and the next draw faults them in again,
// which for a whole grid in view costs nearly as much as the drawing. This
// fixes the thresholds once per process so that up to 128 MB of freed heap
// is kept for reuse. Does nothing on other C libraries.
void keepDrawScratchMemory();
