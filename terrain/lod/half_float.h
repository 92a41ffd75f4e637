#pragma once

#include <cstdint>

// IEEE half precision bits of a float, rounded to nearest even. Values past
// the half range become infinities; NaN stays NaN.
std::uint16_t halfFromFloat(float value);

// The float a half's bits stand for.
float floatFromHalf(std::uint16_t half);
