#pragma once

constexpr double kPi = 3.14159265358979323846;

// An angle in degrees as radians.
constexpr double radians(double degrees) { return degrees * (kPi / 180.0); }
