// Buffer objects are GL 1.5; Mesa's libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/tiled_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "terrain/render/lod_renderer.h"
#include "terrain/render/lod_texture_units.h"
#include "terrain/render/lod_view_gl.h"
#include "terrain/tiles/tile_error.h"
#include "terrain/work/clock.h"

namespace {

// With a buffer bound, GL reads the pointer argument of its array and draw calls as a byte offset
// into that buffer.
const void* bufferOffset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// Levels to the grid's z; never quite flat, so that GL can invert the
// tile's frame for its normals.
double levelUnits(const GridScale& scale) {
  // The sign survives the clamp: -1e-15 becomes -1e-12, while an exaggeration of 0 gives 1e-12.
  const double a = scale.exaggeration * scale.heightScale;
  return std::abs(a) < 1e-12 ? (a < 0.0 ? -1e-12 : 1e-12) : a;
}

}  // namespace

// What one draw reads once from GL and the grid, so that beginTile need not query GL again for
// each tile.
struct TiledRenderer::Frame {
  LodView view;
  GridScale scale;
  const TilePyramid* pyramid = nullptr;
  bool textured = false;
  bool ramp = false;
  // The plane for s as set in the grid's frame; beginTile rewrites it for each tile from this
  // copy, never from the previous tile's plane.
  double rampPlane[4] = {0.0, 0.0, 0.0, 0.0};
  bool wireframe = false;
  bool smooth = false;
  bool skirts = true;
  bool cull = false;
  Vec3 eye;
};

TiledRenderer::TiledRenderer(std::shared_ptr<ResidentTiles> tiles)
    : source_(std::move(tiles)), triangleBudget_(kLodTriangleBudget) {}

TiledRenderer::~TiledRenderer() {
  // Only the current context's objects can be deleted.
  if (context_ == glXGetCurrentContext()) return;
  for (auto& entry : tiles_) entry.second.vertices.abandon();
  for (auto& entry : indices_) entry.second->buffer.abandon();
}

void TiledRenderer::followContext() {
  // Must run before any buffer name is used in a frame. resident_ is kept, as its measurements
  // hold no GL objects, while gpuBytes_ returns to 0 together with tiles_.
  const void* now = glXGetCurrentContext();
  if (now == context_) return;
  for (auto& entry : tiles_) entry.second.vertices.abandon();
  for (auto& entry : indices_) entry.second->buffer.abandon();
  tiles_.clear();
  indices_.clear();
  gpuBytes_ = 0;
  context_ = now;
}

void TiledRenderer::dropGone() {
  // Runs before the choice, so that it cannot count on a buffer whose tile has left memory. The
  // bytes are subtracted before the erase, while the entry still exists. Index buffers stay: they
  // belong to a tile size, not to a tile.
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    if (source_->find(it->first)) {
      ++it;
      continue;
    }
    gpuBytes_ -= it->second.vertices.bytes();
    it = tiles_.erase(it);
  }
  for (auto it = resident_.begin(); it != resident_.end();)
    it = source_->find(it->first) ? std::next(it) : resident_.erase(it);
}

TileState TiledRenderer::state(const TileKey& key) {
  // Looks first among tiles with buffers, then among measurements already made, and only then
  // measures the tile and remembers the result. A tile not in memory gets a default state that is
  // not stored, so it is looked up again next time.
  auto drawn = tiles_.find(key);
  if (drawn != tiles_.end()) return drawn->second.state;
  auto known = resident_.find(key);
  if (known != resident_.end()) return known->second;
  const auto tile = source_->find(key);
  if (!tile) return TileState{};
  TileState s = measureTile(source_->pyramid(), *tile);
  s.presence = TilePresence::kResident;
  resident_.emplace(key, s);
  return s;
}

TileChoice TiledRenderer::choose(const TerrainGrid& grid, double tolerance, std::size_t budget, TileErrors errors) {
  const LodView view = currentLodView(tolerance, budget);
  // The selection asks for states through the callback, so choosing may itself measure tiles and
  // fill resident_.
  return selectTiles(
      source_->pyramid(), grid.fullScale(), view, [this](const TileKey& key) { return state(key); }, errors);
}

TiledRenderer::Indices* TiledRenderer::indicesFor(int samplesI, int samplesJ) {
  // Tiles with the same sample counts share one index buffer. A slot whose allocation failed stays
  // without a name and is not tried again until followContext clears the map.
  auto& slot = indices_[{samplesI, samplesJ}];
  if (slot) return slot->buffer.name() ? slot.get() : nullptr;
  slot = std::make_unique<Indices>();
  slot->layout = tileIndices(samplesI, samplesJ);
  const auto& v = slot->layout.indices;
  if (!v.empty()) slot->buffer.allocate(GL_ELEMENT_ARRAY_BUFFER, v.size() * sizeof(std::uint16_t), v.data());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return slot->buffer.name() ? slot.get() : nullptr;
}

bool TiledRenderer::prepareTile(const TileKey& key) {
  const auto tile = source_->find(key);
  if (!tile) return false;
  // Sides go in the order -x, +x, -y, +y.
  const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
  // neighbours holds bare pointers; these shared pointers keep the tiles beside alive while the
  // mesh is built.
  std::shared_ptr<const TileHeights> beside[4];
  TileNeighbours neighbours;
  for (int side = 0; side < 4; ++side) {
    beside[side] = source_->find({key.level, key.x + dx[side], key.y + dy[side]});
    neighbours.side[side] = beside[side].get();
  }
  TileMesh mesh;
  try {
    mesh = buildTileMesh(source_->pyramid(), *tile, neighbours);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (mesh.vertices == 0 || !indicesFor(tile->samplesI, tile->samplesJ)) return false;
  // Read before tiles_[key] makes its entry: state looks in tiles_ first and would otherwise
  // return the new, empty state.
  const TileState s = state(key);
  Tile& made = tiles_[key];
  const std::size_t p = mesh.positions.size() * sizeof(float), n = mesh.smoothNormals.size() * sizeof(std::int16_t);
  // One buffer holds the positions, then the smooth normals, then the flat ones. beginTile works
  // out its offsets from this order, so the two must change together.
  if (!made.vertices.allocate(GL_ARRAY_BUFFER, mesh.bytes(), nullptr)) {
    tiles_.erase(key);
    return false;
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(p), mesh.positions.data());
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(p), static_cast<GLsizeiptr>(n), mesh.smoothNormals.data());
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(p + n), static_cast<GLsizeiptr>(n), mesh.flatNormals.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  made.state = s;
  made.state.presence = TilePresence::kDrawable;
  made.lastFrame = frame_;
  gpuBytes_ += made.vertices.bytes();
  // The state now lives in tiles_, so a key stays in only one of the two maps.
  resident_.erase(key);
  return true;
}

void TiledRenderer::prepare(const std::vector<TileKey>& keys, double ms) {
  const auto start = std::chrono::steady_clock::now();
  for (const TileKey& key : keys) {
    // The time is checked only between tiles, and only once the frame has made one. With 4 ms
    // allowed and tiles of 3 ms each, the second starts at 3 ms and the loop stops at 6. A tile
    // that fails does not count as made.
    if (ms >= 0.0 && lastPrepared_ > 0 && millisecondsSince(start) >= ms) break;
    if (prepareTile(key)) ++lastPrepared_;
  }
}

void TiledRenderer::askForTiles(const TileChoice& choice) {
  // The tiles the picture stands on first, so that a list cut to the
  // cache's budget keeps them.
  std::vector<TileKey> keys;
  keys.reserve(choice.wanted.size() + choice.toPrepare.size() + choice.drawnTiles.size() + choice.kept.size());
  for (const auto* list : {&choice.kept, &choice.drawnTiles, &choice.toPrepare, &choice.wanted})
    keys.insert(keys.end(), list->begin(), list->end());
  source_->want(keys);
}

void TiledRenderer::render(const TerrainGrid& grid) {
  ++frame_;
  lastPrepared_ = 0;
  if (!available()) {
    lastChoice_ = TileChoice{};
    return;
  }
  followContext();
  dropGone();
  // The choice is not repeated after prepare, so buffers made in this frame are first drawn by the
  // next one. trim comes last, when draw has marked the tiles in use.
  lastChoice_ = choose(grid, tolerance_, triangleBudget_, TileErrors::kHeights);
  prepare(lastChoice_.toPrepare, prepareMs_);
  askForTiles(lastChoice_);
  draw(grid, lastChoice_);
  trim();
}

void TiledRenderer::renderAtRest(const TerrainGrid& grid) {
  chooseAtRest(grid, -1.0);
  if (available()) draw(grid, lastChoice_);
  trim();
}

void TiledRenderer::planRestPicture(const TerrainGrid& grid, std::vector<std::size_t>& cells) {
  chooseAtRest(grid, restPrepareMs_);
  cells.clear();
  const TilePyramid& p = source_->pyramid();
  // A copy, because a frame rendered between two pieces replaces lastChoice_. Entry n of cells
  // stands for block n of this copy, which is how renderRestPieces reads first and last; a cell is
  // two triangles.
  restChoice_ = lastChoice_;
  for (const DrawnBlock& block : restChoice_.drawn) cells.push_back(blockTriangles(p, block.key) / 2);
}

void TiledRenderer::renderRestPieces(const TerrainGrid& grid, int first, int last) {
  if (!available() || first < 0 || last <= first) return;
  draw(grid, restChoice_, static_cast<std::size_t>(first), static_cast<std::size_t>(last));
  // Trimming waits for the last piece, so that no buffer a later piece needs is dropped on the
  // way.
  if (static_cast<std::size_t>(last) >= restChoice_.drawn.size()) trim();
}

void TiledRenderer::chooseAtRest(const TerrainGrid& grid, double prepareMs) {
  ++frame_;
  lastPrepared_ = 0;
  if (!available()) {
    lastChoice_ = TileChoice{};
    return;
  }
  followContext();
  dropGone();
  // At rest the tolerance is never looser than kLodRestTolerance, but a tighter one that was set
  // is kept.
  const double tolerance = std::min(tolerance_, kLodRestTolerance);
  lastChoice_ = choose(grid, tolerance, 0, TileErrors::kHeightsAndShading);
  // Each pass can reach one level finer; a tile that cannot be made stops
  // it, and so does the time allowed.
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < source_->pyramid().levels() && !lastChoice_.toPrepare.empty(); ++pass) {
    // The first pass makes one buffer at least, however short the time.
    const double left = std::max(prepareMs - millisecondsSince(start), 0.0);
    if (prepareMs >= 0.0 && pass > 0 && left <= 0.0) break;
    const std::size_t before = lastPrepared_;
    // Later passes get only what is left: with 10 ms allowed and 6 spent, the next has 4. Choosing
    // again then lets the new buffers take part.
    prepare(lastChoice_.toPrepare, prepareMs >= 0.0 ? left : -1.0);
    lastChoice_ = choose(grid, tolerance, 0, TileErrors::kHeightsAndShading);
    if (lastPrepared_ == before) break;
  }
  askForTiles(lastChoice_);
}

void TiledRenderer::trim() {
  // Drops the buffers longest unused until the total fits. Tiles marked in the current frame are
  // passed over, so the total can stay above the limit: of 300 MiB with 20 MiB unmarked, 280
  // remain.
  if (gpuBytes_ <= kTiledGpuBytes) return;
  std::vector<std::pair<std::uint64_t, TileKey>> byAge;
  for (const auto& entry : tiles_)
    if (entry.second.lastFrame != frame_) byAge.emplace_back(entry.second.lastFrame, entry.first);
  std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& old : byAge) {
    if (gpuBytes_ <= kTiledGpuBytes) break;
    auto found = tiles_.find(old.second);
    gpuBytes_ -= found->second.vertices.bytes();
    tiles_.erase(found);
  }
}

TiledRenderer::EyeGround TiledRenderer::eyeGround(const Frame& frame, const TileChoice& choice) const {
  const Vec3& eye = frame.eye;
  const double s = frame.scale.spacing;
  const TilePyramid& p = *frame.pyramid;
  // Written as negated comparisons so that a NaN eye also leaves here. Outside the grid both
  // answers are false: skirts are drawn and nothing is culled.
  if (!(s > 0.0) || !(eye.x >= 0.0 && eye.y >= 0.0 && eye.x <= (p.width() - 1) * s && eye.y <= (p.height() - 1) * s))
    return {};
  const int i = static_cast<int>(std::lround(eye.x / s)), j = static_cast<int>(std::lround(eye.y / s));
  for (const DrawnBlock& block : choice.drawn) {
    const TileKey key = blockTile(block.key);
    const BlockSamples bs = blockSamples(p, block.key);
    // Both bounds are inclusive, so on an edge shared by two blocks the first one listed answers.
    if (i < p.gridI(key, bs.k0) || i > p.gridI(key, bs.k1) || j < p.gridJ(key, bs.l0) || j > p.gridJ(key, bs.l1))
      continue;
    const TilePyramid::Span span = p.span(key);
    const auto tile = source_->find(key);
    if (!tile) return {};
    // The samples of the cell under the eye, and the nearest of them.
    const int st = TilePyramid::stride(key.level);
    // With a stride of 4 and the eye 10 points into the tile, k0 is 2 (samples at 8 and 12) and
    // the nearest sample k is 3. The caps keep k0 + 1 and k within the tile at its far edge.
    const int k0 = std::min((i - span.i0) / st, tile->samplesI - 2), l0 = std::min((j - span.j0) / st, tile->samplesJ - 2);
    const int k = std::min((i - span.i0 + st / 2) / st, tile->samplesI - 1);
    const int l = std::min((j - span.j0 + st / 2) / st, tile->samplesJ - 1);
    float high = tile->level(k, l);
    for (int dl = 0; dl <= 1; ++dl)
      for (int dk = 0; dk <= 1; ++dk) high = std::max(high, tile->level(std::max(k0, 0) + dk, std::max(l0, 0) + dl));
    const double a = levelUnits(frame.scale), b = frame.scale.heightOffset;
    // Recovers the near distance of a perspective projection: near 1 and far 3 give entries -2 and
    // -3, and -3 / (-2 - 1) = 1.
    const double nearPlane = frame.view.projection[14] / (frame.view.projection[10] - 1.0);
    // A ray from above the drawn surface meets it from above first: faces
    // turned away are hidden.
    return {eye.z < tile->level(k, l) * a + b, a > 0.0 && eye.z > high * a + b + nearPlane};
  }
  return {};
}

void TiledRenderer::draw(const TerrainGrid& grid, const TileChoice& choice, std::size_t first, std::size_t last) {
  Frame frame;
  frame.view = currentLodView(choice.tolerance, 0);
  frame.scale = grid.fullScale();
  frame.pyramid = &source_->pyramid();
  frame.textured = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
  // GL prefers the 2-D texture when both targets are enabled, so the ramp counts only without one.
  frame.ramp = !frame.textured && glIsEnabled(GL_TEXTURE_1D) == GL_TRUE;
  if (frame.ramp) glGetTexGendv(GL_S, GL_OBJECT_PLANE, frame.rampPlane);
  GLint polygonMode[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  frame.wireframe = polygonMode[0] == GL_LINE;
  GLint shadeModel = GL_FLAT;
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
  frame.smooth = shadeModel == GL_SMOOTH;
  // Skirts hide gaps seen from above the ground; from under it they would
  // only wall the view. From above, faces turned away are culled, which
  // spares the rasterizer their setup; wireframe shows every edge.
  frame.eye = lodEye(frame.view);
  const EyeGround ground = eyeGround(frame, choice);
  frame.skirts = !frame.wireframe && !ground.under;
  frame.cull = !frame.wireframe && ground.topOnly;

  // Saves the enables, the texture planes and the winding that are changed below. The model-view
  // is not covered and is loaded back by hand at the end.
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_POLYGON_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // A mirroring view reverses the winding on screen; without this swap, culling would remove the
  // faces turned to the eye.
  glFrontFace(lodFrameMirrors(frame.view) ? GL_CW : GL_CCW);
  if (frame.textured) enableTexGen();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glMatrixMode(GL_MODELVIEW);
  // Marks tiles the choice keeps even where no block of theirs is drawn, so that trim leaves them
  // alone.
  for (const TileKey& key : choice.kept) {
    auto found = tiles_.find(key);
    if (found != tiles_.end()) found->second.lastFrame = frame_;
  }
  const TileKey none{-1, 0, 0};
  TileKey current = none;
  const Indices* indices = nullptr;
  auto found = tiles_.end();
  for (std::size_t n = first; n < std::min(last, choice.drawn.size()); ++n) {
    const DrawnBlock& block = choice.drawn[n];
    const TileKey key = blockTile(block.key);
    // Consecutive blocks of one tile share a single beginTile. A tile without buffers leaves
    // indices null, and its blocks are skipped.
    if (key != current) {
      current = key;
      found = tiles_.find(key);
      indices = found != tiles_.end() ? beginTile(frame, key, found->second) : nullptr;
    }
    if (!indices) continue;
    const TileIndices::Block& b = indices->layout.blocks[blockIndex(block.key)];
    // Culling covers the surface only; skirts are drawn from both sides.
    if (frame.cull) glEnable(GL_CULL_FACE);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.surface), GL_UNSIGNED_SHORT,
                   bufferOffset(b.first * sizeof(std::uint16_t)));
    if (frame.cull) glDisable(GL_CULL_FACE);
    // From below all of a block its skirts would wall the view of its
    // underside.
    const float low = found->second.state.blockLowest[blockIndex(block.key)];
    if (!frame.skirts || frame.eye.z < low * levelUnits(frame.scale) + frame.scale.heightOffset) continue;
    // The skirts' indices follow the surface, side by side. With first 0, surface 96 and 24
    // indices a side, side 2 starts at 144; the offset moves on for undrawn sides too. A sides
    // value of 5 draws sides 0 and 2.
    std::size_t offset = b.first + b.surface;
    for (int side = 0; side < 4; ++side) {
      if ((block.sides >> side & 1u) && b.sides[side] > 0)
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.sides[side]), GL_UNSIGNED_SHORT,
                       bufferOffset(offset * sizeof(std::uint16_t)));
      offset += b.sides[side];
    }
  }
  // beginTile replaces the model-view without pushing it, so the view is put back here for
  // whatever is drawn next.
  glLoadMatrixd(frame.view.modelview);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glPopClientAttrib();
  glPopAttrib();
}

const TiledRenderer::Indices* TiledRenderer::beginTile(const Frame& frame, const TileKey& key, Tile& tile) {
  const TilePyramid& p = *frame.pyramid;
  const Indices* indices = indicesFor(p.samplesI(key), p.samplesJ(key));
  if (!indices) return nullptr;
  tile.lastFrame = frame_;
  const TilePyramid::Span span = p.span(key);
  // The tile's frame composed with the view in double precision: x and y in
  // grid points from its first point, z in levels.
  const double s = frame.scale.spacing, a = levelUnits(frame.scale), b = frame.scale.heightOffset;
  const double origin[3] = {span.i0 * s, span.j0 * s, b}, scale[3] = {s, s, a};
  const double* m = frame.view.modelview;
  double tileView[16];
  // Multiplies the column-major view by a translation to origin and a scale. With spacing 30 and
  // i0 = 256, a vertex at x = 2 lands at 7680 + 60 = 7740 in the grid's frame.
  for (int r = 0; r < 4; ++r) {
    tileView[12 + r] = m[12 + r];
    for (int axis = 0; axis < 3; ++axis) {
      tileView[axis * 4 + r] = m[axis * 4 + r] * scale[axis];
      tileView[12 + r] += m[axis * 4 + r] * origin[axis];
    }
  }
  glLoadMatrixd(tileView);
  if (frame.textured) {
    texGenPlane(GL_S, 0, -span.i0, std::max(p.width() - 1, 1));
    texGenPlane(GL_T, 1, -span.j0, std::max(p.height() - 1, 1));
  } else if (frame.ramp) {
    const double* g = frame.rampPlane;
    // Puts the tile's scale and origin into the grid's plane. For 0.005 z - 0.5 with a = 0.1 and b
    // = 20 it becomes 0.0005 level - 0.4; level 1000, which is z = 120, gives 0.1 either way.
    const double plane[4] = {g[0] * s, g[1] * s, g[2] * a, g[0] * origin[0] + g[1] * origin[1] + g[2] * b + g[3]};
    glTexGendv(GL_S, GL_OBJECT_PLANE, plane);
  }
  // A vertex takes 24 bytes: 12 of position and 6 for each of two normals. In a buffer of 1000
  // vertices the smooth normals start at 12000 and the flat ones at 18000.
  const std::size_t vertices = tile.vertices.bytes() / (3 * sizeof(float) + 6 * sizeof(std::int16_t));
  const std::size_t normals = vertices * 3 * sizeof(float) + (frame.smooth ? 0 : vertices * 3 * sizeof(std::int16_t));
  // Must be bound before the pointer calls, which record the buffer bound at that moment.
  glBindBuffer(GL_ARRAY_BUFFER, tile.vertices.name());
  glVertexPointer(3, GL_FLOAT, 0, bufferOffset(0));
  glNormalPointer(GL_SHORT, 0, bufferOffset(normals));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->buffer.name());
  return indices;
}
