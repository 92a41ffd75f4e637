#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "camera_views.h"
#include "frame.h"
#include "imageio/image.h"
#include "terrain/render/terrain_renderer.h"
#include "terrain/app/terrain_program.h"
#include "view_readback.h"

// The process's one terrain program, built and shown once with a 640 x 480
// view on the process's own X server (see private_x_server.h). It draws through its own
// renderer unless a test names another (TerrainViewTest::drawThrough).
TerrainProgram& shownProgram();

// The renderer the program built for itself, which it draws through while
// no test names another.
const TerrainRenderer& ownRenderer();

// Gives the program a new grid the way the viewer does, through
// replaceGrid: the fixed scale, the camera placed as at start-up, a new grid
// revision (so the cached path builds its geometry again) and the texture
// forgotten (so initGL, which the view runs before its next frame, uploads
// it again); then both Terrain toggles off.
void useGrid(std::unique_ptr<Image> heights, std::unique_ptr<Image> texture);

// Gives the program a generated grid of this size and seed with its shaded
// texture, through useGrid. False, with a test failure, when there is none.
bool useGeneratedGrid(int width, int height, unsigned seed);

// The four ways the Terrain toggles draw the grid.
enum class Mode { kLit, kTextured, kWireframe, kTexturedWireframe };
inline constexpr Mode kModes[] = {Mode::kLit, Mode::kTextured, Mode::kWireframe, Mode::kTexturedWireframe};
const char* modeName(Mode mode);
// Sets Draw Texture and Draw Wireframe for the mode.
void setMode(TerrainProgram& program, Mode mode);

// Picks the Shading, Light, Colours (not the texture: Draw Texture goes
// off) and Height ramp items for these choices.
void chooseShading(TerrainProgram& program, Shading shading, Light light, SurfaceColours colours,
                   HeightRamp ramp = HeightRamp::kTerrain);
// The defaults of all four.
inline void chooseDefaultShading(TerrainProgram& program) {
  chooseShading(program, Shading::kFlat, Light::kHeadlight, SurfaceColours::kPlain);
}

// Puts the program's camera where the view of the camera views table asks
// (see placeCameraView); false as that is.
bool viewFrom(TerrainProgram& program, CameraView view);

// Draws one frame through the view's own draw and reads it back, top row
// first.
Frame drawFrame();

// Sizes the view and lets the toolkit carry the resize out.
void resizeTestView(int width, int height);

// The base of every test that draws through the terrain program. SetUp
// shows the program and sizes its view to 640 x 480. TearDown gives the
// drawing back to the program's own renderer. A derived SetUp calls this
// one first.
class TerrainViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Draws through this renderer until the test ends; null: the program's own.
  void drawThrough(TerrainRenderer* renderer);

  TerrainProgram* program = nullptr;
};
