#pragma once

#include <string>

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

// How far one move goes, as a share of the grid's spacing: doubled and
// halved by + and -, between these, powers of two from 1 at start.
constexpr double kSmallestStepSpacings = 1.0 / 16.0;
constexpr double kLargestStepSpacings = 1024.0;

// The step in spacings doubled (faster) or halved, within those bounds.
double changedStep(double spacings, bool faster);

// "Step: 4 grid spacings (255.9 m)", "Step: 1/16 grid spacing" for a step
// of that many spacings, each spacing units long; the metres where known
// (metresPerUnit 0 for none).
std::string stepText(double spacings, double spacing, double metresPerUnit);
