// The toolkit side of saved views: View > Save view..., the View > Views
// list, --view and putting a saved view back.
#include <FL/Fl_Menu_Bar.H>

#include <cstdint>
#include <iostream>
#include <string>

#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "terrain/app/terrain_program.h"
#include "terrain/grid/vertical_scale.h"
#include "terrain/readout/ground_clearance.h"
#include "terrain/views/view_checks.h"
#include "terrain/views/view_label.h"
#include "terrain/views/view_list.h"
#include "terrain/views/views_file.h"

namespace {

// The Views path serves three times: to add the submenu, to find it again and as the prefix of its
// items, so the three must stay the same string.
const char* const kSaveItem = "&View/Save view...";
const char* const kViewsMenu = "&View/Views";
const char* const kNoViews = "No saved views";

void reportProblems(const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) std::cerr << "terrain: " << problem << std::endl;
}

// Ticks the menu item (a toggle) or clears its tick.
void tick(Fl_Menu_Item* item, bool on) {
  if (!item) return;
  if (on)
    item->set();
  else
    item->clear();
}

// A negative index, the menu's answer for an item it lacks, becomes null, which tick() passes
// over. The pointer is into the bar's own item array, which adding an item may move, so it is used
// at once and not kept.
Fl_Menu_Item* itemAt(Fl_Menu_Bar* bar, int index) {
  return index < 0 ? nullptr : const_cast<Fl_Menu_Item*>(&bar->menu()[index]);
}

Fl_Menu_Item* itemNamed(Fl_Menu_Bar* bar, const char* path) { return const_cast<Fl_Menu_Item*>(bar->find_item(path)); }

// Null when theProgram is null or another kind of program; both callbacks then do nothing.
TerrainProgram* terrainProgram() { return dynamic_cast<TerrainProgram*>(theProgram); }

}  // namespace

void saveViewCallback(Fl_Widget*, void*) {
  if (TerrainProgram* program = terrainProgram()) program->saveCurrentView();
}

void restoreViewCallback(Fl_Widget*, void* data) {
  TerrainProgram* program = terrainProgram();
  // The item's user data is the view's position in the list, not a pointer: the third view listed
  // carries 2. The bound below guards against a position beyond the present list.
  const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(data));
  if (program && index < program->listedViews().size()) program->restoreView(program->listedViews()[index]);
}

void TerrainProgram::saveCurrentView() {
  const char* typed = inputText("Name of the view:", "");
  // A null answer ends the save without a message, while an empty one goes on to the checks below.
  if (!typed) return;
  SavedView saved;
  saved.name = trimmedViewName(typed);
  saved.eye = camera_.eye;
  saved.dir = camera_.dir;
  saved.up = camera_.up;
  saved.zNear = camera_.zNear;
  saved.zFar = camera_.zFar;
  saved.stepSpacings = settings_.stepSpacings;
  saved.verticalScale = settings_.verticalScale;
  saved.trueScale = settings_.trueScale;
  saved.drawWireframe = settings_.drawWireframe;
  saved.drawTexture = settings_.drawTexture;
  saved.levelOfDetail = settings_.levelOfDetail;
  saved.keepAboveGround = settings_.keepAboveGround;
  saved.picture = PictureChoices{settings_.shading, settings_.light, settings_.colours, settings_.heightRamp};
  std::string problem;
  SavedViewOutcome outcome;
  // Saving needs heights first, then a view that passes its checks; only then is the views file
  // written, under the key of the present terrain.
  if (!grid_.hasHeights())
    outcome.failure = "there is no terrain";
  else if (!checkedView(saved, &problem))
    outcome.failure = problem;
  else
    outcome = saveView(viewsFilePath(), views_.heightsKey, saved);
  // Printed whether or not the save succeeded.
  reportProblems(outcome.problems);
  if (!outcome.saved) {
    // A name that is no name is not echoed: it may hold control characters.
    const std::string named = viewNameProblem(saved.name).empty() ? " \"" + saved.name + "\"" : "";
    const std::string text = "Could not save the view" + named + ": " + outcome.failure + ".";
    std::cerr << "terrain: " << text << std::endl;
    showAlert(text.c_str());
    return;
  }
  rebuildViewsMenu();
  showMessage((outcome.replaced ? "View replaced: " : "View saved: ") + saved.name);
}

void TerrainProgram::restoreView(const SavedView& saved) {
  // Worked out before the settings below are overwritten, since afterwards the old and the saved
  // scale could no longer be told apart.
  const bool rescaled = settings_.trueScale != saved.trueScale || settings_.verticalScale != saved.verticalScale;
  // Its camera belongs to its scale: the whole view waits for the export.
  if (rescaled && scaleHeldByExport()) return;
  // A saved view may lack picture choices; the present shading, light, colours and ramp then stay.
  if (const std::optional<PictureChoices>& picture = saved.picture) {
    settings_.shading = picture->shading;
    settings_.light = picture->light;
    settings_.colours = picture->colours;
    settings_.heightRamp = picture->ramp;
  }
  setDrawWireframe(saved.drawWireframe);
  // Ticks the Shading, Light and Colours items too.
  setDrawTexture(saved.drawTexture);
  setLevelOfDetail(saved.levelOfDetail);
  settings_.keepAboveGround = saved.keepAboveGround;
  settings_.stepSpacings = saved.stepSpacings;
  settings_.trueScale = saved.trueScale;
  settings_.verticalScale = saved.verticalScale;
  // The new scale must be in the settings by now, and the grid rescaled before the camera is
  // checked against the ground.
  if (rescaled && grid_.hasHeights()) rescale();
  showScaleTicks();
  // Starts from the present camera, so whatever a saved view does not hold is kept.
  TerrainCamera camera = camera_;
  camera.eye = saved.eye;
  camera.dir = saved.dir;
  camera.up = saved.up;
  camera.zNear = saved.zNear;
  camera.zFar = saved.zFar;
  // The step is saved in grid spacings and turned back into a length here: 2 spacings on a grid
  // spaced 30 apart give a step of 60.
  camera.step = grid_.spacing() * saved.stepSpacings;
  // A view saved above the ground stays as it is; one edited under it rises.
  if (settings_.keepAboveGround && grid_.hasHeights()) raiseAboveGround(camera, grid_);
  setCamera(camera);
}

void TerrainProgram::showScaleTicks() {
  if (!menuBar) return;
  tick(itemAt(menuBar, menuBar->find_index(keepAboveGroundCallback)), settings_.keepAboveGround);
  tick(itemAt(menuBar, menuBar->find_index(trueScaleCallback)), settings_.trueScale);
  for (const VerticalScaleChoice& choice : kVerticalScales) {
    const std::string path = std::string("&Terrain/Vertical scale/") + choice.label;
    // The factors are compared exactly, so a restored scale that equals none of the choices leaves
    // them all unticked.
    tick(itemNamed(menuBar, path.c_str()), choice.factor == settings_.verticalScale);
  }
}

void TerrainProgram::addViewsMenu() {
  menuBar->add(kSaveItem, 0, saveViewCallback, nullptr, 0);
  // The submenu has to exist before the rebuild, which looks it up and adds no items without it.
  menuBar->add(kViewsMenu, 0, nullptr, nullptr, FL_SUBMENU);
  rebuildViewsMenu();
}

void TerrainProgram::rebuildViewsMenu() {
  // The list is refilled even when there is no menu bar, because restoreStartView() searches it
  // too. Without a heights key it stays empty and the file is not read.
  views_.listed.clear();
  if (!views_.heightsKey.empty()) {
    const ParsedViews parsed = readViewsFile(viewsFilePath());
    reportProblems(parsed.problems);
    views_.listed = viewsOf(parsed.entries, views_.heightsKey);
  }
  const int index = menuBar ? menuBar->find_index(kViewsMenu) : -1;
  if (index < 0) return;
  // Items once added stay, hidden while their view is not listed: the
  // toolkit does not free the labels of items removed from a menu that
  // began as a static table. Adding a label again reuses its item.
  for (int i = index + 1; menuBar->menu()[i].label(); ++i) itemAt(menuBar, i)->hide();
  const std::string prefix = std::string(kViewsMenu) + "/";
  if (views_.listed.empty()) menuBar->add((prefix + kNoViews).c_str(), 0, nullptr, nullptr, FL_MENU_INACTIVE);
  for (std::size_t i = 0; i < views_.listed.size(); ++i) {
    const std::string label = prefix + viewMenuLabel(views_.listed[i].name);
    // Adding afresh also clears the hidden flag and renews the position, which may have changed
    // since the last rebuild.
    menuBar->add(label.c_str(), 0, restoreViewCallback, reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)), 0);
  }
}

void TerrainProgram::restoreStartView() {
  // The request stays pending until there are heights, then is used up whether or not the name is
  // found, so later terrains do not jump to it. The list must already be that of the present
  // terrain.
  if (!views_.startViewPending || !grid_.hasHeights()) return;
  views_.startViewPending = false;
  for (const SavedView& saved : views_.listed) {
    if (saved.name != views_.startView) continue;
    restoreView(saved);
    return;
  }
  std::cerr << "terrain: no view named \"" << views_.startView << "\" is saved for "
            << (views_.heightsKey.empty() ? std::string("this terrain") : views_.heightsKey)
            << "; starting at the start camera" << std::endl;
}
