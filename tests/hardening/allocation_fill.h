#pragma once

// Every operator new in this test program fills the memory it hands out with
// the current fill byte, and glibc's malloc is asked to do the same (a no-op
// under AddressSanitizer, which has its own allocator). Reading a file twice
// with two different fill bytes then shows any byte a reader left unset: the
// two records differ there.
void setAllocationFill(unsigned char fill);
