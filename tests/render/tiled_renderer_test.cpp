#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera_views.h"
#include "imageio/image_format.h"
#include "shell/clear_colour.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/tiled_renderer.h"
#include "terrain/tiles/cached_tiles.h"
#include "terrain/tiles/grid_height_source.h"
#include "terrain_view_test.h"
#include "test_data.h"
#include "view_matrices.h"

namespace {

// The tiled renderer over the program's own grid, its tiles read from the
// grid at once, against the exact picture of the same grid.
class TiledRendererTest : public TerrainViewTest {
 protected:
  void useRainier() {
    std::unique_ptr<Image> heights = readImage(testData("terrain/rainier/rainier_1201_height.tif").c_str(), kFormatByExtension);
    std::unique_ptr<Image> texture = readImage(testData("terrain/rainier/rainier_1201_texture.tif").c_str(), kFormatByExtension);
    ASSERT_TRUE(heights && texture);
    useGrid(std::move(heights), std::move(texture));
    makeTiled();
  }
  void useGenerated(int width, int height) {
    ASSERT_TRUE(useGeneratedGrid(width, height, 7));
    makeTiled();
  }
  void makeTiled() {
    tiled.reset();
    tiles = std::make_shared<SynchronousTiles>(std::make_shared<GridHeightSource>(program->grid()));
    tiled = std::make_unique<TiledRenderer>(tiles);
    tiled->setPrepareMilliseconds(-1.0);
  }
  void TearDown() override {
    drawThrough(nullptr);
    drawFrame();  // in the view's context, so the renderer's buffers go with it
    tiled.reset();
    TerrainViewTest::TearDown();
  }
  void loadFrom(int level) {
    for (int l = tiles->pyramid().coarsest(); l >= level; --l) ASSERT_TRUE(tiles->loadLevel(l));
  }
  Frame exactFrame() {
    drawThrough(&exact);
    return drawFrame();
  }
  // Frames until every tile the choice wants from memory has its buffer.
  Frame tiledFrame() {
    drawThrough(tiled.get());
    Frame f = drawFrame();
    for (int k = 0; k < 12 && !tiled->lastChoice().toPrepare.empty(); ++k) f = drawFrame();
    return f;
  }
  std::set<int> drawnLevels() const {
    std::set<int> levels;
    for (const DrawnBlock& block : tiled->lastChoice().drawn) levels.insert(block.key.level);
    return levels;
  }

  CachedRenderer exact;
  std::shared_ptr<SynchronousTiles> tiles;
  std::unique_ptr<TiledRenderer> tiled;
};

// Differing by more than 8 levels on at most `share` of the pixels, never a
// hole with terrain all around it.
void expectClose(const Frame& expected, const Frame& actual, double share, const std::string& what) {
  ASSERT_GT(expected.painted(), expected.width * expected.height / 10) << what;
  const FrameDifference d = compareFrames(expected, actual);
  const int pixels = expected.width * expected.height;
  EXPECT_LE(d.offByMoreThan8, share * pixels) << what << ": " << d.differing << " differ, mean " << d.meanLevels;
  EXPECT_EQ(d.innerHoles, 0) << what;
  std::printf("[ measured ] %s: %.2f%% off by more than 8, %d holes, mean %.3f\n", what.c_str(),
              100.0 * d.offByMoreThan8 / pixels, d.holes, d.meanLevels);
}

bool grey(const Frame& f, int x, int y) {
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return false;
  const unsigned char* p = f.at(x, y);
  return p[0] == kClearGreyByte && p[1] == kClearGreyByte && p[2] == kClearGreyByte;
}

// Cracks: background pixels of a picture that the background around it
// does not reach (no path of background pixels to the picture's border),
// where the exact picture shows terrain within 2 pixels all round. Seen
// from above, a gap in the surface shows the background under it; an
// outline that falls short of the exact one lets through background joined
// to the sky, though pockets between a coarser tile's peaks on the horizon
// count too, so the views tested keep the horizon out.
int cracks(const Frame& exact, const Frame& f) {
  std::vector<char> open(static_cast<std::size_t>(f.width) * f.height, 0);
  std::vector<std::pair<int, int>> stack;
  auto reach = [&](int x, int y) {
    if (!grey(f, x, y) || open[static_cast<std::size_t>(y) * f.width + x]) return;
    open[static_cast<std::size_t>(y) * f.width + x] = 1;
    stack.emplace_back(x, y);
  };
  for (int x = 0; x < f.width; ++x) {
    reach(x, 0);
    reach(x, f.height - 1);
  }
  for (int y = 0; y < f.height; ++y) {
    reach(0, y);
    reach(f.width - 1, y);
  }
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    reach(x - 1, y);
    reach(x + 1, y);
    reach(x, y - 1);
    reach(x, y + 1);
  }
  auto inner = [&](int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (grey(exact, x + dx, y + dy)) return false;
    return true;
  };
  int n = 0;
  for (int y = 2; y + 2 < f.height; ++y)
    for (int x = 2; x + 2 < f.width; ++x)
      n += grey(f, x, y) && !open[static_cast<std::size_t>(y) * f.width + x] && inner(x, y);
  return n;
}

class TiledViews : public TiledRendererTest, public ::testing::WithParamInterface<CameraView> {};

// Every tile of level 0 in memory and no tolerance to spare: the grid
// itself, drawn as triangles, under each shading and the texture.
TEST_P(TiledViews, FinestTilesGiveTheExactPicture) {
  useRainier();
  if (HasFatalFailure()) return;
  loadFrom(0);
  tiled->setTolerance(1e-9);
  tiled->setTriangleBudget(0);
  viewFrom(*program, GetParam());
  const struct {
    const char* name;
    Shading shading;
    Light light;
    SurfaceColours colours;
    bool textured;
  } choices[] = {{"flat", Shading::kFlat, Light::kHeadlight, SurfaceColours::kPlain, false},
                 {"smooth sun", Shading::kSmooth, Light::kSun, SurfaceColours::kPlain, false},
                 {"height ramp", Shading::kSmooth, Light::kHeadlight, SurfaceColours::kHeight, false},
                 {"textured", Shading::kFlat, Light::kHeadlight, SurfaceColours::kPlain, true}};
  for (const auto& c : choices) {
    const std::string what = std::string(cameraViewName(GetParam())) + ", " + c.name;
    chooseShading(*program, c.shading, c.light, c.colours);
    program->setDrawTexture(c.textured);
    const Frame expected = exactFrame();
    const Frame actual = tiledFrame();
    EXPECT_EQ(drawnLevels(), (std::set<int>{0})) << what;
    expectClose(expected, actual, 0.01, what);
  }
  chooseDefaultShading(*program);
}

INSTANTIATE_TEST_SUITE_P(Views, TiledViews,
                         ::testing::Values(CameraView::kStart, CameraView::kFlownTurnRight, CameraView::kLow,
                                           CameraView::kOverview, CameraView::kRolled, CameraView::kBelow,
                                           CameraView::kUnderside),
                         CameraViewTestName());

// With only the coarsest tile in memory the picture is whole, and the
// tiles under it are wanted.
TEST_F(TiledRendererTest, TheCoarsestTileAloneGivesAWholePicture) {
  useGenerated(1025, 769);
  if (HasFatalFailure()) return;
  loadFrom(tiles->pyramid().coarsest());
  for (CameraView view : {CameraView::kStart, CameraView::kLow}) {
    viewFrom(*program, view);
    const Frame expected = exactFrame();
    const Frame actual = tiledFrame();
    EXPECT_EQ(drawnLevels(), (std::set<int>{tiles->pyramid().coarsest()}));
    EXPECT_EQ(cracks(expected, actual), 0) << cameraViewName(view);
    // The source is asked for the tiles drawn first, then those wanted.
    ASSERT_FALSE(tiled->lastChoice().wanted.empty());
    const std::vector<TileKey>& asked = tiles->lastWanted();
    ASSERT_EQ(asked.size(), 1 + tiled->lastChoice().wanted.size());
    EXPECT_EQ(asked.front(), (TileKey{tiles->pyramid().coarsest(), 0, 0}));
    EXPECT_EQ(asked[1], tiled->lastChoice().wanted.front());
  }
}

// Level 0 on the left half of the grid, level 2 on the rest: no cracks
// where they meet, on a grid rough at every point (so the finer edge
// stands far off the coarser one), seen from above at a slant.
TEST_F(TiledRendererTest, MixedLevelsShowNoCracks) {
  std::unique_ptr<Image> rough = Image::create(1025, 1025, 1);
  ASSERT_TRUE(rough);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> level(40, 215);
  for (std::size_t k = 0; k < rough->size(); ++k) rough->pixels[k] = static_cast<unsigned char>(level(random));
  useGrid(std::move(rough), nullptr);
  makeTiled();
  loadFrom(2);
  for (int level : {1, 0})
    for (int y = 0; y < tiles->pyramid().tilesJ(level); ++y)
      for (int x = 0; x < tiles->pyramid().tilesI(level) / 2; ++x) ASSERT_TRUE(tiles->load({level, x, y}));
  tiled->setTolerance(1e-9);
  tiled->setTriangleBudget(0);
  const TerrainGrid& grid = program->grid();
  const double s = grid.spacing(), top = grid.vertex(0, 0).z + 255 * grid.exaggeration() * grid.heightScale();
  // Over the level 2 side looking down across the line where they meet,
  // the horizon out of view.
  const struct {
    const char* name;
    Vec3 eye, target;
  } places[] = {{"across", Vec3(620 * s, 420 * s, top + 40 * s), Vec3(500 * s, 520 * s, top - 60 * s)},
                {"along", Vec3(530 * s, 300 * s, top + 60 * s), Vec3(512 * s, 600 * s, top - 100 * s)},
                {"steep", Vec3(700 * s, 300 * s, top + 400 * s), Vec3(512 * s, 512 * s, top - 600 * s)}};
  for (const auto& place : places) {
    TerrainCamera camera = program->camera();
    camera.eye = gridToWorld(grid.frame(), place.eye);
    camera.dir = unit(gridToWorld(grid.frame(), place.target) - camera.eye);
    camera.up = upFor(camera.dir);
    program->setCamera(camera);
    const Frame expected = exactFrame();
    const Frame actual = tiledFrame();
    EXPECT_EQ(drawnLevels(), (std::set<int>{0, 2})) << place.name;
    EXPECT_EQ(cracks(expected, actual), 0) << place.name;
  }
}

// The vertical scale goes into the tiles' frame: the same buffers give the
// exaggerated picture, as close to the exact one.
TEST_F(TiledRendererTest, TheVerticalScaleFollowsWithoutNewBuffers) {
  useRainier();
  if (HasFatalFailure()) return;
  loadFrom(0);
  tiled->setTolerance(1e-9);
  tiled->setTriangleBudget(0);
  const Frame before = tiledFrame();
  const std::size_t prepared = tiled->preparedTiles();
  program->setVerticalScaleFactor(4.0);
  const Frame expected = exactFrame();
  drawThrough(tiled.get());
  const Frame actual = drawFrame();
  EXPECT_EQ(tiled->lastPrepared(), 0u);
  EXPECT_EQ(tiled->preparedTiles(), prepared);
  EXPECT_GT(differingPixels(before, actual), actual.width * actual.height / 10);
  expectClose(expected, actual, 0.01, "4x vertical scale");
  program->setVerticalScaleFactor(1.0);
}

// A tile the source lets go takes its buffer with it, and its parent is
// drawn in its place; a small budget holds detail back and says so.
TEST_F(TiledRendererTest, DroppedTilesAndTheBudget) {
  useGenerated(1025, 1025);
  if (HasFatalFailure()) return;
  loadFrom(0);
  viewFrom(*program, CameraView::kLow);
  tiled->setTolerance(0.5);
  tiled->setTriangleBudget(0);
  tiledFrame();
  EXPECT_FALSE(tiled->detailReduced());
  const std::size_t all = tiled->lastChoice().triangles;
  const std::size_t prepared = tiled->preparedTiles();
  for (int y = 0; y < tiles->pyramid().tilesJ(0); ++y)
    for (int x = 0; x < tiles->pyramid().tilesI(0); ++x) tiles->drop({0, x, y});
  const Frame expected = exactFrame();
  const Frame coarser = tiledFrame();
  EXPECT_LT(tiled->preparedTiles(), prepared);
  EXPECT_EQ(drawnLevels().count(0), 0u);
  EXPECT_EQ(cracks(expected, coarser), 0);
  ASSERT_TRUE(tiles->loadLevel(0));
  tiled->setTriangleBudget(all / 3);
  tiledFrame();
  EXPECT_TRUE(tiled->detailReduced());
  EXPECT_LE(tiled->lastChoice().triangles, all / 3);
  EXPECT_GT(tiled->lastChoice().tolerance, 0.5);
}

// Through the tile cache's workers: the first frames draw what has come,
// never waiting, and the frames that follow reach the finest picture.
TEST_F(TiledRendererTest, StreamsFromTheTileCacheToTheFinestPicture) {
  useRainier();
  if (HasFatalFailure()) return;
  auto cache = std::make_shared<TileCache>(std::make_shared<GridHeightSource>(program->grid()));
  tiled = std::make_unique<TiledRenderer>(std::make_shared<CachedTiles>(cache));
  tiled->setTolerance(1e-9);
  tiled->setTriangleBudget(0);
  viewFrom(*program, CameraView::kStart);
  const Frame expected = exactFrame();
  drawThrough(tiled.get());
  Frame actual = drawFrame();
  std::set<int> first = drawnLevels();
  const auto start = std::chrono::steady_clock::now();
  while (tiled->wantsMore() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    if (!cache->takeArrivals()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    actual = drawFrame();
  }
  EXPECT_FALSE(tiled->wantsMore());
  EXPECT_EQ(cache->missing(), 0u);
  EXPECT_TRUE(first.empty() || *first.begin() > 0);
  EXPECT_EQ(drawnLevels(), (std::set<int>{0}));
  expectClose(expected, actual, 0.01, "streamed");
}

}  // namespace

// Draws the tiled renderer's picture at rest through the program's frame:
// whole, or planned and then drawn a few tiles a piece.
class RestThrough : public TerrainRenderer {
 public:
  RestThrough(TiledRenderer& tiled, int tilesAPiece) : tiled_(tiled), tilesAPiece_(tilesAPiece) {}
  void render(const TerrainGrid& grid) override {
    if (tilesAPiece_ == 0) {
      tiled_.renderAtRest(grid);
      return;
    }
    std::vector<std::size_t> cells;
    tiled_.planRestPicture(grid, cells);
    pieces = 0;
    for (std::size_t first = 0; first < cells.size(); first += tilesAPiece_, ++pieces)
      tiled_.renderRestPieces(grid, static_cast<int>(first), static_cast<int>(first + tilesAPiece_));
  }
  int pieces = 0;

 private:
  TiledRenderer& tiled_;
  int tilesAPiece_;
};

// The picture at rest drawn in pieces of a few tiles is the same picture as
// drawn whole; planned with no time to make buffers it makes one tile's a
// plan, says it is not complete, and is whole once every buffer is made.
TEST_F(TiledRendererTest, ThePictureAtRestInPiecesIsTheWholeOne) {
  useGenerated(513, 385);
  if (HasFatalFailure()) return;
  loadFrom(0);
  viewFrom(*program, CameraView::kStart);
  tiled->setRestPrepareMilliseconds(0.0);
  RestThrough pieced(*tiled, 3);
  drawThrough(&pieced);
  drawFrame();
  EXPECT_FALSE(tiled->restPictureComplete());
  EXPECT_EQ(tiled->lastPrepared(), 1u);
  int plans = 1;
  for (; plans < 200 && !tiled->restPictureComplete(); ++plans) drawFrame();
  ASSERT_TRUE(tiled->restPictureComplete());
  EXPECT_GT(plans, 3);
  const Frame inPieces = drawFrame();
  EXPECT_GT(pieced.pieces, 3);
  RestThrough whole(*tiled, 0);
  drawThrough(&whole);
  const Frame atOnce = drawFrame();
  EXPECT_EQ(differingPixels(inPieces, atOnce), 0);
  expectClose(exactFrame(), atOnce, 0.01, "the picture at rest");
}

// The picture at rest from above under flat shading, every tile in memory:
// the heights' error hardly shows looking straight down, but the coarser
// levels' facets take another light, so the grid's own cells are drawn and
// it is the exact picture, on a smooth model and on a rough one.
TEST_F(TiledRendererTest, ThePictureAtRestFromAboveIsTheExactOne) {
  for (const std::string model : {"rainier", "generated"}) {
    if (model == "rainier") useRainier();
    else useGenerated(2049, 1537);
    if (HasFatalFailure()) return;
    loadFrom(0);
    chooseShading(*program, Shading::kFlat, Light::kHeadlight, SurfaceColours::kPlain);
    viewFrom(*program, CameraView::kOverview);
    RestThrough whole(*tiled, 0);
    drawThrough(&whole);
    const Frame atRest = drawFrame();
    EXPECT_EQ(drawnLevels(), (std::set<int>{0})) << model;
    expectClose(exactFrame(), atRest, 0.01, model + ", from above at rest");
  }
  chooseDefaultShading(*program);
}

// Hands the program's moving frames and picture at rest to the tiled
// renderer, and counts the plans and pieces of the pass.
class CountingTiled : public TerrainRenderer {
 public:
  explicit CountingTiled(TiledRenderer& tiled) : tiled_(tiled) {}
  bool available() override { return tiled_.available(); }
  void render(const TerrainGrid& grid) override { tiled_.render(grid); }
  bool drawsRestPicture() const override { return true; }
  void renderAtRest(const TerrainGrid& grid) override { tiled_.renderAtRest(grid); }
  void planRestPicture(const TerrainGrid& grid, std::vector<std::size_t>& cells) override {
    ++plans;
    tiled_.planRestPicture(grid, cells);
  }
  void renderRestPieces(const TerrainGrid& grid, int first, int last) override {
    ++pieces;
    tiled_.renderRestPieces(grid, first, last);
  }
  bool restPictureComplete() const override { return tiled_.restPictureComplete(); }
  int plans = 0;
  int pieces = 0;

 private:
  TiledRenderer& tiled_;
};

// The program's pass over a tiled model: the step that plans it (and makes
// buffers) draws no piece, so the event loop answers before the first one;
// the pass then ends in the picture at rest drawn whole.
TEST_F(TiledRendererTest, TheProgramsPassPlansInAStepOfItsOwnThenIsTheWholePicture) {
  useGenerated(513, 385);
  if (HasFatalFailure()) return;
  loadFrom(0);
  viewFrom(*program, CameraView::kStart);
  // The program's grid says its tiles are read from the same heights.
  program->changeGrid([&](TerrainGrid& grid) {
    GridHeights heights(generateHeights(513, 385, 7));
    heights.setTiles(std::make_shared<GridHeightSource>(grid));
    grid.replace(std::move(heights), nullptr);
  });
  struct Restore {
    TerrainProgram& p;
    std::unique_ptr<TerrainRenderer> own;
    ~Restore() {
      p.useMovingRenderer(std::move(own));
      p.setRefinementPacing(RefinementPacing());
    }
  } restore{*program, program->useMovingRenderer(std::make_unique<CountingTiled>(*tiled))};
  auto* counting = dynamic_cast<CountingTiled*>(program->movingRenderer());
  ASSERT_TRUE(counting);
  program->setLevelOfDetail(true);
  program->setRefinementPacing(RefinementPacing{20000, false, false});
  drawThrough(nullptr);
  drawFrame();
  ASSERT_EQ(program->rest().refinement.state(), Refinement::State::kMoving);
  EXPECT_EQ(program->drawNextPiece(1e12), TerrainProgram::RefineStep::kPiece);
  EXPECT_EQ(counting->plans, 1);
  EXPECT_EQ(counting->pieces, 0);
  EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kRefining);
  TerrainProgram::RefineStep step = TerrainProgram::RefineStep::kPiece;
  for (int k = 0; k < 1000 && step == TerrainProgram::RefineStep::kPiece; ++k) step = program->drawNextPiece(1e12);
  ASSERT_EQ(step, TerrainProgram::RefineStep::kWhole);
  EXPECT_EQ(counting->plans, 1);
  EXPECT_GT(counting->pieces, 1);
  const Frame pieced = readBackBuffer(*program->view);
  EXPECT_GT(pieced.painted(), pieced.width * pieced.height / 4);
  program->setLevelOfDetail(false);
  RestThrough whole(*tiled, 0);
  drawThrough(&whole);
  EXPECT_EQ(differingPixels(pieced, drawFrame()), 0);
}
