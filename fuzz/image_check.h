#pragma once

#include <initializer_list>

#include "imageio/image.h"

// Aborts (a crash for the fuzzer) unless the reader gave none or a complete
// record: positive dimensions, one of the channel counts the reader may give,
// no more pixels than readers accept, and a pixel block that really holds
// width x height x channels bytes.
void checkImage(const Image* image, std::initializer_list<int> channels);
