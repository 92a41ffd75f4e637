/*
 * Keeps one terrain program alive for the process and gives tests a way to load grids, choose
 * modes and cameras, size the view and read frames back. The first call of shownProgram builds the
 * program, wraps its renderer in a SwitchRenderer and waits for the window; later calls return the
 * same program. Render calls pass through the wrapper, which sends them to a test's renderer when
 * one is set and otherwise to the program's own. State carries over from test to test, so SetUp
 * puts back exact drawing and the view size, and TearDown drops the test's renderer.
 */
#include "terrain_view_test.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstring>

#include "shell/gl_view.h"
#include "terrain/gen/procedural_terrain.h"

namespace {

// Hands each frame to the renderer a test named, or to the program's own.
class SwitchRenderer : public TerrainRenderer {
 public:
  explicit SwitchRenderer(std::unique_ptr<TerrainRenderer> own) : own_(std::move(own)) {}
  void render(const TerrainGrid& grid) override { used().render(grid); }
  void planColumns(const TerrainGrid& grid, std::vector<std::size_t>& cells) override {
    used().planColumns(grid, cells);
  }
  void renderColumns(const TerrainGrid& grid, int first, int last) override {
    used().renderColumns(grid, first, last);
  }
  bool backgroundStep(const TerrainGrid& grid, Preparation::Step& step) override {
    return used().backgroundStep(grid, step);
  }
  void takePrepared(const TerrainGrid& grid) override { used().takePrepared(grid); }
  void takeSlice(const TerrainGrid& grid, double seconds) override { used().takeSlice(grid, seconds); }
  // Repeats the choice made by used(), which is not const and so cannot be called from here.
  bool fitsMemory(const TerrainGrid& grid) const override { return (current ? *current : *own_).fitsMemory(grid); }
  // Borrowed from the test, which must keep it alive while frames are drawn. Null selects own_.
  TerrainRenderer* current = nullptr;
  const TerrainRenderer& own() const { return *own_; }

 private:
  TerrainRenderer& used() { return current ? *current : *own_; }
  std::unique_ptr<TerrainRenderer> own_;
};

TerrainProgram program;
// Points at the wrapper handed to the program. While it is null the program has not been set up,
// which is what shownProgram tests.
SwitchRenderer* switcher = nullptr;

}  // namespace

TerrainProgram& shownProgram() {
  if (!switcher) {
    // Static and writable, since argv takes plain char pointers and these stay valid after init
    // returns.
    static char name[] = "terrain_view_tests";
    static char* argv[] = {name, nullptr};
    program.init(1, argv, nullptr, 640, 480);
    std::unique_ptr<Image> flat = Image::create(2, 2, 1);
    // Four bytes are the whole 2 x 2 image of one channel, so the program starts with a level
    // grid.
    std::memset(flat->pixels, 0, 4);
    program.changeGrid([&](TerrainGrid& grid) { grid.replace(GridHeights(std::move(flat)), nullptr); });
    program.prepareView();
    program.setLevelOfDetail(false);
    // Passing null hands back the renderer in use, which the wrapper takes over before it is
    // installed in its place.
    auto own = std::make_unique<SwitchRenderer>(program.useExactRenderer(nullptr));
    switcher = own.get();
    program.useExactRenderer(std::move(own));
    program.window->show();
    // Gives the window at most 500 waits of up to 0.01 s, about five seconds, to be shown and
    // valid.
    for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
    settleToolkit();
  }
  return program;
}

const TerrainRenderer& ownRenderer() {
  // Makes sure switcher is set before it is used.
  shownProgram();
  return switcher->own();
}

void useGrid(std::unique_ptr<Image> heights, std::unique_ptr<Image> texture) {
  TerrainProgram& p = shownProgram();
  p.replaceGrid(GridHeights(std::move(heights)), std::move(texture));
  p.setDrawTexture(false);
  p.setDrawWireframe(false);
}

bool useGeneratedGrid(int width, int height, unsigned seed) {
  std::unique_ptr<Image> heights = generateHeights(width, height, seed);
  // Shading needs the heights, so a failed generation leaves the texture null too and one test
  // below covers both.
  std::unique_ptr<Image> texture = heights ? shadeTerrain(*heights) : nullptr;
  if (!texture) {
    ADD_FAILURE() << "no generated " << width << " x " << height << " grid";
    return false;
  }
  useGrid(std::move(heights), std::move(texture));
  return true;
}

const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::kLit:
      return "lit";
    case Mode::kTextured:
      return "textured";
    case Mode::kWireframe:
      return "wireframe";
    case Mode::kTexturedWireframe:
      return "textured wireframe";
  }
  return "";
}

void setMode(TerrainProgram& program, Mode mode) {
  program.setDrawTexture(mode == Mode::kTextured || mode == Mode::kTexturedWireframe);
  program.setDrawWireframe(mode == Mode::kWireframe || mode == Mode::kTexturedWireframe);
}

bool viewFrom(TerrainProgram& program, CameraView view) {
  TerrainCamera camera = program.camera();
  // Works on a copy of the camera, which is set back whether or not the view could be placed.
  const bool placed = placeCameraView(view, program.grid(), camera);
  program.setCamera(camera);
  return placed;
}

Frame drawFrame() { return drawAndReadBack(*shownProgram().view); }

void resizeTestView(int width, int height) {
  shownProgram().resizeView(width, height);
  settleToolkit();
}

void TerrainViewTest::SetUp() {
  program = &shownProgram();
  // Every frame exact, unless a test flies with level of detail.
  program->setLevelOfDetail(false);
  resizeTestView(640, 480);
}

void TerrainViewTest::TearDown() {
  // Still null when the program was never shown.
  if (switcher) switcher->current = nullptr;
}

// Needs SetUp to have run, because that is what creates switcher.
void TerrainViewTest::drawThrough(TerrainRenderer* renderer) { switcher->current = renderer; }

void chooseShading(TerrainProgram& program, Shading shading, Light light, SurfaceColours colours, HeightRamp ramp) {
  program.pickShadingChoice(*shadingMenuItem(ShadingGroup::kShading, static_cast<int>(shading)));
  program.pickShadingChoice(*shadingMenuItem(ShadingGroup::kLight, static_cast<int>(light)));
  program.pickShadingChoice(*shadingMenuItem(ShadingGroup::kColours, static_cast<int>(colours)));
  program.pickShadingChoice(*shadingMenuItem(ShadingGroup::kRamp, static_cast<int>(ramp)));
}
