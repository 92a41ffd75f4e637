/*
 * Drives the viewer from start-up to exit on the toolkit's event loop. start reads the command
 * line, gets the files or leaves them to the loader, builds the menus and enters run; from then on
 * menu picks, keys, mouse events and the timers of ProgramCallbacks change the settings, the
 * camera or the grid. A change that can alter the picture ends in a redraw and a fresh readout.
 * Worker threads read the grid, so whatever changes its heights or scale first cancels the loader,
 * and prepares the grid again afterwards.
 */
#include "terrain/app/terrain_program.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/gl.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "shell/dialogs.h"
#include "terrain/app/command_line.h"
#include "terrain/app/mesh_export_command.h"
#include "shell/menu_commands.h"
#include "terrain/app/shading_menu.h"
#include "terrain/app/terrain_frame.h"
#include "shell/gl_view.h"
#include "terrain/work/cached_heap.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"
#include "terrain/render/moving_renderer.h"
#include "terrain/readout/ground_clearance.h"
#include "terrain/files/map_locator.h"
#include "terrain/view/navigation.h"
#include "terrain/view/orbit.h"
#include "terrain/files/terrain_files.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/grid/vertical_scale.h"
#include "terrain/lod/moving_detail.h"
#include "terrain/views/views_file.h"

// keyPress hands the toolkit's key code to navigate unchanged, so a difference between the two
// sets of codes would lose or swap keys; the build stops instead.
static_assert(kKeyLeft == FL_Left && kKeyUp == FL_Up && kKeyRight == FL_Right && kKeyDown == FL_Down &&
                  kKeyPageUp == FL_Page_Up && kKeyPageDown == FL_Page_Down,
              "navigation key codes must be the toolkit's");

namespace {

// New heights for the grid, its texture kept.
void takeHeights(TerrainGrid& grid, GridHeights heights) { grid.replace(std::move(heights), grid.releaseTexture()); }

// Gives the program's setting the tick of the menu toggle just picked.
void setFromTick(Fl_Widget* widget, void (TerrainProgram::*set)(bool)) {
  // The toolkit flips a toggle item's tick before it calls back, so value() is already the new
  // state and is stored as it is, not inverted.
  auto* program = dynamic_cast<TerrainProgram*>(theProgram);
  const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(widget)->mvalue();
  if (program && item) (program->*set)(item->value() != 0);
}

}  // namespace

// renderer_ is declared before movingRenderer_ in the class, so it exists when its raw pointer is
// passed to the LodRenderer, and it is destroyed after it. The two declarations must keep that
// order.
TerrainProgram::TerrainProgram()
    : renderer_(std::make_unique<CachedRenderer>()),
      movingRenderer_(std::make_unique<MovingRenderer>(std::make_unique<LodRenderer>(renderer_.get()))) {}

TerrainProgram::~TerrainProgram() {
  // The workers read the grid until they have stopped.
  loader_.cancel();
  // The export reads the grid as well, so it has to end before the grid is emptied below.
  statusStrip_.meshExport.cancel();
  texture_.forget();
  grid_.replace(GridHeights(), nullptr);
}

void TerrainProgram::initGL() {
  setTerrainGLState(grid_);
  texture_.upload(grid_.texture());
  // A new size or a new grid moves what lies under a pointer that stayed put.
  showPointer();
  // Both questions are about the upload just made above. A texture still pending goes up in slices
  // from here, and the view is drawn untextured until it is whole.
  if (texture_.takeRefusalNotice()) reportRefusedTexture();
  if (texture_.pending()) startTextureSlices();
}

void TerrainProgram::setCamera(const TerrainCamera& camera) {
  camera_ = camera;
  if (view) view->redraw();
  showPointer();
}

void TerrainProgram::setDrawTexture(bool on) {
  setToggle(&settings_.drawTexture, on);
  // The height ramp colours the view only while the texture is off, so the shading items' ticks
  // are brought up to date with this toggle.
  showShadingChoices(*this);
}
void TerrainProgram::setDrawWireframe(bool on) { setToggle(&settings_.drawWireframe, on); }
void TerrainProgram::setLevelOfDetail(bool on) { setToggle(&settings_.levelOfDetail, on); }

std::unique_ptr<TerrainRenderer> TerrainProgram::useExactRenderer(std::unique_ptr<TerrainRenderer> exact) {
  // After the swap the parameter holds the renderer used so far, and returning it gives the caller
  // its ownership. Nothing is prepared or redrawn here.
  renderer_.swap(exact);
  return exact;
}

std::unique_ptr<TerrainRenderer> TerrainProgram::useMovingRenderer(std::unique_ptr<TerrainRenderer> moving) {
  movingRenderer_.swap(moving);
  return moving;
}

bool TerrainProgram::drawsHeightColours() const { return ::drawsHeightColours(settings_); }

void TerrainProgram::setupCamera() { loadCamera(camera_, grid_, view->w(), view->h()); }

// Called after a move or a change of scale, never before: the camera first goes where the input
// sends it and is then raised if that is under the surface.
void TerrainProgram::liftCamera() {
  if (settings_.keepAboveGround && grid_.hasHeights()) raiseAboveGround(camera_, grid_);
}

bool TerrainProgram::keyPress(int key) {
  // Any key ends a flight, even one that nothing below takes.
  stopFlight();
  const char* typed = Fl::event_text();
  // The keypad's plus is known by its key code, the main keyboard's by the text typed, since many
  // layouts have it on a shifted key.
  const bool faster = key == FL_KP + '+' || (typed && typed[0] == '+');
  const bool slower = key == FL_KP + '-' || key == '-';
  if (faster || slower) {
    settings_.stepSpacings = changedStep(settings_.stepSpacings, faster);
    // The setting counts grid spacings and the camera's step is a length derived from it: 2
    // spacings of 0.5 give a step of 1.0. Both are set, so that a later grid or scale can work the
    // length out again.
    camera_.step = grid_.fullSpacing() * settings_.stepSpacings;
    showMessage(stepText(settings_.stepSpacings, grid_.fullSpacing(), metresPerUnit(grid_)));
    return true;
  }
  if (key == FL_Home) {
    placeStartCamera();
    view->redraw();
    showPointer();
    return true;
  }
  // A key that navigate does not take returns false, with no redraw.
  if (!navigate(camera_, key, (Fl::event_state() & FL_ALT) != 0)) return false;
  liftCamera();
  view->redraw();
  showPointer();
  return true;
}

bool TerrainProgram::mousePress(const ScreenPoint& position, int button) {
  stopFlight();
  // The slide's remainder and the orbit's pivot belong to one drag, so each press starts without
  // those of the last.
  pointer_.slideRest = SlideRemainder();
  pointer_.position = position;
  pointer_.orbitPivot.reset();
  // The pivot is fixed at the press, and the whole drag turns around that one point. Over the sky
  // there is none, and mouseDrag then leaves the camera alone.
  if (button == 3) pointer_.orbitPivot = groundUnder(position);
  // event_clicks is 0 for a single click and above 0 from the second on. The flight starts after
  // stopFlight above, which would otherwise end it at once.
  if (button == 1 && Fl::event_clicks() > 0) flyTo(position);
  showPointer();
  return false;
}

bool TerrainProgram::mouseDrag(const ScreenPoint& position, const ScreenPoint& last, int button) {
  pointer_.position = position;
  // A drag with no press before it has no distance to go by.
  const bool known = last.x >= 0 && last.y >= 0;
  const int dx = position.x - last.x, dy = position.y - last.y;
  bool moved = false;
  if (known && button == 1) moved = lookAround(camera_, dx, dy);
  if (known && button == 2) moved = slideDrag(camera_, pointer_.slideRest, dx, dy);
  if (known && button == 3 && pointer_.orbitPivot) moved = orbitAround(camera_, *pointer_.orbitPivot, dx, dy);
  // Only a camera that moved needs checking against the ground. The readout follows in either
  // case, because the pointer itself has moved, and the result tells the caller whether the camera
  // did.
  if (moved) liftCamera();
  showPointer();
  return moved;
}

bool TerrainProgram::mouseWheel(const ScreenPoint& position, int, int dy) {
  stopFlight();
  pointer_.position = position;
  // The toolkit counts notches towards the user as positive.
  const bool moved = wheelMove(camera_, -dy);
  if (moved) liftCamera();
  showPointer();
  return moved;
}

bool TerrainProgram::mouseMove(const ScreenPoint& position) {
  pointer_.position = position;
  showPointer();
  return false;
}

bool TerrainProgram::mouseLeave() {
  // No pixel of the view has this position, so the readout comes out empty and showPointer clears
  // the one it last wrote.
  pointer_.position = ScreenPoint{-1, -1};
  showPointer();
  return false;
}

void TerrainProgram::showPointer() {
  if (!statusLine || !view) return;
  std::string text;
  // While a large grid is being prepared the view shows nothing of it.
  if (grid_.hasHeights() && !preparing()) {
    // Dereferences both the locator and the georeference, so it is passed on below only when there
    // is a locator; showScaleChoices makes one only from the grid's georeference.
    auto place = [this](double column, double row) {
      const std::optional<MapPlace> at = pointer_.locator->locate(column, row);
      return at ? placeText(*at, *grid_.heights().georeference()) : std::string();
    };
    // A tiled model's readout is cast against its finest tiles in memory.
    const auto* moving = dynamic_cast<const MovingRenderer*>(movingRenderer_.get());
    text = pointer_.probe.readout(grid_, camera_, view->w(), view->h(), pointer_.position.x, pointer_.position.y,
                                  pointer_.locator ? PointerProbe::PlaceWords(place) : nullptr,
                                  moving ? moving->residentTiles(grid_) : nullptr);
  }
  // The line's text is compared with pointer_.shown, the last readout written here. If the line
  // says "Saved" while shown holds "120 m", an empty readout returns early and "Saved" stays; a
  // readout with text replaces it.
  const char* value = statusLine->value();
  const std::string shown = value ? value : "";
  // Nothing to show clears only a readout: a message put there since stays.
  if (text.empty() && shown != pointer_.shown) return;
  if (text != shown) statusLine->value(text.c_str());
  pointer_.shown = text;
}

void TerrainProgram::setVerticalScaleFactor(double factor) {
  if (scaleHeldByExport()) return;
  // Kept even without heights: prepareView and gridReplaced apply the setting once there are some.
  settings_.verticalScale = factor;
  if (!grid_.hasHeights()) return;
  rescale();
}

void TerrainProgram::setTrueScale(bool on) {
  if (scaleHeldByExport()) return;
  settings_.trueScale = on;
  if (!grid_.hasHeights()) return;
  rescale();
}

void TerrainProgram::rescale() {
  // The worker reads the heights: it stops before they change, and a large
  // grid is prepared again in the background.
  loader_.cancel();
  // Copied before setGridScale overwrites it, because followScale needs the old scale and the new
  // one to carry the camera over. The preparation starts last, so that the worker reads the
  // heights in their new scale.
  const GridScale before = grid_.scale();
  setGridScale(grid_, settings_.trueScale, settings_.verticalScale);
  followScale(camera_, before, grid_);
  liftCamera();
  startPreparation();
  if (view) view->redraw();
  showPointer();
}

void trueScaleCallback(Fl_Widget* widget, void*) { setFromTick(widget, &TerrainProgram::setTrueScale); }

void TerrainProgram::showScaleChoices() {
  // Dropped first, so that a grid without a usable georeference does not keep the map coordinates
  // of the one before it.
  pointer_.locator.reset();
  if (const Georeference* place = grid_.heights().georeference()) {
    MapLocator locator(*place);
    if (locator.valid()) pointer_.locator = std::move(locator);
  }
  // The item is missing until prepareView has added it; find_index then gives -1 and only the
  // locator has been brought up to date.
  const int index = menuBar ? menuBar->find_index(trueScaleCallback) : -1;
  if (index < 0) return;
  Fl_Menu_Item& item = const_cast<Fl_Menu_Item&>(menuBar->menu()[index]);
  if (hasTrueScale(grid_))
    item.activate();
  else
    item.deactivate();
  // The cells' metres, until the pointer's readout takes the line.
  if (statusLine && hasTrueScale(grid_)) statusLine->value(trueScaleLabel(grid_).c_str());
}

void TerrainProgram::setKeepAboveGround(bool on) {
  settings_.keepAboveGround = on;
  liftCamera();
  if (view) view->redraw();
  showPointer();
}

void keepAboveGroundCallback(Fl_Widget* widget, void*) { setFromTick(widget, &TerrainProgram::setKeepAboveGround); }

void verticalScaleCallback(Fl_Widget*, void* data) {
  auto* program = dynamic_cast<TerrainProgram*>(theProgram);
  if (program && data) program->setVerticalScaleFactor(static_cast<const VerticalScaleChoice*>(data)->factor);
}

void movingDetailCallback(Fl_Widget*, void* data) {
  auto* program = dynamic_cast<TerrainProgram*>(theProgram);
  if (program && data) program->setMovingTolerance(static_cast<const MovingDetailChoice*>(data)->tolerance);
}

void TerrainProgram::setMovingTolerance(double pixels) {
  settings_.movingTolerance = pixels;
  if (view) view->redraw();
}

int TerrainProgram::handleOption(int argc, char** argv, int& index) {
  const char* word = argv[index];
  switch (commandWord(word)) {
    case CommandWord::kHelp:
      std::cout << usageText();
      std::exit(0);
    case CommandWord::kVersion:
      std::cout << versionText();
      std::exit(0);
    case CommandWord::kOther:
      return 0;
    case CommandWord::kOption:
      break;
  }
  std::string error;
  // The result is the number of words used, 0 for an option that is not the viewer's, or negative
  // for a failure that error describes. With 2 words taken at index 3, the index moves on to 5.
  const int taken = takeViewerOption(argc, argv, index, commandLine_, error);
  if (taken < 0) {
    std::cerr << error << usageText();
    std::exit(2);
  }
  if (taken > 0) {
    index += taken;
    return taken;
  }
  // The toolkit's own, taken here so that what it does not know is told.
  if (const int eaten = Fl::arg(argc, argv, index)) return eaten;
  std::cerr << unknownOptionText(word) << usageText();
  std::exit(2);
}

void TerrainProgram::openFile(const char* name) {
  if (!name) return;
  ++namedFiles_;
  // With both roles taken, a further file is no reason to start reading behind the window, however
  // large it is.
  const bool roleOpen = !grid_.hasHeights() || !grid_.texture();
  // Once one file is read behind the window, so are the ones after it: which
  // role each takes depends on whether those before it could be read.
  if (loader_.readsLater() || (roleOpen && readsBehindWindow(name))) {
    loader_.readLater(name);
    return;
  }
  // The images are moved out of the grid, offered to the file, and moved back in below; between
  // the two the grid is empty.
  StartupFiles files{grid_.releaseHeights(), grid_.releaseTexture()};
  takeStartupFile(files, name);
  // A name here means that this file gave the heights. A texture leaves the key of the saved views
  // as it was.
  if (!files.heightsName.empty()) views_.heightsKey = viewsKey(files.heightsName);
  grid_.replace(std::move(files.heights), std::move(files.texture));
}

bool TerrainProgram::askForMissingFiles() {
  // A snapshot from the command line opens no dialog.
  if (snapshotOnly()) {
    checkSnapshotFiles();
    return false;
  }
  // Asks again after a file that cannot be read. The loop ends with heights in the grid, with a
  // large file left to the loader, or with the program when the dialog is cancelled.
  while (!grid_.hasHeights()) {
    const char* chosen = chooseFile("Select height data:", "z*.tif", "z4096_gcanyon.tif");
    if (!chosen) std::exit(0);
    // The chooser's buffer is reused by the next dialog.
    const std::string name(chosen);
    if (readsBehindWindow(name.c_str())) {
      loader_.chooseHeightsLater(name);
      break;
    }
    takeHeights(grid_, readHeights(name.c_str()));
    if (!grid_.hasHeights()) reportUnreadable("terrain", name);
    if (grid_.hasHeights()) views_.heightsKey = viewsKey(name);
  }
  // The texture is asked for once, even when the heights are asked again.
  if (!grid_.texture() && loader_.asksForTexture()) {
    const char* chosen = chooseFile("Select texture data:", "rgb*.tif", "rgb4096_gcanyon.tif");
    // Cancelling here is no error: the grid simply stays without a texture.
    if (chosen) {
      const std::string name(chosen);
      if (readsBehindWindow(name.c_str())) {
        loader_.chooseTextureLater(name);
      } else {
        grid_.replace(grid_.releaseHeights(), readPicture(name.c_str()));
        if (!grid_.texture()) reportUnreadable("texture", name);
      }
    }
  }
  // True means that a chosen file still waits for the worker, so the grid may lack heights when
  // this returns.
  return loader_.hasFilesToRead();
}

int TerrainProgram::start(int argc, char** argv) {
  MeshExportRequest request;
  std::string message;
  // Settled before init makes a window: an export, a help or version request and a bad command
  // line all return their exit status from here.
  switch (readExportCommand(argc, argv, Fl::arg, request, message)) {
    case ExportCommand::kHelp:
      std::cout << usageText();
      return 0;
    case ExportCommand::kVersion:
      std::cout << versionText();
      return 0;
    case ExportCommand::kBad:
      std::cerr << message;
      return 2;
    case ExportCommand::kExport:
      return exportMeshFromCommandLine(request);
    case ExportCommand::kNone:
      break;
  }
  keepDrawScratchMemory();
  init(argc, argv, nullptr, 640, 480);
  // prepareView takes the scale, the start camera and the menu ticks from the settings, so the
  // command line's values must be in them first.
  applyCommandLine();
  // With files still to read, the window shows first and asks for what they
  // do not give once they are read.
  if (!loader_.readsLater()) askForMissingFiles();
  prepareView();
  return run();
}

void TerrainProgram::replaceGrid(GridHeights heights, std::unique_ptr<Image> colours, const std::string& heightsFile) {
  stopReading();
  // An export of the grid going is of no use now, and reads what goes.
  statusStrip_.meshExport.cancel();
  // exportingMesh is true while this timer is armed, so stopping it also lets the scale be changed
  // again.
  callbacks_.exportPoll.stop();
  // Heights from no file get an empty key, so the views saved for the former file do not stay
  // attached to them.
  views_.heightsKey = heightsFile.empty() ? std::string() : viewsKey(heightsFile);
  loader_.cancel();
  texture_.forget();
  grid_.replace(std::move(heights), std::move(colours));
  gridReplaced();
}

void TerrainProgram::placeStartCamera() {
  // The camera from the command line counts each time, so the Home key and a new grid return to it
  // and not only the first picture.
  camera_ = startCamera(grid_, settings_.stepSpacings, commandLine_.camera);
}

void TerrainProgram::showMessage(const std::string& text) {
  if (!statusLine) return;
  statusLine->value(text.c_str());
  // Remembered so that endMessage can tell whether the line still holds this message when the time
  // is up.
  statusStrip_.message = text;
  callbacks_.messageEnd.after(kMessageSeconds);
}

void TerrainProgram::endMessage() {
  const char* value = statusLine ? statusLine->value() : nullptr;
  // Something else has been written since, such as a readout, and it is left alone.
  if (!value || statusStrip_.message != value) return;
  // The readout comes back; with none, the line is emptied.
  statusLine->value("");
  // Matches the emptied line, so that showPointer compares the two correctly.
  pointer_.shown.clear();
  showPointer();
}

void TerrainProgram::gridReplaced() {
  // The scale comes first because the camera's place and step and the prepared data all depend on
  // it. The start view comes last, so that it replaces the start camera and finds the views menu
  // already rebuilt.
  setGridScale(grid_, settings_.trueScale, settings_.verticalScale);
  showScaleChoices();
  // The step in force stays the same share of a spacing.
  placeStartCamera();
  texture_.forget();
  if (view) view->invalidate();
  startPreparation();
  followTiles();
  rebuildViewsMenu();
  restoreStartView();
}

void TerrainProgram::prepareView() {
  // There are no heights yet while files are read behind the window; gridReplaced then does the
  // same two steps once they are in.
  if (grid_.hasHeights()) {
    setGridScale(grid_, settings_.trueScale, settings_.verticalScale);
    placeStartCamera();
  }
  // Inserting at the index of Exit puts the new item just before it, in the same menu.
  const int exitItem = menuBar->find_index(exitCallback);
  menuBar->insert(exitItem, "Export mesh...", 0, exportMeshCallback, nullptr, FL_MENU_DIVIDER);
  addToggle("&Terrain/Draw Texture", FL_CTRL + 'x', &settings_.drawTexture, 0);
  addToggle("&Terrain/Draw Wireframe", FL_CTRL + 'w', &settings_.drawWireframe, 0);
  addToggle("&Terrain/Level of Detail", FL_CTRL + 'l', &settings_.levelOfDetail, 0);
  // The loop goes by reference because the item keeps the address of the table's entry as its
  // callback data; the address of a loop copy would be invalid by the time the item is picked.
  for (const MovingDetailChoice& choice : kMovingDetails) {
    const std::string label = std::string("&Terrain/Detail while moving/") + choice.label;
    menuBar->add(label.c_str(), 0, movingDetailCallback, const_cast<MovingDetailChoice*>(&choice),
                 FL_MENU_RADIO | (choice.tolerance == settings_.movingTolerance ? FL_MENU_VALUE : 0));
  }
  menuBar->add("&Terrain/Keep above ground", 0, keepAboveGroundCallback, nullptr,
               FL_MENU_TOGGLE | (settings_.keepAboveGround ? FL_MENU_VALUE : 0));
  menuBar->add("&Terrain/Vertical scale/True scale", 0, trueScaleCallback, nullptr,
               FL_MENU_TOGGLE | FL_MENU_DIVIDER | (settings_.trueScale ? FL_MENU_VALUE : 0));
  // Has to follow the True scale item above, which it finds by its callback and makes pickable or
  // not.
  showScaleChoices();
  for (const VerticalScaleChoice& choice : kVerticalScales) {
    const std::string label = std::string("&Terrain/Vertical scale/") + choice.label;
    menuBar->add(label.c_str(), 0, verticalScaleCallback, const_cast<VerticalScaleChoice*>(&choice),
                 FL_MENU_RADIO | (choice.factor == settings_.verticalScale ? FL_MENU_VALUE : 0));
  }
  addShadingMenu(*this);
  addViewsMenu();
  restoreStartView();
  followTiles();
}

// Numbers are compared exactly, since any difference may change pixels. The camera's step is left
// out because it changes only later moves. The ramp counts only while it colours the view: two
// inputs with different ramps are equal when heightColours is false in both.
bool operator==(const ViewInputs& a, const ViewInputs& b) {
  auto same = [](const Vec3& u, const Vec3& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
  const TerrainCamera &p = a.camera, &q = b.camera;
  const bool sameCamera =
      p.zNear == q.zNear && p.zFar == q.zFar && same(p.eye, q.eye) && same(p.dir, q.dir) && same(p.up, q.up);
  return sameCamera && a.width == b.width && a.height == b.height && a.gridRevision == b.gridRevision &&
         a.textured == b.textured && a.wireframe == b.wireframe && a.renderer == b.renderer &&
         a.shading == b.shading && a.light == b.light && a.heightColours == b.heightColours &&
         (!a.heightColours || a.ramp == b.ramp);
}

// The lambdas run later, from the event loop, and hold the program by reference. That stays valid
// because this object is a member of the program, declared last and so destroyed before the state
// the callbacks use. Being a friend lets them call its private methods.
ProgramCallbacks::ProgramCallbacks(TerrainProgram& program)
    : readingPoll([&program] { program.pollReading(); }),
      preparationPoll([&program] { program.pollPreparation(); }),
      lodUpload([&program] { program.uploadLodSlices(); }),
      textureSlices([&program] { program.uploadTextureSlice(); }),
      textureWait([&program] { program.startTextureSlices(); }),
      refinementDue([&program] { program.scheduleRefinement(); }),
      refinementPieces([&program] { program.refineWhenIdle(); }),
      messageEnd([&program] { program.endMessage(); }),
      commandSnapshot([&program] { program.takeCommandSnapshot(); }),
      flightFrame([&program] { program.flightStep(); }),
      exportPoll([&program] { program.pollMeshExport(); }),
      tilesPoll([&program] { program.pollTiles(); }),
      snapshotWait([&program] { program.pollSnapshotWait(); }) {}
