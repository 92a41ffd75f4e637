#pragma once

#include <string>

// The animation clock's arithmetic, free of the toolkit.

// The shortest interval the clock arms, so that the event loop always gets
// back to input and drawing between ticks.
constexpr double kShortestTickInterval = 0.001;

// Sets seconds to the interval between ticks at rate frames per second and
// returns true; returns false, leaving seconds alone, when the rate is not a
// finite number above 0 (such a rate arms no tick).
bool tickInterval(float rate, double& seconds);

// The speed dialog's text for a rate: "%.1f", for example "24.0".
std::string formatFramesPerSecond(float rate);

// The rate typed in the speed dialog, converted as atof does a decimal
// number: leading white space skipped, then the longest leading part of the
// form [sign] digits [. digits] [exponent], 0 when there is none.
// Hexadecimal, "inf" and "nan" are no decimal number and give 0.
float parseFramesPerSecond(const char* text);
