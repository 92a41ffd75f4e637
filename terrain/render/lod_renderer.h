#pragma once

#include <cstddef>
#include <deque>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "terrain/render/gl_buffers.h"
#include "terrain/render/immediate_renderer.h"
#include "terrain/lod/lod_mesh.h"
#include "terrain/lod/lod_select.h"
#include "terrain/render/terrain_renderer.h"

// Draws the grid from level-of-detail chunks (lod_mesh.h) chosen each frame
// so that no vertical error shows larger than the tolerance in pixels
// (lod_select.h), lit per cell from a normal map through DOT3 texture
// combining, so that the lighting does not depend on the mesh.
//
// - Lit: unit 0 takes the dot product of the cell's normal and the light
//   direction in the grid's frame (clamped at 0, so a cell turned away is
//   black), unit 1 multiplies it by the diffuse colour and adds the
//   ambient: the colour GL's lighting gives the exact picture's flat cells.
//   Under smooth shading the normal map holds the grid points' normals,
//   filtered linearly, for the light blended across each cell; under the
//   height ramp (a 1-D texture with its coordinate from z, as the exact
//   picture has it) unit 2 multiplies by the ramp.
// - Textured: the texture replaces the colour, as in the exact picture.
// - Wireframe: the chunks' triangles as lines, without skirts.
//
// The stored geometry lives in buffer objects of at most kLodBufferBytes,
// the normal map in half-float textures of one tile each; the finest chunks
// are made when first drawn and kept while they fit kLodNearBytes.
// Everything is uploaded once per grid revision and GL context: at the
// first frame, or step by step through uploadStep after setMesh, coarsest
// chunks first so that a first picture can be drawn early. Where the
// context lacks a feature (missingLodFeature) the renderer is unavailable
// and draws through its exact renderer instead.
class LodRenderer : public TerrainRenderer {
 public:
  // What the context is taken to report instead of its own version and
  // extensions, for tests of contexts this machine's GL is not.
  struct ContextClaim {
    const char* version;
    const char* extensions;
  };
  // Draws through exact where it is unavailable; an immediate-mode
  // renderer of its own when exact is null.
  explicit LodRenderer(TerrainRenderer* exact = nullptr, std::optional<ContextClaim> claim = std::nullopt);
  ~LodRenderer() override;
  LodRenderer(const LodRenderer&) = delete;
  LodRenderer& operator=(const LodRenderer&) = delete;

  // True when the current context has everything the renderer needs.
  bool available() override;
  // Empty when available, else what the current context lacks.
  std::string missingFeature();

  // Draws the frame, building and uploading at once whatever it lacks for
  // the grid in the current context.
  void render(const TerrainGrid& grid) override;

  // True when the renderer holds data of the grid's revision, in memory
  // or already in the current context.
  bool hasMeshFor(const TerrainGrid& grid);
  // Takes data built elsewhere (buildLodMesh, on any thread) for upload
  // through uploadStep.
  void setMesh(std::unique_ptr<LodMesh> mesh);
  // Uploads at most about maxBytes (at least one piece) of what setMesh
  // gave into the current context. True once everything is there.
  bool uploadStep(std::size_t maxBytes) override;
  // True once the coarsest chunks and the normal map are uploaded, so that
  // render draws without uploading more.
  bool ready() override;

  // For a large grid: the mesh built on the preparation's worker (the
  // first step, so that the first picture comes from it), taken with
  // setMesh once built for the grid as it is, then uploaded through
  // uploadStep while uploading.
  bool backgroundStep(const TerrainGrid& grid, Preparation::Step& step) override;
  void takePrepared(const TerrainGrid& grid) override;
  bool uploading() const override { return uploading_; }

  // The frame at kLodRestTolerance, without the triangle budget, finest
  // chunks made where it needs them.
  bool drawsRestPicture() const override { return true; }
  void renderAtRest(const TerrainGrid& grid) override;

  void setTolerance(double pixels) override { tolerance_ = pixels; }
  double tolerance() const { return tolerance_; }
  // The most surface triangles a frame draws (0: no limit; see
  // selectLodChunks), kLodTriangleBudget unless set.
  void setTriangleBudget(std::size_t triangles) { triangleBudget_ = triangles; }
  bool detailReduced() const override { return lastChoice_.reduced; }
  // What the last frame's choice came to.
  const LodChoice& lastChoice() const { return lastChoice_; }

  // The last frame drawn from chunks: chunks, surface triangles (skirts not
  // counted), the time the choice took and the finest chunks made for it.
  std::size_t lastChunks() const { return lastChunks_; }
  std::size_t lastTriangles() const { return lastTriangles_; }
  double lastSelectMs() const { return lastSelectMs_; }
  std::size_t lastMade() const { return lastMade_; }
  // Bytes of buffer objects and textures held in the context.
  std::size_t gpuBytes() const;


 private:
  // One buffer pair holding the stored geometry of chunks [first, last).
  struct Segment {
    std::size_t firstChunk = 0, lastChunk = 0;
    std::size_t firstVertex = 0, vertexCount = 0;
    std::size_t firstIndex = 0, indexCount = 0;
    GlBuffer vertices, indices;
  };
  // A finest chunk made for drawing.
  struct Near {
    GlBuffer vertices, indices;
    std::uint32_t surfaceIndices = 0, skirtIndices = 0;
    std::uint32_t skirtSides[4] = {0, 0, 0, 0};
    std::uint64_t lastFrame = 0;
    std::size_t bytes = 0;
  };

  // What one frame draws with (lod_renderer.cpp), and where one chunk's
  // geometry is in GL.
  struct Frame;
  struct ChunkBuffers;

  void syncSource(const TerrainGrid& grid);
  void dropGl(bool sameContext);

  // The upload (lod_upload.cpp). Plans the segments and names the normal
  // map's textures, once.
  bool allocate();
  // Drops what went to a context that is no longer current.
  void followContext();
  // Stored chunks up to `end`, while the budget lasts.
  void uploadChunks(std::size_t end, std::size_t& budget);
  // Makes the segment's buffers unless made; false when GL cannot.
  bool makeSegmentStore(Segment& s);
  // Chunks [first, last) of segment s into its buffers.
  void sendChunks(const Segment& s, std::size_t first, std::size_t last);
  // The normal map's rows, tile by tile, while the budget lasts.
  void uploadNormals(std::size_t maxBytes, std::size_t& budget);
  // Makes the store of the next tile's texture; false when GL cannot.
  bool makeNormalStore(const LodNormalTile& tile);
  // Fills the normal map again, from the grid, for the shade model in force
  // when it holds the other one's normals; false when GL cannot.
  bool followShading(const TerrainGrid& grid);
  // Each tile's texture made again with the normals of that shading.
  bool fillShadedNormals(const TerrainGrid& grid, bool smooth);
  // False when the height ramp is to be drawn and the context lacks the
  // third texture unit it takes.
  bool unitsForColours();

  // The frame (lod_renderer.cpp): the choice, the GL state, each chunk.
  void draw(const TerrainGrid& grid);
  void choose(const LodView& view);
  void beginChunks(const Frame& frame);
  void drawChunk(const TerrainGrid& grid, Frame& frame, int k);
  // False when chunk k cannot be drawn (a finest chunk that cannot be made).
  bool chunkBuffers(const TerrainGrid& grid, int k, ChunkBuffers& out);
  // Texture coordinates for the chunk, binding its normal map when lit.
  void placeTexture(Frame& frame, const LodChunk& c);
  // The chunk's skirts facing the eye, from offset bytes into its indices.
  void drawSkirts(const Frame& frame, const LodChunk& c, const std::uint32_t sides[4], std::size_t offset);
  Near* nearChunk(const TerrainGrid& grid, int chunk);
  void trimNear();

  TerrainRenderer* exact_;
  std::optional<ContextClaim> claim_;
  ImmediateRenderer reference_;
  double tolerance_ = 1.0;
  std::size_t triangleBudget_;
  LodChoice lastChoice_;
  GlSource source_;
  // The mesh's chunk table and what is still to upload from it.
  std::unique_ptr<LodMesh> mesh_;
  bool allocated_ = false;
  // Part of the mesh's memory copy was let go once GL held it.
  bool released_ = false;
  bool failed_ = false;
  std::deque<Segment> segments_;  // never moved: they own GL names
  std::vector<unsigned int> normalTextures_;
  std::vector<int> chunkSegment_;
  std::size_t uploadedChunks_ = 0;  // stored chunks whose geometry is in GL
  std::size_t prefixChunks_ = 0;    // uploaded before the normal map
  std::size_t normalTile_ = 0;      // tiles whose normal map is whole
  std::size_t normalRows_ = 0;      // rows of the next tile uploaded
  bool normalMade_ = false;         // the next tile's store exists
  bool smoothNormals_ = false;      // the normal map holds points' normals
  std::size_t firstOnDemand_ = 0;
  std::unordered_map<int, std::unique_ptr<Near>> near_;
  std::size_t nearBytes_ = 0;
  std::uint64_t frame_ = 0;
  std::vector<int> chosen_;
  std::size_t lastChunks_ = 0, lastTriangles_ = 0, lastMade_ = 0;
  double lastSelectMs_ = 0.0;
  // What the worker's step builds, and whether takePrepared gave it to
  // setMesh.
  std::shared_ptr<std::unique_ptr<LodMesh>> built_;
  bool uploading_ = false;
};

// Surface triangles a moving frame draws at most: two cores of the
// software GL draw this many at about 30 frames a second.
constexpr std::size_t kLodTriangleBudget = 250000;
// The tolerance of the picture at rest drawn from the level of detail, in
// pixels: a grid whose exact geometry does not fit memory rests on it.
constexpr double kLodRestTolerance = 0.25;
// Largest buffer object the renderer makes.
constexpr std::size_t kLodBufferBytes = std::size_t{32} << 20;
// Finest chunks kept made beyond those of the current frame.
constexpr std::size_t kLodNearBytes = std::size_t{96} << 20;
