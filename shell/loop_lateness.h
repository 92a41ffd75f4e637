#pragma once

// A debug aid for benchmarks: when the environment variable
// GRAPHICS_LOOP_LATENESS is set, a 5 ms timer tells on standard error each
// time the event loop served it more than 10 ms late, as the line
//   loop-late SECONDS MS
// with SECONDS the steady clock (CLOCK_MONOTONIC) when it was served, so
// that a benchmark can keep the waits of the time it measures.
// Without the variable it does nothing.
void startLoopLatenessReport();
