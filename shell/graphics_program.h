#pragma once

#include <memory>
#include <string>

#include "imageio/image.h"
#include "shell/offscreen_picture.h"
#include "shell/snapshot_size.h"
#include "shell/snapshot_tiles.h"

class Fl_Window;
class Fl_Menu_Bar;
class Fl_Output;
struct Fl_Menu_Item;
class GlView;

// The smallest view the user can size the window down to.
constexpr int kSmallestViewWidth = 160;
constexpr int kSmallestViewHeight = 120;

// A mouse position in view pixels: origin at the view's top-left corner, y down.
struct ScreenPoint {
  int x;
  int y;
};

// The application object of the shell. One exists per process (a derived
// program is a static object); the shell calls it only through the virtual
// hooks below, each with a do-nothing default, so a derived program
// overrides just what it needs. It is never deleted through a base pointer,
// hence no virtual destructor: the hooks keep their slots from 0.
class GraphicsProgram {
 public:
  // Makes the new object theProgram.
  GraphicsProgram();
  GraphicsProgram(const GraphicsProgram&) = delete;
  GraphicsProgram& operator=(const GraphicsProgram&) = delete;

  // Parses the toolkit's options (offered first to handleOption; a "--"
  // ends them), selects a visual, builds the window around a width x height
  // view, titles it "Graphics Program" and passes each remaining word to
  // openFile (or null once when none is left). A null menu means
  // defaultMenu.
  virtual void init(int argc, char** argv, const Fl_Menu_Item* menu, int width, int height);
  // Shows the window and runs the event loop; 0 once the last window closed.
  virtual int run();
  // Called by the view before the first frame and after every size change.
  virtual void initGL();
  // Called by the view for every frame; the default draws a black cross.
  virtual void draw();
  // Called by the animation clock on each tick.
  virtual void animate();
  // Mouse hooks: true asks for a redraw of the view. Buttons: 1 left,
  // 2 middle (or left and right together), 3 right.
  virtual bool mousePress(const ScreenPoint& position, int button);
  virtual bool mouseRelease(const ScreenPoint& position, int button);
  // last is the position of the preceding press or drag.
  virtual bool mouseDrag(const ScreenPoint& position, const ScreenPoint& last, int button);
  // key is Fl::event_key(); true when the key was used. The view does not
  // redraw after it: a keyPress that changes the picture asks for it.
  virtual bool keyPress(int key);
  // Non-zero when argv[index] was taken; index then points past every word
  // consumed. Zero leaves index alone.
  virtual int handleOption(int argc, char** argv, int& index);
  // Once per command-line word left after the options, or once with null.
  virtual void openFile(const char* name);
  // May add widgets from y down (between menu bar and view, and between view
  // and status line) and must leave y below them.
  virtual void addControlsAbove(int& y, int margin);
  virtual void addControlsBelow(int& y, int margin);
  // Called by the Exit command just before the process ends.
  virtual void cleanup();
  // Called by the snapshot for the frame it saves: the picture in full, as
  // it is at rest. The default is draw.
  virtual void drawForSnapshot();
  // The pointer moved over the view with no button held; true asks for a
  // redraw.
  virtual bool mouseMove(const ScreenPoint& position);
  // The pointer left the view; true asks for a redraw.
  virtual bool mouseLeave();
  // The wheel turned over the view by dx, dy notches (dy positive towards
  // the user, as the toolkit counts); true asks for a redraw.
  virtual bool mouseWheel(const ScreenPoint& position, int dx, int dy);
  // Called by a snapshot larger or smaller than the view, once a tile, in
  // a viewport of the tile's size: the picture as drawForSnapshot draws
  // it, as if the view were tile.pictureWidth x tile.pictureHeight, with
  // tile.cut multiplied before the projection. The default puts the cut
  // before the projection drawForSnapshot finds, which suits a program
  // whose draw leaves the projection alone.
  virtual void drawSnapshotTile(const SnapshotTile& tile);
  // Called by the File menu's snapshot items with the item's format. The
  // default takes the snapshot at once (snapshot); a program whose picture
  // is not ready yet may take it later.
  virtual void requestSnapshot(int format);

  // Builds the main window: menu bar, controls above, view, controls below,
  // status line. Called by init with margin kWindowMargin.
  Fl_Window* createWindow(int width, int height, int margin);
  // Sizes the window so that the view is exactly width x height.
  void resizeView(int width, int height);
  // Adds a tickable menu item bound to *value (read once now; it must
  // outlive the menu). The label may hold "/" for a submenu. Returns the
  // item's index. Only after init.
  int addToggle(const char* label, int shortcut, bool* value, int flags = 0);
  // Sets the value bound by addToggle as picking its item would: the value,
  // the item's tick (when the menu has it) and a redraw.
  void setToggle(bool* value, bool on);
  // Starts (true) or stops (false) the animation clock.
  void setAnimating(bool on);
  // Saves what the view shows in the given ImageFormat, through a file
  // dialog. True only when a file was written. Any failure but a Cancel is
  // told to the user in an alert, with the file's name and the reason.
  bool snapshot(int format);
  // The exact picture at snapshotSize, top row first: the view's own frame
  // when it is the view's size, else drawn off the screen in tiles. Null
  // with the reason ("the view has no pixels") when there is none.
  std::unique_ptr<Image> snapshotPicture(std::string& reason);
  // snapshotPicture written to path in the given ImageFormat (by the
  // name's extension when negative), with no dialog. False with the whole
  // message in reason.
  bool saveSnapshot(const char* path, int format, std::string& reason);
  // The "Snapshot size..." dialog: a size it can read becomes snapshotSize,
  // anything else is refused in an alert and the size kept.
  void askSnapshotSize();

  // The size of the snapshots; the view's own at start.
  SnapshotSize snapshotSize;
  // No tile of an off-screen snapshot is larger than this a side.
  int largestSnapshotTile = kLargestSnapshotTile;

  int extraWidth = 0;   // window width minus view width
  int extraHeight = 0;  // window height minus view height
  Fl_Window* window = nullptr;
  GlView* view = nullptr;
  Fl_Output* statusLine = nullptr;
  Fl_Menu_Bar* menuBar = nullptr;
  const Fl_Menu_Item* menu = nullptr;
  float framesPerSecond = 24.0f;  // rate used when the clock is started
  float animationRate = 0.0f;     // rate of the running clock; 0 stopped
};

// The one program object: the last constructed, never cleared.
extern GraphicsProgram* theProgram;

// The option handler given to Fl::args: theProgram->handleOption, or 0.
int optionCallback(int argc, char** argv, int& index);
