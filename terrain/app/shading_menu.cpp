/*
 * Ties the Terrain menu's radio items to TerrainSettings through one table. Each row's address
 * goes to FLTK as callback data, so a pick comes back as its row, is written to the setting of its
 * group, and then the ticks are set afresh from the settings and the view is redrawn. The texture
 * can be switched from the Colours group and from a separate toggle, and both show the one
 * drawTexture field.
 */
#include "terrain/app/shading_menu.h"

#include <FL/Fl_Menu_Bar.H>

#include "shell/gl_view.h"
#include "terrain/app/terrain_program.h"

// The menu keeps pointers to these rows, so they must live as long as it does. Labels double as
// the keys by which items are found again, and addShadingMenu refers to Colours/Texture by its
// index, 6, so a row put in before it shifts the divider.
const ShadingMenuItem kShadingMenu[10] = {
    {"&Terrain/Shading/Flat", ShadingGroup::kShading, static_cast<int>(Shading::kFlat)},
    {"&Terrain/Shading/Smooth", ShadingGroup::kShading, static_cast<int>(Shading::kSmooth)},
    {"&Terrain/Light/Headlight", ShadingGroup::kLight, static_cast<int>(Light::kHeadlight)},
    {"&Terrain/Light/Sun", ShadingGroup::kLight, static_cast<int>(Light::kSun)},
    {"&Terrain/Colours/Plain", ShadingGroup::kColours, static_cast<int>(SurfaceColours::kPlain)},
    {"&Terrain/Colours/Height", ShadingGroup::kColours, static_cast<int>(SurfaceColours::kHeight)},
    {"&Terrain/Colours/Texture", ShadingGroup::kColours, 2},
    {"&Terrain/Colours/Height ramp/Terrain", ShadingGroup::kRamp, static_cast<int>(HeightRamp::kTerrain)},
    {"&Terrain/Colours/Height ramp/Greyscale", ShadingGroup::kRamp, static_cast<int>(HeightRamp::kGrey)},
    {"&Terrain/Colours/Height ramp/Viridis", ShadingGroup::kRamp, static_cast<int>(HeightRamp::kViridis)}};

namespace {

// Must equal the value in the Colours/Texture row and differ from every SurfaceColours value, or
// that colour would be taken for the texture.
constexpr int kTextureColours = 2;
const char* const kDrawTextureLabel = "&Terrain/Draw Texture";

// Changes this item's flag alone: FLTK's set() does not clear the other radio items of the group,
// so a caller has to go through all of them. An unknown label is passed over.
void setTick(Fl_Menu_Bar* menuBar, const char* label, bool on) {
  auto* item = const_cast<Fl_Menu_Item*>(menuBar->find_item(label));
  if (!item) return;
  if (on)
    item->set();
  else
    item->clear();
}

TerrainProgram* terrainProgram() { return dynamic_cast<TerrainProgram*>(theProgram); }

void shadingItemCallback(Fl_Widget*, void* data) {
  TerrainProgram* program = terrainProgram();
  if (program && data) program->pickShadingChoice(*static_cast<const ShadingMenuItem*>(data));
}

void drawTextureCallback(Fl_Widget* widget, void*) {
  TerrainProgram* program = terrainProgram();
  // FLTK flips a toggle before calling back, so value() is already the new state.
  const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(widget)->mvalue();
  if (program && item) program->setDrawTexture(item->value() != 0);
}

}  // namespace

const ShadingMenuItem* shadingMenuItem(ShadingGroup group, int value) {
  for (const ShadingMenuItem& item : kShadingMenu)
    if (item.group == group && item.value == value) return &item;
  return nullptr;
}

void TerrainProgram::pickShadingChoice(const ShadingMenuItem& item) {
  pickShadingItem(settings_, item);
  showShadingChoices(*this);
  view->redraw();
}

void pickShadingItem(TerrainSettings& settings, const ShadingMenuItem& item) {
  switch (item.group) {
    case ShadingGroup::kShading:
      settings.shading = static_cast<Shading>(item.value);
      break;
    case ShadingGroup::kLight:
      settings.light = static_cast<Light>(item.value);
      break;
    case ShadingGroup::kColours:
      settings.drawTexture = item.value == kTextureColours;
      // Picking Texture leaves colours as it was. After Height and then Texture, colours is still
      // kHeight, and Height is ticked again once drawTexture goes off.
      if (item.value != kTextureColours) settings.colours = static_cast<SurfaceColours>(item.value);
      break;
    case ShadingGroup::kRamp:
      settings.heightRamp = static_cast<HeightRamp>(item.value);
      break;
  }
}

bool shadingItemTicked(const TerrainSettings& settings, const ShadingMenuItem& item) {
  switch (item.group) {
    case ShadingGroup::kShading:
      return static_cast<int>(settings.shading) == item.value;
    case ShadingGroup::kLight:
      return static_cast<int>(settings.light) == item.value;
    case ShadingGroup::kColours:
      // While the texture is on, the stored colour is not ticked, which keeps the group to a
      // single tick.
      return settings.drawTexture ? item.value == kTextureColours
                                  : static_cast<int>(settings.colours) == item.value;
    case ShadingGroup::kRamp:
      return static_cast<int>(settings.heightRamp) == item.value;
  }
  return false;
}

void addShadingMenu(TerrainProgram& program) {
  Fl_Menu_Bar* menuBar = program.menuBar;
  for (const ShadingMenuItem& item : kShadingMenu) {
    const bool closesGroup = &item == &kShadingMenu[6];
    menuBar->add(item.label, 0, shadingItemCallback, const_cast<ShadingMenuItem*>(&item),
                 FL_MENU_RADIO | (closesGroup ? FL_MENU_DIVIDER : 0) |
                     (shadingItemTicked(program.settings(), item) ? FL_MENU_VALUE : 0));
  }
  // Draw Texture must already be in the menu, since only its callback is replaced here and its
  // user data is kept.
  auto* drawTexture = const_cast<Fl_Menu_Item*>(menuBar->find_item(kDrawTextureLabel));
  if (drawTexture) drawTexture->callback(drawTextureCallback, drawTexture->user_data());
}

void showShadingChoices(TerrainProgram& program) {
  Fl_Menu_Bar* menuBar = program.menuBar;
  if (!menuBar) return;
  for (const ShadingMenuItem& item : kShadingMenu)
    setTick(menuBar, item.label, shadingItemTicked(program.settings(), item));
  setTick(menuBar, kDrawTextureLabel, program.settings().drawTexture);
}
