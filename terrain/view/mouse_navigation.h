#pragma once

#include "terrain/view/terrain_camera.h"

// The camera moved with the mouse. The ground follows the pointer: dragging
// with the left button turns the view the other way, dragging with the
// middle button slides the camera the other way.

// Degrees of turn for one pixel of a left-button drag.
constexpr double kLookDegreesPerPixel = 0.25;
// The steepest a left-button drag tilts the view, up or down, in degrees
// from the horizontal.
constexpr double kSteepestLookDegrees = 89.0;
// Pixels of middle-button drag for one step of slide.
constexpr int kSlidePixelsPerStep = 10;

// A left-button drag of (dx, dy) pixels, y down: yaw by dx x
// kLookDegreesPerPixel about the world's up axis (dragging right turns
// left), then pitch by dy x kLookDegreesPerPixel about the camera's right
// axis (dragging down looks up), stopped where the view would come closer
// to the vertical than kSteepestLookDegrees allows; a view already steeper
// (rolled and turned with the keys) only tilts back towards the horizontal.
// dir and up turn together and stay unit and perpendicular. True when the
// camera changed.
bool lookAround(TerrainCamera& camera, int dx, int dy);

// notches of the wheel, positive away from the user: one step forward a
// notch, negative ones back, as the Up and Down keys move. True when it
// moved.
bool wheelMove(TerrainCamera& camera, int notches);

// The pixels of a middle-button drag not yet turned into steps.
struct SlideRemainder {
  int x = 0;
  int y = 0;
};

// A middle-button drag of (dx, dy) pixels, y down: every kSlidePixelsPerStep
// pixels to the right slide one step left, as Alt+Left does, to the left one
// step right; every kSlidePixelsPerStep pixels down rise one step, as Alt+Up
// does, up sink one. What is left over waits in rest for the next drag.
// True when the camera moved.
bool slideDrag(TerrainCamera& camera, SlideRemainder& rest, int dx, int dy);
