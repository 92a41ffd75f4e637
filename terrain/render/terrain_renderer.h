#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "terrain/work/preparation.h"
#include "terrain/grid/terrain_grid.h"

// The ways the grid reaches GL. Every path must give the same pixels as the
// reference, so each sends the cells of forEachCell with their normal and
// corners in order.
//
// - ImmediateRenderer (immediate_renderer.h): the reference. One glBegin/
//   glEnd run of quads, every position recomputed from the heights each
//   frame. Needs nothing beyond GL 1.1, so it is where the others fall back.
// - CachedRenderer (cached_renderer.h): the same quads from buffer objects
//   built once per grid and context (cached_layout.h, gl_buffers.h), with
//   blocks of cells outside the view skipped (cached_blocks.h,
//   cached_culling.h, cached_draw_ranges.h). For a large grid the vertices
//   are made on the preparation's worker and copied into the buffers in
//   slices from the GUI thread (takeSlice). Falls back to the reference
//   where buffer objects are missing, the indices do not fit or GL runs out
//   of memory.
// - LodRenderer (lod_renderer.h): not the same pixels but close to them,
//   for frames while the camera moves. Level-of-detail chunks built ahead
//   (lod_mesh.h) are chosen so that no vertical error shows larger than a
//   tolerance in pixels (lod_select.h), lit per cell from a normal map.
//   Unavailable where the context lacks its GL features
//   (lod_features.h); it then draws through the exact renderer it was
//   given.
// - TiledRenderer (tiled_renderer.h): for a grid too large to hold, the
//   tiles of its pyramid in memory, block by block at the level each
//   place in the view asks for (tile_select.h), never waiting for a read;
//   its picture at rest is the finest tiles in memory.
// - Any of them may draw its frame in pieces of cell columns
//   (planColumns, renderColumns); the pieces together give the pixels of
//   render, since they send the same cells in the same order. A renderer
//   that cannot cut its frame draws it whole in the first piece.
// - CachedTexture (cached_texture.h): the texture, uploaded once per GL
//   context rather than at every resize.
//
// draw has already set the matrices, texturing and polygon mode.
class TerrainRenderer {
 public:
  virtual ~TerrainRenderer() = default;
  virtual void render(const TerrainGrid& grid) = 0;
  // For the current matrices, the cells each cell column will draw, for
  // cutting the frame into pieces; empty when it is drawn whole.
  virtual void planColumns(const TerrainGrid& grid, std::vector<std::size_t>& cells) {
    (void)grid;
    cells.clear();
  }
  // What this renderer would otherwise work out at a large grid's first
  // frame, as a step for a worker thread while the window answers (its run
  // reads the grid only, and the grid stays unchanged until it ends); false
  // when there is nothing. Once the step has finished, takePrepared runs on
  // the GUI thread with the grid the step was made for.
  virtual bool backgroundStep(const TerrainGrid& grid, Preparation::Step& step) {
    (void)grid;
    (void)step;
    return false;
  }
  virtual void takePrepared(const TerrainGrid& grid) { (void)grid; }
  // Just after takePrepared: true when what the step made is to go into GL
  // through uploadStep, a slice at a time from idle time, until uploadStep
  // says it is all there.
  virtual bool uploading() const { return false; }
  // Uploads at most about maxBytes (at least one piece) of it into the
  // current context. True once everything is there.
  virtual bool uploadStep(std::size_t maxBytes) {
    (void)maxBytes;
    return true;
  }
  // True when the renderer can draw a frame without long uploads first.
  virtual bool ready() { return true; }
  // True when the current context can draw this renderer's own frames;
  // otherwise it draws through a fallback (see LodRenderer).
  virtual bool available() { return true; }
  // While the step runs: takes what it has made so far into GL for about
  // the given seconds, on the GUI thread with the view's context current.
  virtual void takeSlice(const TerrainGrid& grid, double seconds) {
    (void)grid;
    (void)seconds;
  }
  // False when the renderer's data for the grid would be over its memory
  // budget, so that it draws the grid the slow way.
  virtual bool fitsMemory(const TerrainGrid& grid) const {
    (void)grid;
    return true;
  }
  // True when renderAtRest draws a finer picture than render: the picture
  // at rest where the exact one does not fit memory.
  virtual bool drawsRestPicture() const { return false; }
  // That picture, drawn whole.
  virtual void renderAtRest(const TerrainGrid& grid) { render(grid); }
  // The same picture in pieces, as planColumns and renderColumns cut the
  // exact one: for the current matrices, the cells each of its pieces will
  // draw (empty when it is drawn whole), then pieces [first, last). The
  // default draws it whole with the piece that starts at 0.
  virtual void planRestPicture(const TerrainGrid& grid, std::vector<std::size_t>& cells) {
    (void)grid;
    cells.clear();
  }
  virtual void renderRestPieces(const TerrainGrid& grid, int first, int last) {
    (void)last;
    if (first == 0) renderAtRest(grid);
  }
  // Draws cell columns [first, last) of the frame planColumns planned,
  // under the same matrices. The default draws the whole frame with the
  // piece that starts at column 0.
  virtual void renderColumns(const TerrainGrid& grid, int first, int last) {
    (void)last;
    if (first == 0) render(grid);
  }
  // For a renderer whose frames only come close to the exact picture: the
  // screen error its frames may show, in pixels.
  virtual void setTolerance(double pixels) { (void)pixels; }
  // True when the last frame drew less detail than the tolerance asks, to
  // keep within its budget.
  virtual bool detailReduced() const { return false; }
  // For a renderer that draws tiles read behind it (a tiled model's): true
  // when tiles arrived since the last call, so the view redraws; the tiles
  // its last frame wanted that are not in memory yet; the failed reads'
  // messages since the last call. GUI thread.
  virtual bool takeTileArrivals() { return false; }
  // False when the last picture at rest drew coarser tiles than it wanted
  // for want of time to make them ready: another is due soon.
  virtual bool restPictureComplete() const { return true; }
  virtual std::size_t tilesMissing() const { return 0; }
  virtual std::vector<std::string> takeTileMessages() { return {}; }
};
