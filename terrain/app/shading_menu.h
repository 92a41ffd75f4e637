#pragma once

#include "terrain/app/program_state.h"

class TerrainProgram;

// The Terrain menu's Shading, Light and Colours radio items (Colours with
// its Height ramp submenu), each bound to a field of TerrainSettings.
enum class ShadingGroup { kShading, kLight, kColours, kRamp };
struct ShadingMenuItem {
  const char* label;
  ShadingGroup group;
  int value;  // the enum's value; Colours' 2 is the texture
};
extern const ShadingMenuItem kShadingMenu[10];
// The item of the group with that value; null for none.
const ShadingMenuItem* shadingMenuItem(ShadingGroup group, int value);

// The settings with the item picked: Colours > Texture turns drawTexture
// on, Plain and Height turn it off.
void pickShadingItem(TerrainSettings& settings, const ShadingMenuItem& item);
// True when the item is the one of its group the settings have.
bool shadingItemTicked(const TerrainSettings& settings, const ShadingMenuItem& item);

// Adds the items after the others, ticked as the settings are, and has the
// Draw Texture toggle go through setDrawTexture, which keeps Colours' ticks
// in step with it.
void addShadingMenu(TerrainProgram& program);
// Ticks the items (and Draw Texture) as the settings are.
void showShadingChoices(TerrainProgram& program);
