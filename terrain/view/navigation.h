#pragma once

#include "terrain/view/terrain_camera.h"

// Key codes of the keys the camera answers to (the toolkit's values for
// them), so that navigation stays free of the toolkit.
constexpr int kKeyLeft = 0xff51;
constexpr int kKeyUp = 0xff52;
constexpr int kKeyRight = 0xff53;
constexpr int kKeyDown = 0xff54;
constexpr int kKeyPageUp = 0xff55;
constexpr int kKeyPageDown = 0xff56;

// Degrees of one turn or roll.
constexpr double kTurnDegrees = 10.0;

// Applies one key press to the camera. Without Alt: Left and Right turn
// about up, Up and Down move along dir, Page Up and Page Down roll about
// dir. With Alt: Left and Right slide sideways, Up and Down move along up;
// the page keys are not taken. True when the key changed the camera; any
// other key changes nothing and gives false.
bool navigate(TerrainCamera& camera, int key, bool alt);
